#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace nerova {

// A program started by a test, with its standard output and error captured. Every
// wait is bounded; a child still running at the end is killed.
class ChildProcess {
 public:
  // Starts `arguments[0]` with the test's environment plus `environment`
  // ("NAME=value" entries).
  ChildProcess(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of standard output, without its end; nothing when none came in time.
  std::optional<std::string> ReadLine(int timeoutMs);
  void Signal(int signal);
  // The exit status once the child ended within the time; nothing otherwise.
  std::optional<int> Wait(int timeoutMs);
  // Everything written to standard output and error so far (reads what is waiting).
  std::string Output();
  std::string Errors();

 private:
  // Appends what one read brings within the time.
  void Collect(int fd, std::string& into, int timeoutMs);
  // Appends everything waiting now.
  void Drain(int fd, std::string& into);

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string output_;
  std::string errors_;
  std::size_t consumed_ = 0;  // of output_, by ReadLine
  std::optional<int> status_;
};

// Runs a program to its end (at most timeoutMs) and returns its exit status and output.
struct Finished {
  std::optional<int> status;
  std::string output;
  std::string errors;
};
Finished RunToEnd(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, int timeoutMs);

}  // namespace nerova
