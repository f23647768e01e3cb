#pragma once

#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "platform/alerts.h"

namespace nerova {

// Alerts on a console. Warnings go to `err`; a warning repeated with nothing else
// between is printed once, with its count, when something else comes or on Flush.
// A question takes the answer given on the command line; without one it is asked on
// `in` when that is a terminal. Otherwise nobody can answer: it says so on `err`,
// answers No and the run counts as stopped.
class ConsoleAlerts final : public Alerts {
 public:
  ConsoleAlerts(std::optional<bool> givenAnswer, bool terminal, std::istream& in,
                std::ostream& err)
      : givenAnswer_(givenAnswer), terminal_(terminal), in_(in), err_(err) {}

  void Warning(std::string_view text, std::string_view caption) override;
  bool Question(std::string_view text, std::string_view caption) override;

  // Prints the warning held back to count its repeats.
  void Flush();

  // A question came that nobody could answer.
  bool Stopped() const { return stopped_; }
  // A question was answered No (on the command line or the terminal).
  bool Declined() const { return declined_; }

 private:
  bool Answer(bool yes);

  std::optional<bool> givenAnswer_;
  bool terminal_;
  std::istream& in_;
  std::ostream& err_;
  bool stopped_ = false;
  bool declined_ = false;
  std::string heldWarning_;  // the line, without "warning: "; empty when none
  unsigned heldCount_ = 0;
};

}  // namespace nerova
