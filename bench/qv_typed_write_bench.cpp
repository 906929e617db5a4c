// A service request's typed values: 10^6 UInt32s written into a typed byte buffer, against
// memcpy of the same five-byte records (tag, then the little-endian value) into plain memory.
// Goal: at most 4 times the memcpy run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_qv_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"

namespace {

constexpr uint32_t kValues = 1000000;
constexpr uint32_t kRecordSize = 5;

// One block for every run, as the baseline's: the runs measure the writes, not the allocator.
class qvBenchBuffer : public qvByteBuffer {
 public:
  qvBenchBuffer() : qvByteBuffer(kValues * kRecordSize, true) {}
  void rewind() { m_writePosition = m_data; }
};

void BM_TypedUInt32Writes(benchmark::State& state) {
  BenchQvInstallHooks();
  qvBenchBuffer buffer;
  for (auto _ : state) {
    buffer.rewind();
    for (uint32_t i = 0; i < kValues; i++) {
      if (!buffer.writeUInt32(i)) state.SkipWithError("write failed");
    }
    benchmark::DoNotOptimize(buffer.getData());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_TypedUInt32Writes)->Unit(benchmark::kMillisecond);

// The records made beforehand; each run copies them one memcpy a record, as the buffer takes
// one call a value.
void BM_MemcpyRecordsBaseline(benchmark::State& state) {
  std::vector<uint8_t> records(kValues * kRecordSize);
  for (uint32_t i = 0; i < kValues; i++) {
    records[i * kRecordSize] = QV_TYPE_UINT32;
    memcpy(&records[i * kRecordSize + 1], &i, 4);
  }
  std::vector<uint8_t> out(kValues * kRecordSize);
  for (auto _ : state) {
    const uint8_t* from = records.data();
    uint8_t* to = out.data();
    for (uint32_t i = 0; i < kValues; i++) {
      memcpy(to, from, kRecordSize);
      from += kRecordSize;
      to += kRecordSize;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_MemcpyRecordsBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
