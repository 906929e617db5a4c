// A search answer of 50 sessions read into the middleware's session records, as a search task
// takes them, against the same typed bytes read with plain buffer reads into a flat table; and
// the same for the game's own descriptions, whose eighteen fields follow each session inline.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_qv_memory.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/platform/matchmaking_info.h"
#include "online/services/qv_matchmaking.h"

namespace {

// Used both to write the answers and to size the result tables, so one pass over a table consumes
// exactly one answer.
constexpr uint32_t kSessions = 50;
constexpr uint32_t kHostBytes = 37;

// The answer's results: per session its host address, its id and the three values.
std::vector<uint8_t> Answer() {
  // The values of a session take 37 + 8 + 12 = 57 bytes; the 96 reserved leave 39 for what the
  // buffer adds around them.
  qvByteBuffer b(kSessions * 96, true);
  for (uint32_t i = 0; i < kSessions; i++) {
    uint8_t host[kHostBytes];
    // Each session gets a different address: session 49 runs from 49 to 85, so no byte wraps.
    for (uint32_t k = 0; k < kHostBytes; k++) host[k] = static_cast<uint8_t>(i + k);
    const uint64_t id = 1000 + i;
    b.writeBlob(host, kHostBytes);
    // The id goes in as an 8-byte blob and not as an integer, so a reader has to take it with
    // readBlob too.
    b.writeBlob(&id, sizeof(id));
    b.writeUInt32(i), b.writeUInt32(2 * i), b.writeUInt32(3 * i);
  }
  return std::vector<uint8_t>(b.getData(), b.getData() + b.getDataSize());
}

void BM_MatchMakingInfoReads(benchmark::State& state) {
  BenchQvInstallHooks();
  const std::vector<uint8_t> bytes = Answer();
  // Static, so the records are constructed once and each run overwrites them; the timing covers
  // reading, not building the table.
  static qvMatchMakingInfo results[kSessions];
  for (auto _ : state) {
    // A new buffer per run starts reading at the first session again. The baseline makes one in
    // the same way, so its cost is on both sides of the comparison.
    qvReference<qvByteBuffer> buffer = new qvByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    for (qvMatchMakingInfo& info : results) {
      // Each call has to leave the buffer at the start of the next session, as nothing here moves
      // the read position between records.
      if (!info.deserialize(buffer)) state.SkipWithError("a session did not read");
    }
    // Together with the clobber below, this makes the compiler treat the table as read, so it
    // cannot drop the stores being measured.
    benchmark::DoNotOptimize(results);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSessions);
}
BENCHMARK(BM_MatchMakingInfoReads);

// Holds what one session carries, with the id as raw bytes to match the blob it is read from.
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
      // The length passed in is the room in the array. It is set again for each session because
      // the static table keeps its contents between runs.
      s.hostLength = sizeof(s.host);
      uint32_t idLength = sizeof(s.id);
      // The reads follow the order of the writes in the answer, and the first failure skips the
      // rest of the session.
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

// The game's answer: each session as above, then its fields.
std::vector<uint8_t> GameAnswer() {
  // A session's values now take 153 bytes, the 57 from above and 96 for the eighteen fields, so
  // 256 leaves 103 spare.
  qvByteBuffer b(kSessions * 256, true);
  for (uint32_t i = 0; i < kSessions; i++) {
    uint8_t host[kHostBytes];
    for (uint32_t k = 0; k < kHostBytes; k++) host[k] = static_cast<uint8_t>(i + k);
    const uint64_t id = 1000 + i;
    uint8_t key[16] = {static_cast<uint8_t>(i)};
    const uint8_t extra[16] = {};
    b.writeBlob(host, kHostBytes);
    b.writeBlob(&id, sizeof(id));
    b.writeUInt32(i), b.writeUInt32(2 * i), b.writeUInt32(3 * i);
    // Shifted by the session's index, so session 3 carries 4 to 9 and neighbouring records differ.
    for (int32_t v : {1, 2, 3, 4, 5, 6}) b.writeInt32(v + static_cast<int32_t>(i));
    b.writeUInt32(21333), b.writeUInt32(8447), b.writeFloat32(0.5f), b.writeFloat32(-0.5f);
    b.writeInt32(2), b.writeInt32(1), b.writeBlob(key, 16), b.writeBlob(extra, 16);
    b.writeUInt32(i), b.writeUInt32(0), b.writeUInt32(0), b.writeInt32(2);
  }
  return std::vector<uint8_t>(b.getData(), b.getData() + b.getDataSize());
}

void BM_GameMatchMakingInfoReads(benchmark::State& state) {
  BenchQvInstallHooks();
  const std::vector<uint8_t> bytes = GameAnswer();
  // Kept between runs like the table of the plain sessions, so construction stays outside the
  // timing.
  static MatchMakingInfo results[kSessions];
  for (auto _ : state) {
    qvReference<qvByteBuffer> buffer = new qvByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    for (MatchMakingInfo& info : results) {
      if (!info.deserialize(buffer)) state.SkipWithError("a session did not read");
    }
    benchmark::DoNotOptimize(results);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSessions);
}
BENCHMARK(BM_GameMatchMakingInfoReads);

// The shared part comes first and the members after it follow the order on the wire: 6 + 2 + 2 + 2
// + 2 + 3 + 1 = 18 fields. A field added to the answer needs a place here and a read in the
// baseline, or the two runs stop doing the same work.
struct FlatGameSession {
  FlatSession base;
  int32_t ints[6];
  uint32_t country, asn;
  float position[2];
  int32_t privateSlots[2];
  uint8_t key[16], extra[16];
  uint32_t words[3];
  int32_t tier;
};

void BM_PlainGameBufferReadsBaseline(benchmark::State& state) {
  BenchQvInstallHooks();
  const std::vector<uint8_t> bytes = GameAnswer();
  static FlatGameSession flat[kSessions];
  for (auto _ : state) {
    qvReference<qvByteBuffer> buffer = new qvByteBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
    for (FlatGameSession& g : flat) {
      FlatSession& s = g.base;
      s.hostLength = sizeof(s.host);
      // These lengths are locals since the table has no place for them; only the host's length is
      // kept with its session.
      uint32_t idLength = sizeof(s.id), keyLength = sizeof(g.key), extraLength = sizeof(g.extra);
      qvByteBuffer& b = *buffer;
      bool ok = b.readBlob(s.host, s.hostLength) && b.readBlob(s.id, idLength) && b.readUInt32(s.values[0]) &&
                b.readUInt32(s.values[1]) && b.readUInt32(s.values[2]);
      // ok carries the result across the separate statements: once a read fails, no later one is
      // tried for that session, so nothing is read from a position that is already out of step.
      for (int32_t& v : g.ints) ok = ok && b.readInt32(v);
      ok = ok && b.readUInt32(g.country) && b.readUInt32(g.asn) && b.readFloat32(g.position[0]) &&
           b.readFloat32(g.position[1]) && b.readInt32(g.privateSlots[0]) && b.readInt32(g.privateSlots[1]) &&
           b.readBlob(g.key, keyLength) && b.readBlob(g.extra, extraLength) && b.readUInt32(g.words[0]) &&
           b.readUInt32(g.words[1]) && b.readUInt32(g.words[2]) && b.readInt32(g.tier);
      if (!ok) state.SkipWithError("a session did not read");
    }
    benchmark::DoNotOptimize(flat);
    benchmark::ClobberMemory();
  }
  // Counted in sessions, like the other three runs, so each reader's rate can be set directly
  // against its baseline.
  state.SetItemsProcessed(state.iterations() * kSessions);
}
BENCHMARK(BM_PlainGameBufferReadsBaseline);

}  // namespace

BENCHMARK_MAIN();
