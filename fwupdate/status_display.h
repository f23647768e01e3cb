#pragma once

#include <cstddef>
#include <string_view>

namespace nerova {

// Where the update draws its two status lines: the first `count` characters of
// `text` at x = 10, y in the front end's status area. A later line at the same y
// paints over the earlier one as far as it reaches.
class StatusDisplay {
 public:
  virtual ~StatusDisplay() = default;
  virtual void ShowStatus(int y, std::string_view text, std::size_t count) = 0;
};

}  // namespace nerova
