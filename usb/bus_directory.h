#pragma once

#include <string>
#include <vector>

namespace nerova {

// The bus directory: NEROVA_BUS_DIR when set and not empty; otherwise
// /run/user/<uid>/nerova-bus when /run/user/<uid> exists, else /tmp/nerova-bus-<uid>,
// with the real user id.
std::string BusDirectoryPath();

// Whether anything is at path (lstat, so a dangling link counts too).
bool PathExists(const std::string& path);

// Checked with lstat: a directory, not a symbolic link, owned by the real user, with
// no permission bits for group or others. On refusal `reason` says why.
bool CheckBusDirectory(const std::string& path, std::string& reason);

// Checked with lstat: a socket owned by the real user.
bool CheckBusSocket(const std::string& path, std::string& reason);

// Device side: creates the directory with mode 0700 when it is missing, then checks it.
bool PrepareBusDirectory(const std::string& path, std::string& reason);

// Entries of the directory whose names end in ".sock", in byte order.
std::vector<std::string> ListBusSocketNames(const std::string& directory);

}  // namespace nerova
