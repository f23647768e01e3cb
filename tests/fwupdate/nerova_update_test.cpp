// Runs the nerova program itself, with no terminal on its standard input.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The exit code, with -1 when the program did not exit normally, then the captured standard output
// and error.
struct Outcome {
  int exitStatus;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

Outcome RunNerova(const std::string& arguments) {
  // One pair of files per test, so tests may run side by side.
  const std::string base = ::testing::TempDir() + "nerova." +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const std::string out = base + ".out";
  const std::string err = base + ".err";
  // Standard input comes from /dev/null, so nothing can answer a question, and the arguments go to
  // the shell unquoted.
  const std::string command = std::string(NEROVA_PROGRAM) + " " + arguments + " </dev/null >" +
                              out + " 2>" + err;
  const int status = std::system(command.c_str());
  // Both files are read after the command ends, whatever its exit status.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out), ReadFile(err)};
}

TEST(NerovaUpdate, UpdatesTheSimulatedAccessory) {
  // --yes answers any question in advance, so a plain run must print the four progress lines and
  // nothing on standard error.
  const Outcome outcome = RunNerova("update --simulate --yes");
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  EXPECT_EQ(outcome.out,
            "Updating Firmware\nDo NOT turn power OFF\nFirmware update ok\n"
            "You must power cycle your unit\n");
  EXPECT_EQ(outcome.err, "");
}

TEST(NerovaUpdate, StopsWhenAQuestionHasNobodyToAnswerIt) {
  // The simulated application 3.0 is newer than the image: the update asks.
  const Outcome outcome = RunNerova("update --simulate-version 3.0");
  // An unanswered question ends the run with exit code 2 and tells the user how to answer it.
  EXPECT_EQ(outcome.exitStatus, 2);
  EXPECT_THAT(outcome.err, HasSubstr("Download file is old, continue?"));
  EXPECT_THAT(outcome.err, HasSubstr("--yes or --no"));
  EXPECT_THAT(outcome.err,
              HasSubstr("Answering no: nothing is programmed and the accessory is restarted."));
  EXPECT_THAT(outcome.out, Not(HasSubstr("Firmware update ok")));
}

TEST(NerovaUpdate, ADeclinedUpdateKeepsTheLinesAndExitsThree) {
  const Outcome outcome = RunNerova("update --simulate-version 3.0 --no");
  // A declined update prints the same four lines on standard output; only the exit code 3 and
  // standard error tell it apart.
  EXPECT_EQ(outcome.exitStatus, 3) << outcome.err;
  EXPECT_EQ(outcome.out,
            "Updating Firmware\nDo NOT turn power OFF\nFirmware update ok\n"
            "You must power cycle your unit\n");
  EXPECT_EQ(outcome.err,
            "Error: Download file is old, continue? [no]\n"
            "nerova: the update was declined: nothing was programmed and the accessory was "
            "restarted.\n");
}

TEST(NerovaUpdate, RefusesUnknownOptions) {
  const Outcome outcome = RunNerova("update --edition newest");
  // An unknown --edition value is rejected with exit code 2.
  EXPECT_EQ(outcome.exitStatus, 2);
  EXPECT_THAT(outcome.err, HasSubstr("--edition takes current or classic"));
}

}  // namespace
