#pragma once

#include <QColor>
#include <memory>

#include "devlink/usb_library.h"
#include "fwupdate/edition.h"

namespace nerova {

// What tells one updater program from the other.
struct UpdaterProgram {
  const Edition& edition;
  QColor iconAccent;
};

// The devices the updater programs work with.
std::unique_ptr<UsbLibrary> ChooseUsbLibrary();

// The updater program's composition root: the application, the window with the
// system clock, the chosen devices, message boxes and standard output for the debug
// lines, and the event loop. Returns the program's exit code.
int RunUpdaterProgram(int argc, char** argv, const UpdaterProgram& program);

}  // namespace nerova
