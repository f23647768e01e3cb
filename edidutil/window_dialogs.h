#pragma once

#include <QString>

class QWidget;

namespace nerova {

// The boxes and file dialogs of edidutil's window, so tests can answer them.
class WindowDialogs {
 public:
  virtual ~WindowDialogs() = default;
  // Warning icon and one OK button.
  virtual void Warning(QWidget* parent, const QString& title, const QString& text) = 0;
  // No parent and no icon, the buttons Yes and No, Enter giving Yes only when
  // `defaultYes`; true for Yes.
  virtual bool Question(const QString& title, const QString& text, const QString& informativeText,
                        bool defaultYes) = 0;
  // The toolkit's About box: rich text and one OK button.
  virtual void About(QWidget* parent, const QString& title, const QString& text) = 0;
  // A file name, empty when cancelled; no caption, start directory or filter.
  virtual QString OpenFileName(QWidget* parent) = 0;
  virtual QString SaveFileName(QWidget* parent) = 0;
};

}  // namespace nerova
