// Runs edidutil's start on a simulated accessory and ends it one way, given as the
// argument: "button" presses Close, "menu" chooses File, Exit, "frame" closes the
// window by its frame. The process status tells whether it ended as it should:
// 0 when it did, 2 when the event loop went on, 3 when UsbLock was not as expected.
#include <cstdlib>
#include <cstring>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "accessory/simulated_bus.h"
#include "edidutil/edid_utility.h"
#include "edidutil/main_window.h"
#include "platform/clock.h"
#include "platform/usb_lock.h"

namespace {

// File, Exit deletes UsbLock through the window's destructor; the frame does not.
bool expectUsbLockDeleted = true;

void CheckUsbLockAtExit() {
  if (nerova::UsbLockReady() == expectUsbLockDeleted) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  const std::string way = argv[1];
  expectUsbLockDeleted = way != "frame";
  std::atexit(CheckUsbLockAtExit);

  static nerova::SystemClock clock;
  int qtArgc = 1;
  auto chooseUsb = [] {
    auto bus = std::make_unique<nerova::SimulatedBus>(clock);
    bus->AddAccessory();
    return bus;
  };
  const int status = nerova::RunEdidUtility(qtArgc, argv, chooseUsb, [&](nerova::MainWindow& window) {
    QTimer::singleShot(0, &window, [&window, way] {
      if (way == "button") {
        QTest::mousePress(window.findChild<QPushButton*>(QStringLiteral("ButClose")), Qt::LeftButton);
      } else if (way == "menu") {
        window.findChild<QAction*>(QStringLiteral("actionExit"))->trigger();
      } else {
        window.close();
      }
    });
    QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(2); });
  });
  return way == "frame" ? status : 2;
}
