// Host cost of the EDID decoder: every EDID of the corpus decoded, and decoded then rendered as
// JSON and as the text report.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "edid/edid_decode.h"
#include "edid/edid_decode_json.h"

namespace nerova {
namespace {

std::vector<std::vector<std::uint8_t>> Corpus() {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(NEROVA_EDID_CORPUS))
    if (entry.path().extension() == ".bin") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::vector<std::uint8_t>> edids;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    edids.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return edids;
}

// One iteration decodes the whole corpus; items are EDIDs.
template <typename Render>
void DecodeCorpus(benchmark::State& state, Render render) {
  const auto edids = Corpus();
  for (auto _ : state)
    for (const auto& edid : edids) benchmark::DoNotOptimize(render(DecodeEdid(edid)));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(edids.size()));
}

void BM_DecodeCorpus(benchmark::State& state) {
  DecodeCorpus(state, [](DecodedEdid edid) { return edid; });
}
BENCHMARK(BM_DecodeCorpus);

void BM_DecodeCorpusToJson(benchmark::State& state) {
  DecodeCorpus(state, [](const DecodedEdid& edid) { return EdidDecodeJson(edid).dump(); });
}
BENCHMARK(BM_DecodeCorpusToJson);

void BM_DecodeCorpusToReport(benchmark::State& state) {
  DecodeCorpus(state, [](const DecodedEdid& edid) { return EdidDecodeReport(edid); });
}
BENCHMARK(BM_DecodeCorpusToReport);

}  // namespace
}  // namespace nerova

BENCHMARK_MAIN();
