/*
 * The main window runs at most one worker thread at a time, started by Update Firmware. The worker
 * posts WorkerEnded back to the window thread, which joins the thread and enables the action
 * again. Closing while a thread exists first asks for confirmation. The destructor releases the
 * bridge so that a worker waiting on a box can return and be joined.
 */
#include "fwupdate/window/updater_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "fwupdate/update_sequence.h"
#include "fwupdate/window/about_box.h"

namespace nerova {

UpdaterWindow::UpdaterWindow(const UpdaterSeams& seams)
    : seams_(seams), statusArea_(new StatusArea), bridge_(seams.dialogs, *statusArea_) {
  setWindowTitle("Nerova Update");
  setCentralWidget(statusArea_);
  BuildMenu();
  resize(Width, Height);
}

UpdaterWindow::~UpdaterWindow() {
  // Released first: a worker waiting for a box that will never be answered would otherwise block
  // the join forever.
  if (worker_.joinable()) {
    bridge_.Release();
    worker_.join();
  }
}

void UpdaterWindow::BuildMenu() {
  QMenu* updateMenu = menuBar()->addMenu("&Update");
  updateMenu->setObjectName("menuUpdate");
  updateAction_ = updateMenu->addAction("U&pdate Firmware", this, &UpdaterWindow::UpdateFirmware);
  updateAction_->setObjectName("actionUpdateFirmware");
  QAction* exitAction = updateMenu->addAction("E&xit", this, &QWidget::close);
  exitAction->setObjectName("actionExit");

  QMenu* helpMenu = menuBar()->addMenu("&Help");
  helpMenu->setObjectName("menuHelp");
  QAction* aboutAction = helpMenu->addAction("&About ...", this, &UpdaterWindow::ShowAbout);
  aboutAction->setObjectName("actionAbout");
  // The characters "?" and "/" with Alt, however the keyboard makes them.
  aboutAction->setShortcuts(
      {QKeySequence(Qt::ALT | Qt::Key_Question), QKeySequence(Qt::ALT | Qt::Key_Slash)});
}

void UpdaterWindow::UpdateFirmware() {
  // Ignored while a thread exists, including after RunUpdate has returned but before WorkerEnded
  // has joined it.
  if (worker_.joinable()) return;
  updateAction_->setEnabled(false);
  // bridge_ serves as both the alerts and the status display; the lambda captures this struct by
  // value.
  const UpdateSeams update{seams_.usb, seams_.clock, bridge_, seams_.debug, bridge_,
                           seams_.edition};
  worker_ = std::thread([this, update] {
    const int exitCode = RunUpdate(update);
    // Queued so that the join and the re-enabling of the action happen on the window thread; the
    // worker returns right after posting.
    QMetaObject::invokeMethod(
        this, [this, exitCode] { WorkerEnded(exitCode); }, Qt::QueuedConnection);
  });
}

void UpdaterWindow::WorkerEnded(int exitCode) {
  worker_.join();
  updateAction_->setEnabled(true);
  Q_EMIT UpdateFinished(exitCode);
}

void UpdaterWindow::ShowAbout() {
  AboutBox about(QString::fromUtf8(seams_.edition.about.data(),
                                   static_cast<qsizetype>(seams_.edition.about.size())),
                 this);
  about.exec();
}

void UpdaterWindow::closeEvent(QCloseEvent* event) {
  // Without a worker, the window closes without asking.
  if (worker_.joinable() && !seams_.dialogs.ConfirmEndDuringUpdate(this)) {
    event->ignore();
    return;
  }
  event->accept();
  Q_EMIT Ended();
}

}  // namespace nerova
