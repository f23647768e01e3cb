/*
 * Presents two UsbLibrary parts as one device list and one handle space. DeviceCount records each
 * part's count, and Part maps a combined index onto a part using those stored counts, so
 * DeviceString and Open depend on an earlier DeviceCount. Open issues its own handle and keeps a
 * Route to the part and its inner handle, which every later handle call looks up in open_.
 */
#include "usb/chained_usb_library.h"

namespace nerova {

ChainedUsbLibrary::ChainedUsbLibrary(std::unique_ptr<UsbLibrary> first,
                                     std::unique_ptr<UsbLibrary> second)
    : first_(std::move(first)), second_(std::move(second)) {}

UsbStatus ChainedUsbLibrary::DeviceCount(std::uint32_t& count) {
  firstCount_ = 0;
  secondCount_ = 0;
  const bool firstCounted = first_->DeviceCount(firstCount_) == UsbSuccess;
  const bool secondCounted = second_->DeviceCount(secondCount_) == UsbSuccess;
  // A failed part may have written to its count, so the count is reset to keep that part's devices
  // out of the combined list.
  if (!firstCounted) firstCount_ = 0;
  if (!secondCounted) secondCount_ = 0;
  if (!firstCounted && !secondCounted) return UsbFailure;
  count = firstCount_ + secondCount_;
  return UsbSuccess;
}

UsbLibrary* ChainedUsbLibrary::Part(std::uint32_t& index) {
  // With counts 2 and 3, index 1 stays in the first part, index 3 becomes index 1 of the second,
  // and index 5 matches neither.
  if (index < firstCount_) return first_.get();
  if (index - firstCount_ < secondCount_) {
    index -= firstCount_;
    return second_.get();
  }
  return nullptr;
}

const ChainedUsbLibrary::Route* ChainedUsbLibrary::Find(UsbHandle handle) const {
  const auto found = open_.find(handle);
  return found == open_.end() ? nullptr : &found->second;
}

UsbStatus ChainedUsbLibrary::DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) {
  UsbLibrary* part = Part(index);
  return part == nullptr ? UsbFailure : part->DeviceString(index, buffer, option);
}

UsbStatus ChainedUsbLibrary::Open(std::uint32_t index, UsbHandle& handle) {
  UsbLibrary* part = Part(index);
  UsbHandle inner = NoDevice;
  if (part == nullptr || part->Open(index, inner) != UsbSuccess) return UsbFailure;
  // Handles come from a counter starting at 0, apart from the parts' own handles, so two parts
  // returning the same inner handle do not collide.
  handle = nextHandle_++;
  open_[handle] = Route{part, inner};
  return UsbSuccess;
}

UsbStatus ChainedUsbLibrary::Close(UsbHandle handle) {
  const Route* route = Find(handle);
  if (route == nullptr) return UsbFailure;
  const UsbStatus status = route->library->Close(route->inner);
  // The route is dropped even when the part's Close fails, so the handle cannot be used afterwards
  // either way.
  open_.erase(handle);
  return status;
}

UsbStatus ChainedUsbLibrary::Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                                  std::uint32_t& bytesRead) {
  const Route* route = Find(handle);
  return route == nullptr ? UsbFailure
                          : route->library->Read(route->inner, buffer, length, bytesRead);
}

UsbStatus ChainedUsbLibrary::Write(UsbHandle handle, const std::uint8_t* buffer,
                                   std::uint32_t length, std::uint32_t& bytesWritten) {
  const Route* route = Find(handle);
  return route == nullptr ? UsbFailure
                          : route->library->Write(route->inner, buffer, length, bytesWritten);
}

UsbStatus ChainedUsbLibrary::Flush(UsbHandle handle, std::uint8_t transmit, std::uint8_t receive) {
  const Route* route = Find(handle);
  return route == nullptr ? UsbFailure : route->library->Flush(route->inner, transmit, receive);
}

UsbStatus ChainedUsbLibrary::RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                                     std::uint32_t& queueStatus) {
  const Route* route = Find(handle);
  return route == nullptr ? UsbFailure
                          : route->library->RxQueue(route->inner, bytesQueued, queueStatus);
}

}  // namespace nerova
