#pragma once

#include <QMainWindow>
#include <ostream>
#include <thread>

#include "devlink/usb_library.h"
#include "fwupdate/edition.h"
#include "fwupdate/window/status_area.h"
#include "fwupdate/window/updater_dialogs.h"
#include "fwupdate/window/worker_bridge.h"
#include "platform/clock.h"

class QAction;

namespace nerova {

// What the updater window works with, chosen by the program's main.
struct UpdaterSeams {
  const Edition& edition;
  UsbLibrary& usb;
  Clock& clock;
  std::ostream& debug;
  UpdaterDialogs& dialogs;
};

// The updater's main window: the menu, the About box and the status lines. Update
// Firmware runs RunUpdate on a worker thread and stays disabled until it ends; the
// window thread never touches the device.
class UpdaterWindow final : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int Width = 250;
  static constexpr int Height = 200;

  explicit UpdaterWindow(const UpdaterSeams& seams);
  // A worker still running is let finish; its boxes are answered No unseen.
  ~UpdaterWindow() override;

  bool UpdateRunning() const { return worker_.joinable(); }

 Q_SIGNALS:
  // RunUpdate returned this exit code and the worker is gone.
  void UpdateFinished(int exitCode);
  // The window was closed and the program is to end.
  void Ended();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildMenu();
  void UpdateFirmware();
  void ShowAbout();
  void WorkerEnded(int exitCode);

  UpdaterSeams seams_;
  StatusArea* statusArea_;
  WorkerBridge bridge_;
  QAction* updateAction_ = nullptr;
  std::thread worker_;
};

}  // namespace nerova
