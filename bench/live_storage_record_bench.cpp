// The two online records of a player's data: packing both (CRC-32 word and level-1 deflate)
// against zlib's compress2 of the same bytes at the same level, and reading both back into an
// image against uncompress of the same streams. Goal: at most 1.1x the baseline.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"

namespace {

constexpr int kSections[] = {PLAYERDATA_SECTION_COMMON, PLAYERDATA_SECTION_RANKED};

// A played profile: counters spread over the data, long runs of zero between them.
std::vector<uint8_t> PlayedImage() {
  std::vector<uint8_t> image(LIVE_STORAGE_STATS_SIZE, 0);
  uint32_t seed = 0x2545F491;
  for (size_t i = 4; i < PLAYERDATA_SECTIONS_END; i++) {
    seed = seed * 1664525u + 1013904223u;
    if ((seed >> 24) < 48) image[i] = static_cast<uint8_t>(seed >> 8);
  }
  return image;
}

void BM_PackRecords(benchmark::State& state) {
  const std::vector<uint8_t> image = PlayedImage();
  std::vector<uint8_t> out(LIVESTORAGE_RECORD_MAX);
  for (auto _ : state) {
    for (const int section : kSections) {
      benchmark::DoNotOptimize(LiveStorage_PackStatsRecord(image.data(), section, out.data(), LIVESTORAGE_RECORD_MAX));
    }
  }
}

void BM_PackRecordsBaseline(benchmark::State& state) {
  const std::vector<uint8_t> image = PlayedImage();
  std::vector<uint8_t> out(LIVESTORAGE_RECORD_MAX);
  for (auto _ : state) {
    for (const int section : kSections) {
      uLongf length = out.size();
      const uint8_t* data = image.data() + LiveStorage_GetSectionOffset(section) + 4;
      benchmark::DoNotOptimize(compress2(out.data(), &length, data, LiveStorage_GetSectionDDLSize(section), 1));
    }
  }
}

struct Packed {
  std::vector<uint8_t> records[2];
};

Packed PackBoth() {
  const std::vector<uint8_t> image = PlayedImage();
  Packed packed;
  for (int i = 0; i < 2; i++) {
    packed.records[i].resize(LIVESTORAGE_RECORD_MAX);
    packed.records[i].resize(
        LiveStorage_PackStatsRecord(image.data(), kSections[i], packed.records[i].data(), LIVESTORAGE_RECORD_MAX));
  }
  return packed;
}

void BM_ReadRecords(benchmark::State& state) {
  const Packed packed = PackBoth();
  std::vector<uint8_t> image(LIVE_STORAGE_STATS_SIZE);
  for (auto _ : state) {
    for (int i = 0; i < 2; i++) {
      benchmark::DoNotOptimize(LiveStorage_ReadStatsRecord(kSections[i], packed.records[i].data(),
                                                           static_cast<uint32_t>(packed.records[i].size()),
                                                           image.data(), nullptr));
    }
  }
}

void BM_ReadRecordsBaseline(benchmark::State& state) {
  const Packed packed = PackBoth();
  std::vector<uint8_t> image(LIVE_STORAGE_STATS_SIZE);
  for (auto _ : state) {
    for (int i = 0; i < 2; i++) {
      uLongf length = LiveStorage_GetSectionDDLSize(kSections[i]);
      benchmark::DoNotOptimize(uncompress(image.data() + LiveStorage_GetSectionOffset(kSections[i]) + 4, &length,
                                          packed.records[i].data() + 4, packed.records[i].size() - 4));
    }
  }
}

BENCHMARK(BM_PackRecords);
BENCHMARK(BM_PackRecordsBaseline);
BENCHMARK(BM_ReadRecords);
BENCHMARK(BM_ReadRecordsBaseline);

}  // namespace

BENCHMARK_MAIN();
