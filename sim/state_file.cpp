/*
 * Finds, reads and writes the simulator's state file. Loading treats a missing file as a fresh
 * accessory and refuses unreadable or unparsable files. Saving creates missing folders, writes a
 * temporary file beside the target, flushes it to disk and renames it over the target. Errors come
 * back as text built from the path, the action and errno.
 */
#include "sim/state_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace nerova {
namespace {

std::string Failure(const std::string& path, const char* what) {
  // It must be called right after the failing call, before anything else changes errno.
  return path + ": " + what + ": " + std::strerror(errno);
}

// Creates each missing folder of path's parent with mode 0700.
bool MakeParentFolders(const std::string& path, std::string& reason) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has no parent, so no folder is created.
  if (parent.empty()) return true;
  std::filesystem::path built;
  for (const auto& part : parent) {
    built /= part;
    // EEXIST lets folders that are already there pass, so the walk can start at the root each
    // time.
    if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
      reason = Failure(built.string(), "cannot create the folder");
      return false;
    }
  }
  return true;
}

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A write interrupted by a signal is retried; zero bytes written counts as failure, so the
    // loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string DefaultStateFilePath(const std::string& name) {
  const std::string file = "/nerova/" + name + ".state";
  const char* stateHome = std::getenv("XDG_STATE_HOME");
  // A relative XDG_STATE_HOME is ignored and HOME is used instead.
  if (stateHome != nullptr && stateHome[0] == '/') return stateHome + file;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/state" + file;
  return "";
}

std::optional<AccessoryState> LoadStateFile(const std::string& path, std::string& reason) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Only a missing file means a fresh accessory; any other stat error stops loading.
    if (errno == ENOENT) return MakeAccessoryState();
    reason = Failure(path, "cannot read the state file");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = path + ": cannot read the state file";
    return std::nullopt;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  auto state = ParseAccessoryState(bytes);
  if (!state) reason = path + ": not a state file of this simulator (move it away to start afresh)";
  return state;
}

bool SaveStateFile(const std::string& path, const AccessoryState& state, std::string& reason) {
  if (!MakeParentFolders(path, reason)) return false;
  std::string temporary = path + ".XXXXXX";
  // mkstemp replaces the XXXXXX with a unique suffix in place, which is why temporary is a
  // writable string.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    reason = Failure(temporary, "cannot create a temporary file");
    return false;
  }
  // fsync runs before rename, so the data is on disk before the path names the new file.
  const bool written = WriteAll(fd, SerializeAccessoryState(state)) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    reason = Failure(path, "cannot write the state file");
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace nerova
