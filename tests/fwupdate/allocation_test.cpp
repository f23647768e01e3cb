// Counts every allocation the host side makes while an update talks to the device:
// the global operator new is replaced in this test program alone.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <ostream>

#include "accessory/simulated_bus.h"
#include "fwupdate/classic/classic_edition.h"
#include "fwupdate/current/current_edition.h"
#include "fwupdate/image/load_firmware_image.h"
#include "fwupdate/update_sequence.h"
#include "platform/fake_clock.h"
#include "platform/recording_alerts.h"
#include "platform/usb_lock.h"

namespace {

// Only the replaced operator new updates this count; tests compare values read before and after a
// span rather than the absolute count.
std::atomic<long> hostAllocations{0};
// Set while the simulated device runs: what it allocates is not the host's.
thread_local bool inDevice = false;

}  // namespace

// The replacements pair malloc with free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  // Allocations made while the simulated device is handling a call are left out, so only the
  // host's allocations are counted.
  if (!inDevice) ++hostAllocations;
  // malloc(0) may return null, but operator new must not fail for a zero size, so such a request
  // is served as one byte.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  // As with the standard operator new, a failed allocation throws instead of returning null.
  throw std::bad_alloc();
}
// Both delete forms call free because every new here came from malloc.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace nerova {
namespace {

// The simulated bus, with its own allocations left out of the count.
class UncountedBus final : public UsbLibrary {
 public:
  // Holds a reference only, so the wrapped library must outlive this object.
  explicit UncountedBus(UsbLibrary& inner) : inner_(inner) {}

  // Every entry point forwards to the wrapped library inside InDevice, so whatever the simulation
  // allocates while answering is left out of the count.
  UsbStatus DeviceCount(std::uint32_t& count) override {
    return InDevice([&] { return inner_.DeviceCount(count); });
  }
  UsbStatus DeviceString(std::uint32_t index, char* buffer, std::uint32_t option) override {
    return InDevice([&] { return inner_.DeviceString(index, buffer, option); });
  }
  UsbStatus Open(std::uint32_t index, UsbHandle& handle) override {
    return InDevice([&] { return inner_.Open(index, handle); });
  }
  UsbStatus Close(UsbHandle handle) override {
    return InDevice([&] { return inner_.Close(handle); });
  }
  UsbStatus Read(UsbHandle handle, std::uint8_t* buffer, std::uint32_t length,
                 std::uint32_t& bytesRead) override {
    return InDevice([&] { return inner_.Read(handle, buffer, length, bytesRead); });
  }
  UsbStatus Write(UsbHandle handle, const std::uint8_t* buffer, std::uint32_t length,
                  std::uint32_t& bytesWritten) override {
    return InDevice([&] { return inner_.Write(handle, buffer, length, bytesWritten); });
  }
  UsbStatus Flush(UsbHandle handle, std::uint8_t transmit, std::uint8_t receive) override {
    return InDevice([&] { return inner_.Flush(handle, transmit, receive); });
  }
  UsbStatus RxQueue(UsbHandle handle, std::uint32_t& bytesQueued,
                    std::uint32_t& queueStatus) override {
    return InDevice([&] { return inner_.RxQueue(handle, bytesQueued, queueStatus); });
  }

 private:
  // inDevice is thread_local, so only allocations on the calling thread are excluded, and only for
  // the duration of the call.
  template <typename Call>
  static UsbStatus InDevice(Call call) {
    inDevice = true;
    const UsbStatus status = call();
    inDevice = false;
    return status;
  }
  UsbLibrary& inner_;
};

// For each edition, two spans are measured: detection plus open, then version check, reset and
// close. Both must allocate nothing. Loading the image happens between the spans and is not
// counted.
TEST(Allocation, TheDeviceLinkAllocatesNothingFromDetectionToClose) {
  for (const Edition* edition : {&CurrentEdition, &ClassicEdition}) {
    SCOPED_TRACE(edition->about);
    FakeClock clock(0, 1);
    SimulatedBus bus(clock);
    SimulatedAccessory& device =
        bus.AddAccessory(MakeAccessoryState(AccessoryMode::Bootloader, 0x84, 0xFFFF));
    UncountedBus uncounted(bus);
    RecordingAlerts alerts;
    // An ostream with a null buffer sets badbit and discards everything written to it, so the
    // debug lines need no storage.
    std::ostream debug(nullptr);  // takes the classic edition's lines without storing them
    const LinkContext linkContext{uncounted, clock, alerts, debug, UpdaterProfile};
    // The context is allocated before any measurement starts, so its own allocation is not
    // counted.
    auto context = std::make_unique<UpdateContext>(linkContext, *edition);
    // The lock is set up before counting begins and torn down after it ends, so neither step lands
    // in a measured span.
    InitializeUsbLock();

    const long beforeOpen = hostAllocations;
    ASSERT_TRUE(DetectDevice(*context));
    OpenLink(context->link);
    const long opening = hostAllocations - beforeOpen;

    ASSERT_NE(context->link.handle, NoDevice);
    // The test requires UpdateOk to be 1 once the image has loaded, before the second span starts.
    LoadFirmwareImage(*context);
    ASSERT_EQ(UpdateOk, 1);

    const long beforeProgramming = hostAllocations;
    CheckVersion(*context);
    ResetDevice(*context);
    CloseLink(context->link);
    const long programming = hostAllocations - beforeProgramming;
    DeleteUsbLock();

    EXPECT_EQ(opening, 0);
    EXPECT_EQ(programming, 0);
    EXPECT_EQ(UpdateOk, 1);
    EXPECT_TRUE(alerts.Boxes().empty());
    // The pages really went out.
    EXPECT_GT(device.Transcript().size(), 40u);
    // The last packet sent is the single reset byte 0x05, the same byte SendReset sends in the
    // command tests.
    EXPECT_EQ(device.Transcript().back(), std::vector<std::uint8_t>{0x05});
  }
}

// Shows the replacement is really in use: one make_unique<int> must count as exactly one
// allocation. Without this check, the zeros above would prove nothing.
TEST(Allocation, TheCounterSeesHostAllocations) {
  const long before = hostAllocations;
  auto box = std::make_unique<int>(1);
  EXPECT_EQ(hostAllocations - before, 1);
}

}  // namespace
}  // namespace nerova
