// Host cost of the bootloader commands and of a whole update against the simulated
// accessory answering at once (no reply latency). The fake clock makes the update's
// 2000 ms wait free, so what is measured is the host's work plus the simulation's.

#include <benchmark/benchmark.h>

#include <memory>
#include <ostream>
#include <vector>

#include "accessory/simulated_bus.h"
#include "build_settings.h"
#include "devlink/locked_calls.h"
#include "fwupdate/bootloader_commands.h"
#include "fwupdate/current/current_edition.h"
#include "fwupdate/update_sequence.h"
#include "platform/fake_clock.h"
#include "platform/recording_alerts.h"
#include "tests/fwupdate/update_fixture.h"

namespace nerova {
namespace {

class NoStatus final : public StatusDisplay {
 public:
  void ShowStatus(int, std::string_view, std::size_t) override {}
};

void BM_WritePage(benchmark::State& state) {
  FakeClock clock(0, 1);
  SimulatedBus bus(clock);
  SimulatedAccessory& device =
      bus.AddAccessory(MakeAccessoryState(AccessoryMode::Bootloader, 0x84, 0xFFFF));
  RecordingAlerts alerts;
  std::ostream debug(nullptr);
  DeviceLink link({bus, clock, alerts, debug, UpdaterProfile});
  std::uint32_t count = 0;
  UsbDeviceCount(bus, count);
  UsbOpen(bus, 0, link.handle);
  SetFlashKeys(link, settings::FlashKey1, settings::FlashKey2);
  auto image = std::make_unique<FirmwareImage>();
  for (std::size_t i = 0; i < FlashImageSize; ++i) image->Data[i] = static_cast<std::uint8_t>(i);

  for (auto _ : state) {
    DeviceCrc crc;
    if (!WritePage(link, 9, image->Data, crc) || !crc.received) {
      state.SkipWithError("WritePage failed");
      break;
    }
    device.ClearTranscript();
  }
  state.counters["per_page"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WritePage);

// Pages 9 to 124 all used, device code 0x84: the largest image a device takes.
constexpr unsigned FullImagePages = 116;

void BM_WholeUpdate116Pages(benchmark::State& state) {
  TestImage::Layout layout;
  for (unsigned page = 9; page < 124; ++page) layout.pages.push_back(static_cast<std::uint8_t>(page));
  const TestImage image(layout);
  const Edition edition = WithImage(CurrentEdition, image.Carried());
  RecordingAlerts alerts;
  std::ostream debug(nullptr);
  NoStatus status;

  for (auto _ : state) {
    state.PauseTiming();
    FakeClock clock(0, 1);
    auto bus = std::make_unique<SimulatedBus>(clock);
    SimulatedAccessory& device =
        bus->AddAccessory(MakeAccessoryState(AccessoryMode::Bootloader, 0x84, 0xFFFF));
    state.ResumeTiming();

    RunUpdate({*bus, clock, alerts, debug, status, edition});

    state.PauseTiming();
    // 4 requests per page, plus information, keys, the signature page's selection and
    // erase, signature, information, keys cleared and reset.
    if (UpdateOk != 1 || device.Transcript().size() != FullImagePages * 4 + 8) {
      state.SkipWithError("the update did not complete");
      break;
    }
    bus.reset();
    state.ResumeTiming();
  }
  state.counters["per_page"] =
      benchmark::Counter(static_cast<double>(state.iterations() * FullImagePages),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WholeUpdate116Pages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nerova

BENCHMARK_MAIN();
