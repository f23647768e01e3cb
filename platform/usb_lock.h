#pragma once

namespace nerova {

// The process-wide lock held around every single call into the USB library and
// released right after it. Programs make it ready before their first library call
// and delete it after their last one; UsbLockReady tells whether it is ready.
void InitializeUsbLock();
void DeleteUsbLock();
bool UsbLockReady();

// Whether the calling thread holds UsbLock now (for checks inside backends).
bool UsbLockHeldHere();

// Holds UsbLock for its own lifetime.
class UsbLockHolder {
 public:
  UsbLockHolder();
  ~UsbLockHolder();
  UsbLockHolder(const UsbLockHolder&) = delete;
  UsbLockHolder& operator=(const UsbLockHolder&) = delete;
};

}  // namespace nerova
