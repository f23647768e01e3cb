#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/alerts.h"

namespace nerova {

// Keeps every box shown and answers questions from a script. A question with no
// scripted answer is recorded as unanswered and answered No.
class RecordingAlerts final : public Alerts {
 public:
  enum class Kind { Warning, Question };
  struct Box {
    Kind kind;
    std::string text;
    std::string caption;
    bool operator==(const Box&) const = default;
  };

  void Warning(std::string_view text, std::string_view caption) override;
  bool Question(std::string_view text, std::string_view caption) override;

  void AnswerNext(bool yes);
  std::vector<Box> Boxes() const;
  // The texts of the boxes shown, in order.
  std::vector<std::string> Texts() const;
  int UnansweredQuestions() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
  std::deque<bool> answers_;
  int unanswered_ = 0;
};

}  // namespace nerova
