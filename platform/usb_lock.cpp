#include "platform/usb_lock.h"

#include <atomic>
#include <mutex>

namespace nerova {
namespace {

// The mutex itself outlives every user, so a call made outside the ready window
// is still serialised; readiness only records the program's lifecycle.
std::mutex& LockMutex() {
  static std::mutex mutex;
  return mutex;
}

std::atomic<bool> ready{false};
thread_local bool heldHere = false;

}  // namespace

void InitializeUsbLock() { ready.store(true); }
void DeleteUsbLock() { ready.store(false); }
bool UsbLockReady() { return ready.load(); }
bool UsbLockHeldHere() { return heldHere; }

UsbLockHolder::UsbLockHolder() {
  LockMutex().lock();
  heldHere = true;
}

UsbLockHolder::~UsbLockHolder() {
  heldHere = false;
  LockMutex().unlock();
}

}  // namespace nerova
