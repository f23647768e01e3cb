/*
 * Before each status line it flushes the pending warnings, then prints the first count characters
 * without trailing blanks; the row is ignored.
 */
#include "cli/console_status.h"

namespace nerova {

void ConsoleStatus::ShowStatus(int, std::string_view text, std::size_t count) {
  alerts_.Flush();
  if (alerts_.Stopped()) return;
  const std::string_view line = text.substr(0, count);
  out_ << line.substr(0, line.find_last_not_of(' ') + 1) << '\n';
}

}  // namespace nerova
