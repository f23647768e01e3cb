#pragma once

#include <istream>
#include <optional>
#include <ostream>

#include "platform/alerts.h"

namespace nerova {

// Alerts on a console. Warnings go to `err`. A question takes the answer given on
// the command line; without one it is asked on `in` when that is a terminal.
// Otherwise nobody can answer: it says so on `err`, answers No (so nothing is
// written) and the run counts as stopped.
class ConsoleAlerts final : public Alerts {
 public:
  ConsoleAlerts(std::optional<bool> givenAnswer, bool terminal, std::istream& in,
                std::ostream& err)
      : givenAnswer_(givenAnswer), terminal_(terminal), in_(in), err_(err) {}

  void Warning(std::string_view text, std::string_view caption) override;
  bool Question(std::string_view text, std::string_view caption) override;

  // A question came that nobody could answer.
  bool Stopped() const { return stopped_; }

 private:
  std::optional<bool> givenAnswer_;
  bool terminal_;
  std::istream& in_;
  std::ostream& err_;
  bool stopped_ = false;
};

}  // namespace nerova
