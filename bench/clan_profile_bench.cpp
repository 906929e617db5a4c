// A clan's public team profile sent and read back: 10^4 profiles serialised into a typed buffer
// and deserialised behind their team id, against memcpy of the same fields out and back (one
// call each way a profile, as the writer and the reader take one call each). Goal: at most 8
// times the memcpy run.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench_qv_memory.h"
#include "online/community/clan_data.h"
#include "online/services/foundation/qv_byte_buffer.h"

namespace {

constexpr uint32_t kProfiles = 10000;
constexpr uint32_t kBufferSize = 8192;

// One block for every round: the runs measure the writes and reads, not the allocations.
class qvBenchBuffer : public qvByteBuffer {
 public:
  qvBenchBuffer() : qvByteBuffer(kBufferSize, true) {}
  void rewind() { m_readPosition = m_writePosition = m_data; }
};

PublicTeamProfile MakeProfile(uint32_t i) {
  PublicTeamProfile p;
  snprintf(p.name, sizeof(p.name), "Clan number %u of the benchmark", i);
  p.valueA = i;
  snprintf(p.shortText, sizeof(p.shortText), "abc");
  p.valueB = -static_cast<int32_t>(i);
  snprintf(p.tag, sizeof(p.tag), "T%u", i % 1000);
  for (uint32_t b = 0; b < CLAN_EMBLEM_SIZE; b++) p.emblem[b] = static_cast<uint8_t>(b + i);
  p.background = i % 40;
  p.valueD = 0.5f;
  for (int k = 0; k < 4; k++) p.valuesG[k] = i + k, p.valuesK[k] = i * k;
  p.valueJ = i;
  snprintf(p.motto, sizeof(p.motto), "motto %u", i);
  return p;
}

void BM_ClanProfileSendAndRead(benchmark::State& state) {
  BenchQvInstallHooks();
  std::vector<PublicTeamProfile> sent;
  for (uint32_t i = 0; i < kProfiles; i++) sent.push_back(MakeProfile(i));
  std::vector<PublicTeamProfile> read(kProfiles);
  qvReference<qvBenchBuffer> bench = new qvBenchBuffer();
  qvReference<qvByteBuffer> buffer(bench.get());
  for (auto _ : state) {
    for (uint32_t i = 0; i < kProfiles; i++) {
      bench->rewind();
      if (!buffer->writeUInt64(i + 1) || !sent[i].serialize(*buffer) || !read[i].deserialize(buffer))
        state.SkipWithError("profile did not round-trip");
    }
    benchmark::DoNotOptimize(read.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kProfiles);
}
BENCHMARK(BM_ClanProfileSendAndRead)->Unit(benchmark::kMillisecond);

void BM_MemcpyProfilesBaseline(benchmark::State& state) {
  std::vector<PublicTeamProfile> sent;
  for (uint32_t i = 0; i < kProfiles; i++) sent.push_back(MakeProfile(i));
  std::vector<PublicTeamProfile> read(kProfiles);
  std::vector<uint8_t> wire(kBufferSize);
  // The fields from the name to the motto, as one run of bytes.
  const uint8_t* base = reinterpret_cast<const uint8_t*>(&sent[0]);
  const size_t from = static_cast<size_t>(reinterpret_cast<const uint8_t*>(sent[0].name) - base);
  const size_t size = static_cast<size_t>(reinterpret_cast<const uint8_t*>(sent[0].motto) - base) +
                      CLAN_PROFILE_MOTTO_SIZE - from;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kProfiles; i++) {
      uint64_t id = i + 1;
      memcpy(wire.data(), &id, sizeof(id));
      memcpy(wire.data() + sizeof(id), reinterpret_cast<const uint8_t*>(&sent[i]) + from, size);
      memcpy(reinterpret_cast<uint8_t*>(&read[i].teamId), wire.data(), sizeof(id));
      memcpy(reinterpret_cast<uint8_t*>(&read[i]) + from, wire.data() + sizeof(id), size);
    }
    benchmark::DoNotOptimize(read.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kProfiles);
}
BENCHMARK(BM_MemcpyProfilesBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
