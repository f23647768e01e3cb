#pragma once

#include <functional>
#include <memory>

#include "devlink/usb_library.h"

namespace nerova {

class MainWindow;

// The run of edidutil: makes UsbLock ready, takes the devices from `chooseUsb`,
// creates the application object and the window, shows it and runs the event loop.
// `started`, when given, is called with the shown window before the loop runs.
// Returns the event loop's result; File, Exit ends the process instead.
int RunEdidUtility(int& argc, char** argv,
                   const std::function<std::unique_ptr<UsbLibrary>()>& chooseUsb,
                   const std::function<void(MainWindow&)>& started = {});

}  // namespace nerova
