/*
 * Puts the device link's Alerts interface onto WindowDialogs. It converts UTF-8 views to QString
 * and passes the caption before the text.
 */
#include "edidutil/dialog_alerts.h"

namespace nerova {
namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void DialogAlerts::Warning(std::string_view text, std::string_view caption) {
  dialogs_.Warning(nullptr, Text(caption), Text(text));
}

bool DialogAlerts::Question(std::string_view text, std::string_view caption) {
  return dialogs_.Question(Text(caption), Text(text), QString(), true);
}

}  // namespace nerova
