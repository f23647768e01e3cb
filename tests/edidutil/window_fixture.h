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
#include "tests/support/tapped_usb_library.h"

namespace nerova {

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
  // Runs `look` each time the host writes, before the device sees the bytes.
  void OnWrite(std::function<void()> look) {
    usb.beforeWrite = [look](std::span<const std::uint8_t>) {
      look();
      return true;
    };
  }
  void Select(int index) const { Child<QComboBox>("EdidAddress")->setCurrentIndex(index); }

  FakeClock clock{0, 1};
  SimulatedBus bus{clock};
  TappedUsbLibrary usb{bus};
  ScriptedDialogs dialogs;
  std::unique_ptr<MainWindow> window;
};

}  // namespace nerova
