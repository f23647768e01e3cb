/*
 * Records every Warning and Question box under one mutex, so a test thread can read them while
 * another thread shows boxes. Questions take their answers in order from a first-in-first-out
 * queue that AnswerNext fills.
 */
#include "platform/recording_alerts.h"

namespace nerova {

void RecordingAlerts::Warning(std::string_view text, std::string_view caption) {
  std::lock_guard lock(mutex_);
  boxes_.push_back({Kind::Warning, std::string(text), std::string(caption)});
}

bool RecordingAlerts::Question(std::string_view text, std::string_view caption) {
  std::lock_guard lock(mutex_);
  boxes_.push_back({Kind::Question, std::string(text), std::string(caption)});
  // With the queue empty, the question is still kept in the record, adds one to the unanswered
  // count and gets No.
  if (answers_.empty()) {
    ++unanswered_;
    return false;
  }
  const bool answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void RecordingAlerts::AnswerNext(bool yes) {
  std::lock_guard lock(mutex_);
  answers_.push_back(yes);
}

std::vector<RecordingAlerts::Box> RecordingAlerts::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

std::vector<std::string> RecordingAlerts::Texts() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> texts;
  for (const Box& box : boxes_) texts.push_back(box.text);
  return texts;
}

int RecordingAlerts::UnansweredQuestions() const {
  std::lock_guard lock(mutex_);
  return unanswered_;
}

void RecordingAlerts::Clear() {
  std::lock_guard lock(mutex_);
  boxes_.clear();
  // Clear also drops scripted answers not yet used, so a later question starts from an empty
  // script.
  answers_.clear();
  unanswered_ = 0;
}

}  // namespace nerova
