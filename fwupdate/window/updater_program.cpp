#include "fwupdate/window/updater_program.h"

#include <QApplication>
#include <cstdlib>
#include <iostream>

#include "fwupdate/window/qt_updater_dialogs.h"
#include "fwupdate/window/updater_icon.h"
#include "fwupdate/window/updater_window.h"
#include "platform/clock.h"
#include "usb/default_usb_library.h"

namespace nerova {

std::unique_ptr<UsbLibrary> ChooseUsbLibrary() { return MakeDefaultUsbLibrary(); }

int RunUpdaterProgram(int argc, char** argv, const UpdaterProgram& program) {
  QApplication app(argc, argv);
  app.setWindowIcon(UpdaterIcon(program.iconAccent));
  // A worker box left open must not keep the program alive once the window closed.
  app.setQuitOnLastWindowClosed(false);

  // Debug lines reach standard output as they are written.
  std::cout << std::unitbuf;

  const std::unique_ptr<UsbLibrary> usb = ChooseUsbLibrary();
  SystemClock clock;
  QtUpdaterDialogs dialogs;
  UpdaterWindow window({program.edition, *usb, clock, std::cout, dialogs});
  QObject::connect(&window, &UpdaterWindow::Ended, &app, &QCoreApplication::quit);
  window.show();

  const int exitCode = app.exec();
  if (window.UpdateRunning()) {
    // The user chose to end during an update: the worker ends with the process,
    // wherever it is.
    std::_Exit(exitCode);
  }
  return exitCode;
}

}  // namespace nerova
