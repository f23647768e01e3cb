/*
 * The worker calls Ask under the mutex, posts Show to the window thread and waits on answered_
 * until Answer or Release. Each box gets a new id, and only an answer for the latest id counts, at
 * most once. Status lines are posted the same way and dropped once the status area is gone.
 */
#include "fwupdate/window/worker_bridge.h"

namespace nerova {
namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

WorkerBridge::WorkerBridge(UpdaterDialogs& dialogs, StatusArea& status)
    : dialogs_(dialogs), status_(&status) {}

void WorkerBridge::Warning(std::string_view text, std::string_view caption) {
  Ask({false, FromUtf8(text), FromUtf8(caption)});
}

bool WorkerBridge::Question(std::string_view text, std::string_view caption) {
  return Ask({true, FromUtf8(text), FromUtf8(caption)});
}

void WorkerBridge::ShowStatus(int y, std::string_view text, std::size_t count) {
  // The count cuts the converted text in UTF-16 code units.
  const QString shown = FromUtf8(text).left(static_cast<qsizetype>(count));
  QMetaObject::invokeMethod(
      this, [this, y, shown] {
        if (status_) status_->ShowStatus(y, shown);
      },
      Qt::QueuedConnection);
}

bool WorkerBridge::Ask(Box box) {
  std::unique_lock lock(mutex_);
  // After Release, no box is posted and the answer is false at once.
  if (released_) return false;
  const std::uint64_t id = ++lastAsked_;
  // Cleared so that the previous box's answer cannot end this wait.
  answer_.reset();
  QMetaObject::invokeMethod(
      this, [this, id, box = std::move(box)] { Show(id, box); }, Qt::QueuedConnection);
  answered_.wait(lock, [this] { return answer_.has_value() || released_; });
  // A release without an answer returns false.
  return answer_.value_or(false);
}

void WorkerBridge::Show(std::uint64_t id, const Box& box) {
  // The box may outlive the bridge; its answer then goes nowhere.
  auto answer = [bridge = QPointer<WorkerBridge>(this), id](bool yes) {
    if (bridge) bridge->Answer(id, yes);
  };
  if (box.question) {
    dialogs_.AskQuestion(box.text, box.caption, answer);
  } else {
    // Closing a warning reports false, which Warning ignores.
    dialogs_.ShowWarning(box.text, box.caption, [answer] { answer(false); });
  }
}

void WorkerBridge::Answer(std::uint64_t id, bool yes) {
  std::lock_guard lock(mutex_);
  // Answers for older ids, and a second answer for the same id, are ignored.
  if (id != lastAsked_ || answer_.has_value()) return;
  answer_ = yes;
  answered_.notify_all();
}

void WorkerBridge::Release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  answered_.notify_all();
}

}  // namespace nerova
