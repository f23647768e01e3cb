#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace nerova {

// The boxes the updater window shows, on the window thread. The worker's boxes
// have no owner and leave the main window usable: they return at once and report
// the answer through their callback when the user closes them.
class UpdaterDialogs {
 public:
  virtual ~UpdaterDialogs() = default;

  // A warning icon and one OK button.
  virtual void ShowWarning(const QString& text, const QString& caption,
                           std::function<void()> closed) = 0;
  // Yes and No, no icon; closing the box answers No.
  virtual void AskQuestion(const QString& text, const QString& caption,
                           std::function<void(bool yes)> answered) = 0;

  // Asked before the window ends while an update runs; true to end it.
  virtual bool ConfirmEndDuringUpdate(QWidget* window) = 0;
};

}  // namespace nerova
