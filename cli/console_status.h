#pragma once

#include <ostream>

#include "cli/console_alerts.h"
#include "fwupdate/status_display.h"

namespace nerova {

// Prints each status line as it is drawn, without its trailing blanks; nothing once
// the run has stopped.
class ConsoleStatus final : public StatusDisplay {
 public:
  ConsoleStatus(std::ostream& out, const ConsoleAlerts& alerts) : out_(out), alerts_(alerts) {}

  void ShowStatus(int y, std::string_view text, std::size_t count) override;

 private:
  std::ostream& out_;
  const ConsoleAlerts& alerts_;
};

}  // namespace nerova
