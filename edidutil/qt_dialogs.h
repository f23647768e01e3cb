/*
 * Declares the WindowDialogs implementation that shows the toolkit's real dialogs.
 */
#pragma once

#include "edidutil/window_dialogs.h"

namespace nerova {

// The toolkit's real message boxes and file dialogs.
class QtDialogs final : public WindowDialogs {
 public:
  void Warning(QWidget* parent, const QString& title, const QString& text) override;
  // Question alone takes no parent widget, matching the interface.
  bool Question(const QString& title, const QString& text, const QString& informativeText,
                bool defaultYes) override;
  void About(QWidget* parent, const QString& title, const QString& text) override;
  QString OpenFileName(QWidget* parent) override;
  QString SaveFileName(QWidget* parent) override;
};

}  // namespace nerova
