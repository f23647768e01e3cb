/*
 * Keeps the selected EDID device address, set from an index into the selection entries, and tells
 * which addresses may be written.
 */
#include "edid/edid_address.h"

namespace nerova {

std::uint8_t EdidDeviceAddress = CurrentEdidAddress;

void SelectEdidAddress(int index) {
  if (index < 0 || index >= static_cast<int>(EdidAddressEntries.size())) return;
  EdidDeviceAddress = EdidAddressEntries[index].address;
}

bool EdidWritable(std::uint8_t address) {
  return address != CurrentEdidAddress && address != SinkEdidAddress;
}

}  // namespace nerova
