#pragma once

#include <string>
#include <string_view>

namespace nerova {

// The boxes the core shows: a modal warning (warning icon, one OK button) and a
// yes/no question without icon. Both block the caller until answered. Texts are
// UTF-8; callers pass the exact words and caption of the box.
class Alerts {
 public:
  virtual ~Alerts() = default;
  virtual void Warning(std::string_view text, std::string_view caption) = 0;
  // True for Yes.
  virtual bool Question(std::string_view text, std::string_view caption) = 0;
};

// The caption of every device-link and updater box: one blank.
inline constexpr std::string_view BlankCaption = " ";

}  // namespace nerova
