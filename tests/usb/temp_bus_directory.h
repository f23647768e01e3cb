#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace nerova {

// A fresh bus directory (mode 0700) under the system's temporary directory,
// removed with everything in it at the end.
class TempBusDirectory {
 public:
  TempBusDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "nerova-bus-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempBusDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempBusDirectory(const TempBusDirectory&) = delete;
  TempBusDirectory& operator=(const TempBusDirectory&) = delete;

  const std::string& Path() const { return path_; }
  std::string Socket(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace nerova
