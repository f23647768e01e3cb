/*
 * Implements the updater's boxes with QMessageBox. The worker's warnings and questions are built
 * without a parent and without modality, delete themselves on close and report through their
 * callback when finished. The end confirmation uses the blocking static question with the window
 * as parent.
 */
#include "fwupdate/window/qt_updater_dialogs.h"

#include <QMessageBox>

namespace nerova {
namespace {

// A box without parent that does not block any other window and deletes itself
// when closed.
QMessageBox* OwnerlessBox(QMessageBox::Icon icon, const QString& text, const QString& caption,
                          QMessageBox::StandardButtons buttons) {
  // With no parent, nothing else owns the box; WA_DeleteOnClose frees it once it closes.
  auto* box = new QMessageBox(icon, caption, text, buttons);
  box->setObjectName("workerBox");
  box->setWindowModality(Qt::NonModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  return box;
}

// Shown in front of the main window, taking the keyboard.
void ShowInFront(QMessageBox* box) {
  box->show();
  box->raise();
  box->activateWindow();
}

}  // namespace

void QtUpdaterDialogs::ShowWarning(const QString& text, const QString& caption,
                                   std::function<void()> closed) {
  QMessageBox* box = OwnerlessBox(QMessageBox::Warning, text, caption, QMessageBox::Ok);
  box->setDefaultButton(QMessageBox::Ok);
  // The box is the connection's context, so the connection goes away together with the box.
  QObject::connect(box, &QMessageBox::finished, box, [closed = std::move(closed)] { closed(); });
  ShowInFront(box);
}

void QtUpdaterDialogs::AskQuestion(const QString& text, const QString& caption,
                                   std::function<void(bool yes)> answered) {
  QMessageBox* box =
      OwnerlessBox(QMessageBox::NoIcon, text, caption, QMessageBox::Yes | QMessageBox::No);
  box->setDefaultButton(QMessageBox::Yes);
  // Escape ends the box through No, giving answered(false).
  box->setEscapeButton(QMessageBox::No);
  QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)] {
    // Any result other than the Yes button, including no clicked button, counts as No.
    answered(box->standardButton(box->clickedButton()) == QMessageBox::Yes);
  });
  ShowInFront(box);
}

bool QtUpdaterDialogs::ConfirmEndDuringUpdate(QWidget* window) {
  // Blocks in a nested event loop; No is the default, so Enter keeps the program running.
  return QMessageBox::question(window, "Nerova Update", EndDuringUpdateQuestion,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace nerova
