/*
 * Implements WindowDialogs by passing each call straight to QMessageBox or QFileDialog. Only
 * Question builds its own box, so that it can set informative text and the button Enter chooses.
 */
#include "edidutil/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace nerova {

void QtDialogs::Warning(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::warning(parent, title, text);
}

bool QtDialogs::Question(const QString& title, const QString& text,
                         const QString& informativeText, bool defaultYes) {
  // Made without a parent, since Question is given no widget.
  QMessageBox box;
  box.setWindowTitle(title);
  box.setText(text);
  box.setInformativeText(informativeText);
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(defaultYes ? QMessageBox::Yes : QMessageBox::No);
  // Any outcome but Yes, including closing the box, returns false.
  return box.exec() == QMessageBox::Yes;
}

void QtDialogs::About(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox::about(parent, title, text);
}

// The file dialogs return an empty string on cancel, and it is passed on unchanged.
QString QtDialogs::OpenFileName(QWidget* parent) { return QFileDialog::getOpenFileName(parent); }

QString QtDialogs::SaveFileName(QWidget* parent) { return QFileDialog::getSaveFileName(parent); }

}  // namespace nerova
