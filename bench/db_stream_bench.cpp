// Image streaming against the 16.7 ms of a 60 Hz frame: the batch selection of a stream step
// over a request list of all 48000 parts (sorted by priority, then scanned twice), against a
// plain sort of the same list by the same keys; and the priority job over every material slot
// with four images each, against a plain pass that only resets the 48000 priorities.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "database/db_stream.h"
#include "database/db_stream_local.h"
#include "database/db_stream_marks.h"

namespace {

constexpr double kFrameBudgetSeconds = 0.0167;
constexpr int kFiles = 8;
constexpr uint64_t kFileSpan = 1ull << 30;

// Every part requested, spread over eight pack files, with priorities from urgent to none.
void FillRequests() {
  std::mt19937 random(7);
  std::uniform_int_distribution<uint32_t> file(1, kFiles);
  std::uniform_int_distribution<uint64_t> offset(0, kFileSpan);
  std::uniform_real_distribution<float> priority(-0.01f, 127.0f);
  memset(g_stream.loaded, 0, sizeof(g_stream.loaded));
  for (uint32_t part = 0; part < DB_STREAM_PART_COUNT; part++) {
    const uint64_t start = offset(random);
    g_stream.locations[part % DB_STREAM_IMAGE_SLOTS][part / DB_STREAM_IMAGE_SLOTS] = {start, start + 0x8000, file(random), 0};
    g_stream.priority[part] = priority(random);
    g_stream.requests[part] = static_cast<uint16_t>(part);
  }
  g_stream.requestCount = DB_STREAM_PART_COUNT;
  // Part 0 of every image resident, so that the finer parts compete.
  for (uint32_t image = 0; image < DB_STREAM_IMAGE_SLOTS; image++) DB_StreamSetPartLoaded(image, true);
  DB_StreamQuantisePriorities();
}

void ReportFrameShare(benchmark::State& state) {
  // Seconds per iteration over the budget.
  state.counters["frame_share"] = benchmark::Counter(
      kFrameBudgetSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SelectBatch(benchmark::State& state) {
  FillRequests();
  std::vector<uint16_t> shuffled(g_stream.requests, g_stream.requests + g_stream.requestCount);
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(shuffled.begin(), shuffled.end(), g_stream.requests);
    state.ResumeTiming();
    DB_StreamSelectBatch(false, 1, 0);
    benchmark::DoNotOptimize(g_stream.batchCount);
  }
  ReportFrameShare(state);
}
BENCHMARK(BM_SelectBatch)->Unit(benchmark::kMicrosecond);

void BM_SortBaseline(benchmark::State& state) {
  FillRequests();
  std::vector<uint16_t> shuffled(g_stream.requests, g_stream.requests + g_stream.requestCount);
  std::vector<uint16_t> list(shuffled.size());
  const int32_t* fixed = g_stream.fixed;
  for (auto _ : state) {
    state.PauseTiming();
    list = shuffled;
    state.ResumeTiming();
    std::sort(list.begin(), list.end(),
              [fixed](uint16_t a, uint16_t b) { return fixed[a] != fixed[b] ? fixed[a] < fixed[b] : a < b; });
    benchmark::DoNotOptimize(list.data());
  }
  ReportFrameShare(state);
}
BENCHMARK(BM_SortBaseline)->Unit(benchmark::kMicrosecond);

// Every material slot in use with four streamed images, all four parts still to stream.
void FillMaterials() {
  static uint16_t images[DB_STREAM_MATERIAL_SLOTS][8];
  StreamMarks* marks = DB_GetStreamMarks();
  memset(marks, 0, sizeof(*marks));
  for (uint32_t m = 0; m < DB_STREAM_MATERIAL_SLOTS; m++) {
    auto* info = const_cast<StreamMaterialInfo*>(DB_GetStreamMaterialInfo(m));
    for (int i = 0; i < 4; i++) images[m][i] = images[m][i + 4] = static_cast<uint16_t>((4 * m + i) % DB_STREAM_IMAGE_SLOTS);
    info->images = images[m];
    info->imageCount = 4;
    for (int level = 0; level < 4; level++) {
      info->rangeStart[level] = level < 2 ? 0 : 4;
      info->rangeCount[level] = 4;
    }
    info->priority = 1.0f / 362.0f;
    DB_StreamSetBit(marks->work, m);
  }
  for (float& diagonal : g_stream.diagonal) diagonal = 362.0f;
}

void BM_PriorityJob(benchmark::State& state) {
  DB_StreamInit();
  FillMaterials();
  DB_StreamSetFrameTime(16);
  int frame = 0;
  for (auto _ : state) {
    // A few materials drawn each frame, as the renderer reports them.
    for (uint32_t m = frame % 64; m < DB_STREAM_MATERIAL_SLOTS; m += 64) {
      DB_StreamTouchMaterial(DB_GetMaterialAtIndex(m));
    }
    DB_StreamPriorityJob(nullptr);
    benchmark::DoNotOptimize(g_stream.priority);
    frame++;
  }
  ReportFrameShare(state);
}
BENCHMARK(BM_PriorityJob)->Unit(benchmark::kMicrosecond);

void BM_ResetBaseline(benchmark::State& state) {
  for (auto _ : state) {
    std::fill(std::begin(g_stream.priority), std::end(g_stream.priority), 127.0f);
    benchmark::DoNotOptimize(g_stream.priority);
  }
  ReportFrameShare(state);
}
BENCHMARK(BM_ResetBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
