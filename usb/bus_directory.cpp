/*
 * Works out where virtual-bus sockets live and vets the directory and the sockets in it. The
 * checks use lstat so a symbolic link is judged as itself, and each refusal fills `reason` with
 * the path and the problem; ListBusSocketNames then gives candidate socket names in a stable
 * order.
 */
#include "usb/bus_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace nerova {
namespace {

constexpr std::string_view SocketSuffix = ".sock";

std::string Describe(const std::string& path, const char* problem) { return path + ": " + problem; }

// On failure the reason is the path followed by the system's message for errno.
bool Inspect(const std::string& path, struct stat& info, std::string& reason) {
  if (::lstat(path.c_str(), &info) == 0) return true;
  reason = path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

std::string BusDirectoryPath() {
  const char* configured = std::getenv("NEROVA_BUS_DIR");
  if (configured != nullptr && configured[0] != '\0') return configured;
  const std::string uid = std::to_string(::getuid());
  const std::string runtime = "/run/user/" + uid;
  struct stat info {};
  // Uses stat, not lstat, so a runtime directory reached through a link still counts; the bus
  // directory itself is vetted separately by CheckBusDirectory.
  if (::stat(runtime.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return runtime + "/nerova-bus";
  return "/tmp/nerova-bus-" + uid;
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool CheckBusDirectory(const std::string& path, std::string& reason) {
  struct stat info {};
  if (!Inspect(path, info, reason)) return false;
  if (S_ISLNK(info.st_mode)) {
    reason = Describe(path, "is a symbolic link");
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    reason = Describe(path, "is not a directory");
    return false;
  }
  if (info.st_uid != ::getuid()) {
    reason = Describe(path, "is owned by another user");
    return false;
  }
  // Any group or other bit refuses it: modes 0750 and 0701 fail, while 0700 passes.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    reason = Describe(path, "is open to group or others (it must have mode 0700)");
    return false;
  }
  return true;
}

bool CheckBusSocket(const std::string& path, std::string& reason) {
  struct stat info {};
  if (!Inspect(path, info, reason)) return false;
  if (!S_ISSOCK(info.st_mode)) {
    reason = Describe(path, "is not a socket");
    return false;
  }
  if (info.st_uid != ::getuid()) {
    reason = Describe(path, "is owned by another user");
    return false;
  }
  return true;
}

bool PrepareBusDirectory(const std::string& path, std::string& reason) {
  // EEXIST is accepted here because whatever already exists at the path is then judged by
  // CheckBusDirectory.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  return CheckBusDirectory(path, reason);
}

std::vector<std::string> ListBusSocketNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    // The "." and ".." entries never end in ".sock", so they drop out; a name of exactly ".sock"
    // is kept.
    if (name.size() >= SocketSuffix.size() && name.ends_with(SocketSuffix)) {
      names.emplace_back(name);
    }
  }
  ::closedir(listing);
  // Sorting makes the order independent of readdir, which returns entries in no set order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace nerova
