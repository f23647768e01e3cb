#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

#include "accessory/simulated_bus.h"
#include "edidutil/main_window.h"
#include "platform/fake_clock.h"
#include "platform/usb_lock.h"
#include "scripted_dialogs.h"

namespace nerova {

// The simulated bus, with a look at the window each time the host writes.
class WatchedBus final : public UsbLibrary {
 public:
  explicit WatchedBus(SimulatedBus& bus) : bus_(bus) {}
  std::function<void()> onWrite;

  UsbStatus DeviceCount(std::uint32_t& count) override { return bus_.DeviceCount(count); }
  UsbStatus DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) override {
    return bus_.DeviceString(index, buffer, option);
  }
  UsbStatus Open(std::uint32_t index, UsbHandle& handle) override { return bus_.Open(index, handle); }
  UsbStatus Close(UsbHandle handle) override { return bus_.Close(handle); }
  UsbStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                 std::uint32_t& bytesRead) override {
    return bus_.Read(handle, buffer, length, bytesRead);
  }
  UsbStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t length,
                  std::uint32_t& bytesWritten) override {
    if (onWrite) onWrite();
    return bus_.Write(handle, buffer, length, bytesWritten);
  }
  UsbStatus Flush(UsbHandle handle, std::uint8_t transmit, std::uint8_t receive) override {
    return bus_.Flush(handle, transmit, receive);
  }
  UsbStatus RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                    std::uint32_t& queueStatus) override {
    return bus_.RxQueue(handle, bytesQueued, queueStatus);
  }

 private:
  SimulatedBus& bus_;
};

// One window on a simulated bus (no accessory until a test adds one), a fake clock
// and scripted dialogs.
struct WindowFixture {
  WindowFixture() {
    InitializeUsbLock();
    window = std::make_unique<MainWindow>(usb, clock, dialogs);
    window->show();
  }

  template <typename T = QPushButton>
  T* Child(const char* name) const {
    T* child = window->findChild<T*>(QString::fromLatin1(name));
    if (child == nullptr) qFatal("no child %s", name);
    return child;
  }
  QWidget* Window() const { return window.get(); }
  QTextEdit* Editor() const { return Child<QTextEdit>("EDIDtext"); }
  QString Text() const { return Editor()->toPlainText(); }
  void SetText(const QString& text) const { Editor()->setPlainText(text); }
  QString StatusMessage() const { return window->statusBar()->currentMessage(); }
  QList<QProgressBar*> ProgressBars() const { return window->findChildren<QProgressBar*>(); }

  // The button goes down (the command runs), then up.
  void Press(const char* button) const {
    QTest::mousePress(Child(button), Qt::LeftButton);
    QTest::mouseRelease(Child(button), Qt::LeftButton);
  }
  void Select(int index) const { Child<QComboBox>("EdidAddress")->setCurrentIndex(index); }

  FakeClock clock{0, 1};
  SimulatedBus bus{clock};
  WatchedBus usb{bus};
  ScriptedDialogs dialogs;
  std::unique_ptr<MainWindow> window;
};

}  // namespace nerova
