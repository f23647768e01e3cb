#include "edidutil/edid_utility.h"

#include <QApplication>

#include "edidutil/form_font.h"
#include "edidutil/main_window.h"
#include "edidutil/qt_dialogs.h"
#include "platform/clock.h"
#include "platform/usb_lock.h"

namespace nerova {

int RunEdidUtility(int& argc, char** argv,
                   const std::function<std::unique_ptr<UsbLibrary>()>& chooseUsb,
                   const std::function<void(MainWindow&)>& started) {
  InitializeUsbLock();
  const std::unique_ptr<UsbLibrary> usb = chooseUsb();
  QApplication application(argc, argv);
  UseFormFont();
  SystemClock clock;
  QtDialogs dialogs;
  // Never deleted here: closing by the frame leaves it to the end of the process,
  // and File, Exit deletes it itself.
  auto* window = new MainWindow(*usb, clock, dialogs);
  window->show();
  if (started) started(*window);
  return application.exec();
}

}  // namespace nerova
