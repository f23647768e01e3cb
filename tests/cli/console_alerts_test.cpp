/*
 * Tests ConsoleAlerts with ConsoleStatus on string streams: identical warnings in a row are
 * printed once with their count when a different warning, a status line, a question or Flush ends
 * the run; and a question takes its answer from a given choice or typed input, while no terminal
 * or closed input stops it, which is told apart from a declined answer.
 */
#include "cli/console_alerts.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/console_status.h"

namespace nerova {
namespace {

TEST(ConsoleAlerts, AWarningRepeatedInARowIsPrintedOnceWithItsCount) {
  struct Case {
    const char* name;
    std::function<void(ConsoleAlerts&, ConsoleStatus&)> run;
    std::string err;
    std::string out;
  };
  // A caption of " " prints the text bare; any other caption prefixes it, as in "Nerova: Error",
  // and makes a different warning that breaks the run.
  const Case cases[] = {
      {"a run, then another warning",
       [](ConsoleAlerts& a, ConsoleStatus&) {
         for (int i = 0; i < 37; ++i) a.Warning("Error Checking Queue", " ");
         a.Warning("Error Reading Data", " ");
         a.Flush();
       },
       "warning: Error Checking Queue (repeated 37 times)\nwarning: Error Reading Data\n", ""},
      {"the same text under another caption is another warning",
       [](ConsoleAlerts& a, ConsoleStatus&) {
         a.Warning("Error", " ");
         a.Warning("Error", "Nerova");
         a.Warning("Error", "Nerova");
         a.Flush();
       },
       "warning: Error\nwarning: Nerova: Error (repeated 2 times)\n", ""},
      {"a status line ends the run and comes after it",
       [](ConsoleAlerts& a, ConsoleStatus& s) {
         a.Warning("Error Sending Code", " ");
         a.Warning("Error Sending Code", " ");
         // The pending run goes to err before the status line reaches out, with trailing spaces
         // trimmed; the warning after it starts a new count.
         s.ShowStatus(10, "Firmware  not updated   ", 24);
         a.Warning("Error Sending Code", " ");
         a.Flush();
       },
       "warning: Error Sending Code (repeated 2 times)\nwarning: Error Sending Code\n",
       "Firmware  not updated\n"},
      {"a question ends the run",
       [](ConsoleAlerts& a, ConsoleStatus&) {
         a.Warning("Error", " ");
         a.Warning("Error", " ");
         // The question's leading newline is dropped, the caption is prefixed, and "[yes]" shows
         // the answer given to the constructor.
         a.Question("\nDownload file is old, continue?", "Error");
         a.Flush();
       },
       "warning: Error (repeated 2 times)\nError: Download file is old, continue? [yes]\n", ""},
  };
  for (const Case& c : cases) {
    std::istringstream in;
    std::ostringstream err;
    std::ostringstream out;
    // Constructed with the answer yes given and no terminal.
    ConsoleAlerts alerts(true, false, in, err);
    ConsoleStatus status(out, alerts);
    c.run(alerts, status);
    EXPECT_EQ(err.str(), c.err) << c.name;
    EXPECT_EQ(out.str(), c.out) << c.name;
  }
}

TEST(ConsoleAlerts, TellsAQuestionAnsweredNoFromOneNobodyAnswered) {
  struct Case {
    const char* name;
    std::optional<bool> given;
    bool terminal;
    std::string typed;
    bool answer, declined, stopped;
  };
  // "maybe" is passed over until "y" comes; a terminal with nothing typed counts as closed and
  // stops like no terminal, and only an explicit no is declined.
  const Case cases[] = {
      {"--yes", true, false, "", true, false, false},
      {"--no", false, false, "", false, true, false},
      {"typed yes", std::nullopt, true, "maybe\ny\n", true, false, false},
      {"typed no", std::nullopt, true, "no\n", false, true, false},
      {"no terminal", std::nullopt, false, "", false, false, true},
      {"terminal closed", std::nullopt, true, "", false, false, true},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.typed);
    std::ostringstream err;
    ConsoleAlerts alerts(c.given, c.terminal, in, err);
    EXPECT_EQ(alerts.Question("\nDownload file is old, continue?", "Error"), c.answer) << c.name;
    EXPECT_EQ(alerts.Declined(), c.declined) << c.name;
    EXPECT_EQ(alerts.Stopped(), c.stopped) << c.name;
    // Stopping prints a notice that the question is answered no and what that leads to.
    if (c.stopped) {
      EXPECT_NE(err.str().find("Answering no: nothing is programmed and the accessory is "
                               "restarted."),
                std::string::npos)
          << c.name;
    }
  }
}

}  // namespace
}  // namespace nerova
