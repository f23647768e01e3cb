// Host cost of one exchange with the simulated accessory answering at once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>

#include "accessory/simulated_bus.h"
#include "devlink/device_link.h"
#include "devlink/exchange.h"
#include "devlink/locked_calls.h"
#include "platform/clock.h"
#include "platform/recording_alerts.h"

namespace nerova {
namespace {

// The first value of each settings object matches that exchange's reply length: 1 status byte
// here, 9 information bytes below.
constexpr ExchangeSettings StatusSettings{1, 100, 0, false, true};
constexpr ExchangeSettings InfoSettings{9, 100, InvalidHandleWarning | SendWarning | ReadWarning,
                                        true, true};

// Each benchmark gets its own bus, bootloader accessory and opened link. Members are declared
// clock, bus, alerts, debug, link, so each is built before the one that uses it. Failure to count
// or open aborts the process.
struct OpenAccessory {
  OpenAccessory() {
    AccessoryOptions options;
    // Turning off recording stops the accessory from keeping a record of every exchange over many
    // iterations.
    options.recordTranscript = false;
    bus.AddAccessory(MakeAccessoryState(AccessoryMode::Bootloader), options);
    std::uint32_t count = 0;
    if (UsbDeviceCount(bus, count) != UsbSuccess || UsbOpen(bus, 0, link.handle) != UsbSuccess) {
      std::abort();
    }
  }
  SystemClock clock;
  SimulatedBus bus{clock};
  RecordingAlerts alerts;
  std::ostringstream debug;
  DeviceLink link{LinkContext{bus, clock, alerts, debug, EdidUtilityProfile, nullptr}};
};

// SelectPage's exchange: two bytes out, one status byte back.
void BM_StatusExchange(benchmark::State& state) {
  OpenAccessory accessory;
  const std::uint8_t request[2] = {0x01, 0x09};
  std::uint8_t status = 1;
  for (auto _ : state) {
    const ExchangeOutcome outcome = Exchange(accessory.link, request, 2, &status, 1, StatusSettings);
    // A status byte of 0 is the only reply taken as success; anything else marks the run with an
    // error.
    if (outcome != ExchangeOutcome::Replied || status != 0) state.SkipWithError("no status");
    benchmark::DoNotOptimize(status);
  }
  // One item is one complete exchange, out and back.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusExchange);

// GetInfo's exchange: one byte out, nine back.
void BM_InformationExchange(benchmark::State& state) {
  OpenAccessory accessory;
  const std::uint8_t request[1] = {0x00};
  std::uint8_t reply[9] = {};
  for (auto _ : state) {
    const ExchangeOutcome outcome = Exchange(accessory.link, request, 1, reply, 9, InfoSettings);
    if (outcome != ExchangeOutcome::Replied) state.SkipWithError("no reply");
    benchmark::DoNotOptimize(reply);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InformationExchange);

}  // namespace
}  // namespace nerova

BENCHMARK_MAIN();
