/*
 * Implements console alerts. Warning holds the latest line and counts exact repeats, printing it
 * only when a different warning, a question or Flush comes. Question uses the command-line answer
 * if one was given. Otherwise it asks on a terminal until y/yes or n/no, or else reports that
 * nobody can answer and returns false.
 */
#include "cli/console_alerts.h"

#include <string>

namespace nerova {
namespace {

// The question as one line: caption (when not blank) and text without the line
// ends the boxes use for spacing.
void WriteQuestion(std::ostream& out, std::string_view text, std::string_view caption) {
  if (caption.find_first_not_of(' ') != std::string_view::npos) out << caption << ": ";
  // Only leading newlines are dropped: "\n\nProceed?" prints as "Proceed?".
  const std::size_t first = text.find_first_not_of('\n');
  out << (first == std::string_view::npos ? std::string_view() : text.substr(first));
}

}  // namespace

void ConsoleAlerts::Warning(std::string_view text, std::string_view caption) {
  std::string line;
  if (caption.find_first_not_of(' ') != std::string_view::npos) {
    line.append(caption).append(": ");
  }
  line.append(text);
  // Only an identical caption-and-text line raises the count. Three identical warnings followed by
  // Flush print once, with "(repeated 3 times)".
  if (heldCount_ > 0 && line == heldWarning_) {
    ++heldCount_;
    return;
  }
  Flush();
  heldWarning_ = std::move(line);
  heldCount_ = 1;
}

void ConsoleAlerts::Flush() {
  if (heldCount_ == 0) return;
  err_ << "warning: " << heldWarning_;
  if (heldCount_ > 1) err_ << " (repeated " << heldCount_ << " times)";
  err_ << '\n';
  heldCount_ = 0;
}

bool ConsoleAlerts::Answer(bool yes) {
  if (!yes) declined_ = true;
  return yes;
}

bool ConsoleAlerts::Question(std::string_view text, std::string_view caption) {
  // The held warning is printed first so it appears before the question.
  Flush();
  if (givenAnswer_) {
    WriteQuestion(err_, text, caption);
    err_ << " [" << (*givenAnswer_ ? "yes" : "no") << "]\n";
    return Answer(*givenAnswer_);
  }
  if (terminal_) {
    for (;;) {
      WriteQuestion(err_, text, caption);
      err_ << " [y/n] " << std::flush;
      std::string line;
      // End of input falls through to the unanswerable case; any other reply asks again.
      if (!std::getline(in_, line)) break;
      if (line == "y" || line == "yes") return Answer(true);
      if (line == "n" || line == "no") return Answer(false);
    }
  }
  // This path sets stopped_ but not declined_, so callers can tell "nobody answered" from
  // "answered no".
  stopped_ = true;
  err_ << "error: the update asks \"";
  WriteQuestion(err_, text, caption);
  err_ << "\" and nobody can answer: run again with --yes or --no. Answering no: nothing is "
          "programmed and the accessory is restarted.\n";
  return false;
}

}  // namespace nerova
