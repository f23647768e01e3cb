/*
 * Reads and writes the EDID commands' files with POSIX calls. Loading reads at most one byte past
 * a size limit, so an oversized file is caught without reading it whole, then parses the bytes;
 * LoadSlotFile also shapes them into a slot block. Saving writes a mkstemp file beside the target,
 * gives it the usual new-file mode, syncs it and renames it over the target. Each error is
 * reported with the path and the strerror text.
 */
#include "cli/edid_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "edid/edid_input.h"

namespace nerova {
namespace {

// No EDID form comes near this; a larger file is not read whole.
constexpr std::size_t LargestInput = 64 * 1024;

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // Interrupted before anything was written, so it retries.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A zero-byte write would loop forever; it is treated as EIO so that errno means something
      // to the caller.
      if (written == 0) errno = EIO;
      return false;
    }
    // A partial write carries on with the remaining bytes.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The permissions a new file gets under the process's umask.
mode_t NewFileMode() {
  // umask can only be read by setting it, so it is set to 0 and restored at once; a mask of 022
  // gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Up to `limit` bytes from the start of the file; nothing, with `reason`, when it
// cannot be read (a folder, say).
std::optional<std::vector<std::uint8_t>> ReadAtMost(const std::string& path, std::size_t limit,
                                                    std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A failed open skips the loop and is reported below.
  int error = fd < 0 ? errno : 0;
  // Sized to the limit up front, then trimmed to what was read.
  std::vector<std::uint8_t> bytes(limit);
  std::size_t size = 0;
  while (error == 0 && size < limit) {
    const ssize_t got = ::read(fd, bytes.data() + size, limit - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    // Zero means end of file, so a short file ends the loop early.
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  if (fd >= 0) ::close(fd);
  if (error != 0) {
    reason = path + ": " + std::strerror(error);
    return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> LoadEdidFile(const std::string& path,
                                                      std::string_view command) {
  std::string reason;
  // Reading one byte past LargestInput tells a file of exactly that size from a larger one.
  const std::optional<std::vector<std::uint8_t>> bytes = ReadAtMost(path, LargestInput + 1, reason);
  if (!bytes) {
    std::cerr << command << ": " << reason << std::endl;
    return std::nullopt;
  }
  if (bytes->size() > LargestInput) {
    std::cerr << command << ": " << path << ": too large for an EDID" << std::endl;
    return std::nullopt;
  }
  EdidInputError error;
  auto edid = ParseEdidInput(*bytes, error);
  if (!edid) {
    std::cerr << command << ": " << path << ':' << error.line << ':' << error.column << ": "
              << error.message << std::endl;
  }
  return edid;
}

std::optional<EdidBlock> LoadSlotFile(const std::string& path, std::string_view command) {
  const auto edid = LoadEdidFile(path, command);
  if (!edid) return std::nullopt;
  std::string reason;
  // SlotBlock gives the slot's form of the parsed bytes, or a reason that is printed after the
  // path.
  auto block = SlotBlock(*edid, reason);
  if (!block) std::cerr << command << ": " << path << ": " << reason << std::endl;
  return block;
}

bool SaveFile(const std::string& path, std::string_view bytes, std::string& reason) {
  // mkstemp replaces the six X's; the temporary is in the same folder, so the rename stays on one
  // file system and replaces the target in one step.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  int error = 0;
  // mkstemp creates the file as 0600; fchmod gives it the mode an ordinary new file would get, and
  // fsync puts the bytes on disk before the rename.
  if (::fchmod(fd, NewFileMode()) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) error = errno;
  // The first error is kept; a close error counts only when nothing failed earlier.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    reason = path + ": " + std::strerror(error);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  // A view, not a copy: the bytes must outlive the returned string_view.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace nerova
