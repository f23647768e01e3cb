/*
 * Starts a program as a child process with its standard output and error on pipes, and gathers
 * what it writes. ReadLine hands out complete output lines one at a time, Wait polls for the exit
 * while draining both pipes, and Output and Errors drain what is left before returning all text
 * gathered so far. The destructor kills a child that has not been reaped and closes the read ends;
 * RunToEnd chains these calls for a program whose final status and text are all that is needed.
 */
#include "tests/usb/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace nerova {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
  int out[2];
  int err[2];
  // O_CLOEXEC keeps the pipe ends out of the new program; dup2 gives the copies on stdout and
  // stderr no such flag, so only they stay open. On a pipe failure no child is started.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  if (::pipe2(err, O_CLOEXEC) != 0) return;

  // The test's environment, less the variables given anew.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    // The name keeps its '=', so PATH=/bin yields PATH= and is replaced by a given PATH=/x but not
    // by PATHX=1; an entry without '=' yields an empty name, which every given variable matches,
    // so such an entry is dropped whenever any variable is given.
    const std::string name = variable.substr(0, variable.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : environment) replaced = replaced || given.starts_with(name);
    if (!replaced) variables.push_back(variable);
  }
  // The given variables follow the inherited ones.
  variables.insert(variables.end(), environment.begin(), environment.end());
  std::vector<char*> argv;
  // execve takes char*, and the strings stay alive until the exec, since the vectors live through
  // the fork.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  // Both arrays are built before the fork, so the child only calls dup2, execve and _exit.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  // The write ends are closed in the parent, so reads reach end of file once the child and its
  // descendants close theirs.
  out_ = out[0];
  err_ = err[0];
}

ChildProcess::~ChildProcess() {
  // An empty status_ means the child was never reaped, so it is killed and then waited for.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    Wait(5000);
  }
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
}

void ChildProcess::Collect(int fd, std::string& into, int timeoutMs) {
  pollfd entry{fd, POLLIN, 0};
  // Waits up to timeoutMs for data and then does at most one read of up to 4096 bytes; at end of
  // file the read gives 0 and nothing is added.
  if (fd < 0 || ::poll(&entry, 1, timeoutMs) <= 0) return;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
}

std::optional<std::string> ChildProcess::ReadLine(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // consumed_ marks where the unread text starts; output_ keeps every byte, including the lines
    // already returned.
    const std::size_t lineEnd = output_.find('\n', consumed_);
    if (lineEnd != std::string::npos) {
      std::string line = output_.substr(consumed_, lineEnd - consumed_);
      consumed_ = lineEnd + 1;
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    const std::size_t before = output_.size();
    Collect(out_, output_, static_cast<int>(left.count()));
    // At end of file poll reports the pipe ready at once with nothing to read, so this short sleep
    // keeps the loop from spinning until the deadline.
    if (output_.size() == before) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

std::optional<int> ChildProcess::Wait(int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!status_ && pid_ > 0) {
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
      // A normal exit gives its code, and a signal gives 128 plus its number, so a SIGKILL gives
      // 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      break;
    }
    // The deadline is checked after waitpid, so even a zero timeout tries once.
    if (std::chrono::steady_clock::now() >= end) break;
    // Keep the pipes drained so the child never blocks on a full one.
    Collect(out_, output_, 0);
    Collect(err_, errors_, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

void ChildProcess::Drain(int fd, std::string& into) {
  std::size_t before = 0;
  // Reads without waiting until a pass adds nothing, which happens when the pipe is empty or at
  // end of file.
  do {
    before = into.size();
    Collect(fd, into, 0);
  } while (into.size() != before);
}

std::string ChildProcess::Output() {
  Drain(out_, output_);
  return output_;
}

std::string ChildProcess::Errors() {
  Drain(err_, errors_);
  return errors_;
}

Finished RunToEnd(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, int timeoutMs) {
  ChildProcess child(arguments, environment);
  Finished finished;
  // If Wait times out, status stays empty, the text written so far is still collected, and the
  // destructor kills the child.
  finished.status = child.Wait(timeoutMs);
  finished.output = child.Output();
  finished.errors = child.Errors();
  return finished;
}

}  // namespace nerova
