// Host cost of the EDID engine: the text form both ways, a text file, and a whole
// read and write against the simulated accessory on a fake clock (no waiting).
#include <benchmark/benchmark.h>

#include <sstream>
#include <vector>

#include "accessory/simulated_bus.h"
#include "edid/edid_file.h"
#include "edid/edid_text.h"
#include "edid/edid_transfer.h"
#include "platform/fake_clock.h"
#include "platform/recording_alerts.h"

namespace nerova {
namespace {

EdidBlock Pattern() {
  EdidBlock block{};
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 13);
  return block;
}

void BM_EdidText(benchmark::State& state) {
  const EdidBlock block = Pattern();
  for (auto _ : state) benchmark::DoNotOptimize(EdidText(block));
}
BENCHMARK(BM_EdidText);

void BM_ParseEdidText(benchmark::State& state) {
  const std::string text = EdidText(Pattern());
  EdidBlock block{};
  for (auto _ : state) benchmark::DoNotOptimize(ParseEdidText(text, block));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseEdidText);

void BM_InterpretTextFile(benchmark::State& state) {
  std::string file;
  const std::string text = EdidText(Pattern());
  for (char c : text) file += c == '\n' ? std::string(" \r\n") : std::string(1, c);
  const std::vector<std::uint8_t> bytes(file.begin(), file.end());
  for (auto _ : state) benchmark::DoNotOptimize(InterpretEdidFile(bytes));
}
BENCHMARK(BM_InterpretTextFile);

// One transfer over the simulated bus: 17 exchanges for a read, 32 for a write.
void BM_Transfer(benchmark::State& state) {
  const bool write = state.range(0) == 1;
  SerialTagNumber = 2011;
  FakeClock clock(0, 1);
  SimulatedBus bus(clock);
  SimulatedAccessory& accessory = bus.AddAccessory();
  RecordingAlerts alerts;
  std::ostringstream debug;
  DeviceLink link(LinkContext{bus, clock, alerts, debug, EdidUtilityProfile});
  EdidBlock block = Pattern();
  const EdidProgress progress = [](int, int) {};
  for (auto _ : state) {
    const EdidTransferOutcome outcome =
        write ? WriteEdid(link, 0xB2, block, progress) : ReadEdid(link, 0xB2, block, progress);
    benchmark::DoNotOptimize(outcome);
    accessory.ClearTranscript();
  }
  state.SetLabel(write ? "write" : "read");
}
BENCHMARK(BM_Transfer)->Arg(0)->Arg(1);

}  // namespace
}  // namespace nerova

BENCHMARK_MAIN();
