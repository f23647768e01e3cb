#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <vector>

#include "fwupdate/window/updater_dialogs.h"

namespace nerova {

// Answers the updater's boxes from a script, on the window thread. With
// `holdBoxes` a worker box stays open until the test answers it.
class ScriptedDialogs final : public UpdaterDialogs {
 public:
  struct Box {
    bool question;
    QString text;
    QString caption;
  };

  void ShowWarning(const QString& text, const QString& caption,
                   std::function<void()> closed) override {
    shown.push_back({false, text, caption});
    Hold([closed = std::move(closed)](bool) { closed(); });
  }

  void AskQuestion(const QString& text, const QString& caption,
                   std::function<void(bool yes)> answered) override {
    shown.push_back({true, text, caption});
    Hold(std::move(answered));
  }

  bool ConfirmEndDuringUpdate(QWidget*) override {
    ++endQuestions;
    return confirmEnd;
  }

  // Closes the box held open, answering Yes or No.
  void AnswerHeld(bool yes) {
    auto answer = std::move(held_);
    held_ = nullptr;
    answer(yes);
  }
  bool Holding() const { return static_cast<bool>(held_); }

  bool holdBoxes = false;
  std::deque<bool> answers;  // for questions not held; No once used up
  bool confirmEnd = false;
  int endQuestions = 0;
  std::vector<Box> shown;

 private:
  void Hold(std::function<void(bool)> answer) {
    if (holdBoxes) {
      held_ = std::move(answer);
      return;
    }
    bool yes = false;
    if (!answers.empty()) {
      yes = answers.front();
      answers.pop_front();
    }
    answer(yes);
  }

  std::function<void(bool)> held_;
};

}  // namespace nerova
