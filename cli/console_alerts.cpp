#include "cli/console_alerts.h"

#include <string>

namespace nerova {
namespace {

// The question as one line: caption (when not blank) and text without the line
// ends the boxes use for spacing.
void WriteQuestion(std::ostream& out, std::string_view text, std::string_view caption) {
  if (caption.find_first_not_of(' ') != std::string_view::npos) out << caption << ": ";
  const std::size_t first = text.find_first_not_of('\n');
  out << (first == std::string_view::npos ? std::string_view() : text.substr(first));
}

}  // namespace

void ConsoleAlerts::Warning(std::string_view text, std::string_view caption) {
  err_ << "warning: ";
  if (caption.find_first_not_of(' ') != std::string_view::npos) err_ << caption << ": ";
  err_ << text << '\n';
}

bool ConsoleAlerts::Question(std::string_view text, std::string_view caption) {
  if (givenAnswer_) {
    WriteQuestion(err_, text, caption);
    err_ << " [" << (*givenAnswer_ ? "yes" : "no") << "]\n";
    return *givenAnswer_;
  }
  if (terminal_) {
    for (;;) {
      WriteQuestion(err_, text, caption);
      err_ << " [y/n] " << std::flush;
      std::string line;
      if (!std::getline(in_, line)) break;
      if (line == "y" || line == "yes") return true;
      if (line == "n" || line == "no") return false;
    }
  }
  stopped_ = true;
  err_ << "error: the update asks \"";
  WriteQuestion(err_, text, caption);
  err_ << "\" and nobody can answer: run again with --yes or --no. Stopping; nothing is "
          "written.\n";
  return false;
}

}  // namespace nerova
