#pragma once

#include <QAction>
#include <QSignalSpy>
#include <QString>
#include <sstream>

#include "accessory/simulated_bus.h"
#include "fwupdate/classic/classic_edition.h"
#include "fwupdate/current/current_edition.h"
#include "fwupdate/window/updater_window.h"
#include "platform/fake_clock.h"
#include "tests/fwupdate/window/scripted_dialogs.h"

namespace nerova {

inline const Edition& EditionNamed(const QString& name) {
  return name == "classic" ? ClassicEdition : CurrentEdition;
}

// An updater window on a simulated bus and a fake clock, its boxes answered by
// ScriptedDialogs unless the test passes other dialogs.
struct UpdaterRig {
  explicit UpdaterRig(const Edition& edition, UpdaterDialogs* otherDialogs = nullptr)
      : window({edition, bus, clock, debug, otherDialogs ? *otherDialogs : dialogs}),
        finished(&window, &UpdaterWindow::UpdateFinished) {}

  QAction* Action(const char* name) { return window.findChild<QAction*>(name); }

  // Chooses Update Firmware.
  void StartUpdate() { Action("actionUpdateFirmware")->trigger(); }

  // Waits for the worker to end; its exit code, or -1 when it did not end.
  int WaitForUpdate() {
    if (finished.isEmpty() && !finished.wait(10000)) return -1;
    return finished.takeFirst().at(0).toInt();
  }

  FakeClock clock{0, 1};  // every reading moves on: polling waits cost no real time
  SimulatedBus bus{clock};
  std::ostringstream debug;
  ScriptedDialogs dialogs;
  UpdaterWindow window;
  QSignalSpy finished;
};

}  // namespace nerova
