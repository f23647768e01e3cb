#pragma once

#include "edidutil/window_dialogs.h"
#include "platform/alerts.h"

namespace nerova {

// The device link's boxes as edidutil shows them: without owner window.
class DialogAlerts final : public Alerts {
 public:
  explicit DialogAlerts(WindowDialogs& dialogs) : dialogs_(dialogs) {}

  void Warning(std::string_view text, std::string_view caption) override;
  bool Question(std::string_view text, std::string_view caption) override;

 private:
  WindowDialogs& dialogs_;
};

}  // namespace nerova
