// A host migration's state reassembled on the new host: every "mdata" chunk of the whole
// 0x1A7000-byte buffer (1200 bytes each, checksum checked, "mack" answered) handed to the
// client's migration messages, against memcpy of the same chunks into a buffer of that size,
// in the same run. Compare the bytes per second of the two lines.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "client/cl_local.h"
#include "client/cl_migration.h"
#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_signature.h"

namespace {

// Serialises a full migration buffer into checksummed chunk messages once, then times the client's
// handler taking them in order and, beside it, plain copies of the same data. Both runs draw on
// one static chunk list, built before either timed loop starts. The message run also needs the
// client state and destination buffer that the one-time setup prepares; the copy run needs
// neither. The count rounds up: 1732608 / 1200 is 1443.84, so there are 1444 chunks.
constexpr int kChunks = static_cast<int>((NET_MIGRATION_BUFFER_SIZE + CL_MIGRATION_CHUNK_SIZE - 1) / CL_MIGRATION_CHUNK_SIZE);

struct Chunk {
  std::vector<uint8_t> body;  // chunk, size, data, checksum
  std::vector<uint8_t> data;
};

// Drops the replies, so sending them adds no network work to the timing.
void NoSend(const NetAdr&, const uint8_t*, int) {}

const std::vector<Chunk>& Chunks() {
  static const std::vector<Chunk> chunks = [] {
    std::vector<Chunk> out(kChunks);
    uint32_t seed = 12345;
    for (int i = 0; i < kChunks; i++) {
      // The last chunk is short: 1732608 - 1443 * 1200 leaves 1008 bytes.
      const int64_t left = static_cast<int64_t>(NET_MIGRATION_BUFFER_SIZE) - static_cast<int64_t>(i) * CL_MIGRATION_CHUNK_SIZE;
      const int size = static_cast<int>(left < CL_MIGRATION_CHUNK_SIZE ? left : CL_MIGRATION_CHUNK_SIZE);
      Chunk& c = out[static_cast<size_t>(i)];
      c.data.resize(static_cast<size_t>(size));
      for (uint8_t& b : c.data) b = static_cast<uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
      // Eight bytes beyond the data: two for the index, two for the size and four for the
      // checksum.
      c.body.resize(static_cast<size_t>(size) + 8);
      NetMsg msg{};
      MSG_Init(&msg, c.body.data(), static_cast<int>(c.body.size()));
      MSG_WriteShort(&msg, i);
      MSG_WriteShort(&msg, size);
      MSG_WriteData(&msg, c.data.data(), size);
      // The inner adler32 call with a null buffer returns zlib's starting value, from which the
      // checksum of the data is run.
      MSG_WriteLong(&msg, static_cast<int32_t>(adler32(adler32(0, nullptr, 0), c.data.data(), static_cast<uInt>(size))));
    }
    return out;
  }();
  return chunks;
}

void Setup() {
  // The library may enter a benchmark function several times while it settles on an iteration
  // count; the static initialiser keeps this to one run.
  static const bool ready = [] {
    Sys_InitMainThread();
    CL_SetMigrationSendHookForTest(NoSend);
    g_clLocal[0].connectionState = CA_ACTIVE;
    g_clLocal[0].migrationMode = 1;
    NET_AllocMigrationBuffer();
    return true;
  }();
  (void)ready;
}

void BM_MigrationChunks(benchmark::State& state) {
  Setup();
  const std::vector<Chunk>& chunks = Chunks();
  NetAdr from{};
  for (auto _ : state) {
    for (const Chunk& c : chunks) {
      NetMsg msg{};
      MSG_InitReadOnly(&msg, c.body.data(), static_cast<int>(c.body.size()));
      MSG_BeginReading(&msg);
      CL_DispatchMigrationMessage(0, "mdata", from, &msg);
    }
    benchmark::DoNotOptimize(NET_GetMigrationBuffer()[NET_MIGRATION_BUFFER_SIZE - 1]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * NET_MIGRATION_BUFFER_SIZE);
}
BENCHMARK(BM_MigrationChunks)->Unit(benchmark::kMillisecond);

void BM_MemcpyChunks(benchmark::State& state) {
  const std::vector<Chunk>& chunks = Chunks();
  std::vector<uint8_t> buffer(NET_MIGRATION_BUFFER_SIZE);
  for (auto _ : state) {
    size_t at = 0;
    for (const Chunk& c : chunks) {
      memcpy(buffer.data() + at, c.data.data(), c.data.size());
      // The chunk sizes add up to the buffer size, so the last copy ends exactly at its end.
      at += c.data.size();
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * NET_MIGRATION_BUFFER_SIZE);
}
BENCHMARK(BM_MemcpyChunks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
