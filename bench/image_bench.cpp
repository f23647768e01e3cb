// ParseHexImage throughput on the bundled image text and on a full 116-page image.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "fwupdate/image/carried_images.h"
#include "fwupdate/image/parse_hex_image.h"
#include "fwupdate/image/restore_image_text.h"
#include "tests/fwupdate/image/hex_records.h"

namespace nerova {
namespace {

// Each data record carries 16 bytes except the last, which is shortened to stop at the signature.
constexpr unsigned RecordBytes = 16;

std::vector<char> RestoredBundledText() {
  // The buffer is sized from the carried image's length before the text is restored into it.
  std::vector<char> text(CurrentCarriedImage.length);
  RestoreImageText(CurrentCarriedImage.text, text);
  return text;
}

// Pages 9 to 124 filled in 16-byte records, but for the validation signature's two
// bytes at the end of page 124, which carry the identity just before them.
std::vector<char> FullImageText() {
  std::string text;
  std::vector<std::uint8_t> bytes(RecordBytes);
  // Here end is 63998 and the first address is 4608. The last record starts at 63984 and holds 14
  // bytes, so the final two bytes of page 124 are left unwritten.
  const unsigned end = 125 * 512 - 2;
  for (unsigned address = 9 * 512; address < end; address += RecordBytes) {
    const unsigned count = std::min(RecordBytes, end - address);
    bytes.resize(count);
    // Each byte is the low 8 bits of its own address, which makes every record's content distinct.
    for (unsigned k = 0; k < count; ++k) bytes[k] = static_cast<std::uint8_t>(address + k);
    text += testing::DataRecord(address, bytes) + "\n";
  }
  text += testing::EndRecord + "\n";
  return {text.begin(), text.end()};
}

void ParseText(benchmark::State& state, const std::vector<char>& text) {
  auto image = std::make_unique<FirmwareImage>();
  // Records are counted by their ':' start marks once, outside the timed loop.
  const auto records = std::count(text.begin(), text.end(), ':');
  for (auto _ : state) {
    // The same image is parsed into on every iteration, so only parsing is timed, not allocation.
    const bool parsed = ParseHexImage(text, *image);
    benchmark::DoNotOptimize(parsed);
    benchmark::ClobberMemory();
    if (!parsed) state.SkipWithError("the text did not parse");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["records"] = benchmark::Counter(static_cast<double>(records));
  state.counters["records/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * records), benchmark::Counter::kIsRate);
}

void BM_ParseHexImage_Bundled(benchmark::State& state) {
  ParseText(state, RestoredBundledText());
}
BENCHMARK(BM_ParseHexImage_Bundled);

void BM_ParseHexImage_Full116Pages(benchmark::State& state) {
  ParseText(state, FullImageText());
}
BENCHMARK(BM_ParseHexImage_Full116Pages);

void BM_RestoreImageText_Bundled(benchmark::State& state) {
  // The output buffer is allocated once, so each iteration times only the restoration.
  std::vector<char> text(CurrentCarriedImage.length);
  for (auto _ : state) {
    RestoreImageText(CurrentCarriedImage.text, text);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RestoreImageText_Bundled);

}  // namespace
}  // namespace nerova

BENCHMARK_MAIN();
