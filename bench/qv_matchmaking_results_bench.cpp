// A search answer of 50 sessions read into the middleware's session records, as a search task
// takes them, against the same typed bytes read with plain buffer reads into a flat table.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_qv_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/qv_matchmaking.h"

namespace {

constexpr uint32_t kSessions = 50;
constexpr uint32_t kHostBytes = 37;

// The answer's results: per session its host address, its id and the three values.
std::vector<uint8_t> Answer() {
  qvByteBuffer b(kSessions * 96, true);
  for (uint32_t i = 0; i < kSessions; i++) {
    uint8_t host[kHostBytes];
    for (uint32_t k = 0; k < kHostBytes; k++) host[k] = static_cast<uint8_t>(i + k);
    const uint64_t id = 1000 + i;
    b.writeBlob(host, kHostBytes);
    b.writeBlob(&id, sizeof(id));
    b.writeUInt32(i), b.writeUInt32(2 * i), b.writeUInt32(3 * i);
  }
  return std::vector<uint8_t>(b.getData(), b.getData() + b.getDataSize());
}

void BM_MatchMakingInfoReads(benchmark::State& state) {
  BenchQvInstallHooks();
  const std::vector<uint8_t> bytes = Answer();
  static qvMatchMakingInfo results[kSessions];
  for (auto _ : state) {
    qvReference<qvByteBuffer> buffer = new qvByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    for (qvMatchMakingInfo& info : results) {
      if (!info.deserialize(buffer)) state.SkipWithError("a session did not read");
    }
    benchmark::DoNotOptimize(results);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSessions);
}
BENCHMARK(BM_MatchMakingInfoReads);

struct FlatSession {
  uint8_t host[QV_HOST_ADDRESS_SIZE];
  uint32_t hostLength;
  uint8_t id[8];
  uint32_t values[3];
};

void BM_PlainBufferReadsBaseline(benchmark::State& state) {
  BenchQvInstallHooks();
  const std::vector<uint8_t> bytes = Answer();
  static FlatSession flat[kSessions];
  for (auto _ : state) {
    qvReference<qvByteBuffer> buffer = new qvByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    for (FlatSession& s : flat) {
      s.hostLength = sizeof(s.host);
      uint32_t idLength = sizeof(s.id);
      if (!buffer->readBlob(s.host, s.hostLength) || !buffer->readBlob(s.id, idLength) ||
          !buffer->readUInt32(s.values[0]) || !buffer->readUInt32(s.values[1]) || !buffer->readUInt32(s.values[2]))
        state.SkipWithError("a session did not read");
    }
    benchmark::DoNotOptimize(flat);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSessions);
}
BENCHMARK(BM_PlainBufferReadsBaseline);

}  // namespace

BENCHMARK_MAIN();
