// nerova-sim's state file loader on any file, and the accessory it starts: a file
// that loads is exactly the bytes its state saves as, and the accessory made from
// it tells its identity and answers the bootloader's information request.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "accessory/simulated_accessory.h"
#include "platform/fake_clock.h"
#include "sim/state_file.h"

namespace {

// The input as a file, without touching the disk.
class InputFile {
 public:
  InputFile() : fd_(::memfd_create("state", 0)) {
    if (fd_ < 0) std::abort();
  }
  std::string Hold(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(fd_, 0) != 0) std::abort();
    if (size > 0 && ::pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    return "/proc/self/fd/" + std::to_string(fd_);
  }

 private:
  int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nerova;
  static InputFile file;
  std::string reason;
  const auto state = LoadStateFile(file.Hold(data, size), reason);
  if (!state) {
    if (reason.empty()) std::abort();
    return 0;
  }
  if (SerializeAccessoryState(*state) != std::vector<std::uint8_t>(data, data + size)) std::abort();

  FakeClock clock;
  AccessoryOptions options;
  options.recordTranscript = false;
  SimulatedAccessory accessory(clock, *state, options);
  if (!accessory.OnBus() || accessory.Serial().empty() || accessory.Product().empty()) {
    std::abort();
  }
  if (!accessory.HostOpened()) std::abort();
  const std::uint8_t getInfo = 0x00;
  accessory.HostWrote({&getInfo, 1});
  std::vector<std::uint8_t> reply;
  accessory.TakeReadyBytes(reply);
  accessory.HostClosed();
  return 0;
}
