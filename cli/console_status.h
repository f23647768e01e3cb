#pragma once

#include <ostream>

#include "cli/console_alerts.h"
#include "fwupdate/status_display.h"

namespace nerova {

// Prints each status line as it is drawn, without its trailing blanks, after the
// warnings before it; nothing once the run has stopped.
class ConsoleStatus final : public StatusDisplay {
 public:
  ConsoleStatus(std::ostream& out, ConsoleAlerts& alerts) : out_(out), alerts_(alerts) {}

  void ShowStatus(int y, std::string_view text, std::size_t count) override;

 private:
  std::ostream& out_;
  ConsoleAlerts& alerts_;
};

}  // namespace nerova
