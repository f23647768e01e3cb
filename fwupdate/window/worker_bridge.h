#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "fwupdate/status_display.h"
#include "fwupdate/window/status_area.h"
#include "fwupdate/window/updater_dialogs.h"
#include "platform/alerts.h"

namespace nerova {

// How the update worker reaches the window thread. Lives on the window thread;
// Warning, Question and ShowStatus are called from the worker. A box is shown on the
// window thread and the worker waits until the user closes it; status lines go to
// the status area in the order they were drawn.
class WorkerBridge final : public QObject, public Alerts, public StatusDisplay {
  Q_OBJECT

 public:
  WorkerBridge(UpdaterDialogs& dialogs, StatusArea& status);

  void Warning(std::string_view text, std::string_view caption) override;
  bool Question(std::string_view text, std::string_view caption) override;
  void ShowStatus(int y, std::string_view text, std::size_t count) override;

  // Window thread, when the window goes away: the box the worker waits for counts
  // as closed (No), and every later box is answered No without being shown.
  void Release();

 private:
  struct Box {
    bool question;
    QString text;
    QString caption;
  };

  bool Ask(Box box);
  void Show(std::uint64_t id, const Box& box);
  void Answer(std::uint64_t id, bool yes);

  UpdaterDialogs& dialogs_;
  QPointer<StatusArea> status_;

  std::mutex mutex_;
  std::condition_variable answered_;
  std::uint64_t lastAsked_ = 0;
  std::optional<bool> answer_;
  bool released_ = false;
};

}  // namespace nerova
