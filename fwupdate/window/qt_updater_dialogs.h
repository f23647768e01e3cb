#pragma once

#include "fwupdate/window/updater_dialogs.h"

namespace nerova {

// The updater's boxes as QMessageBoxes: the worker's boxes without parent and
// without modality, raised and activated when shown; the end confirmation modal to
// the window.
class QtUpdaterDialogs final : public UpdaterDialogs {
 public:
  void ShowWarning(const QString& text, const QString& caption,
                   std::function<void()> closed) override;
  void AskQuestion(const QString& text, const QString& caption,
                   std::function<void(bool yes)> answered) override;
  bool ConfirmEndDuringUpdate(QWidget* window) override;
};

// The question QtUpdaterDialogs asks before ending during an update.
inline constexpr char EndDuringUpdateQuestion[] =
    "A firmware update is running. Ending the program now can leave the accessory "
    "without working firmware.\n\nEnd anyway?";

}  // namespace nerova
