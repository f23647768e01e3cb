#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accessory/accessory_faults.h"
#include "sim/usb_faults.h"

namespace nerova {

struct SimOptions {
  std::string name = "nerova-sim";  // the socket is <bus directory>/<name>.sock
  std::string stateFile;            // empty: DefaultStateFilePath(name)
  std::uint32_t restartDelayMs = 500;
  std::string usbredirSocket;  // set: serve over usbredir there, not on the virtual bus
  AccessoryFaults faults;
  UsbFaults usbFaults;  // only with usbredirSocket
  bool help = false;
  bool version = false;
};

// The options from the command line; nothing, with the reason, for a bad one.
std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& arguments,
                                          std::string& reason);

// The text of --help, made from the options' descriptions.
std::string SimUsage();

}  // namespace nerova
