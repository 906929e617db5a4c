// The client's parse of server messages, beside zlib in the same run: 1000 recorded snapshot
// messages of 300 entities (a baseline, then deltas in which a quarter of the entities move)
// parsed from their Huffman-coded bodies, against zlib `uncompress` of the same decoded bytes;
// and the configstring rebuild of a game state against memcpy of its text.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "client/cl_parse.h"
#include "core/config/dvar.h"
#include "game/g_snapshot_parts.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/msg_delta.h"
#include "net/net_const_strings.h"

namespace {

// Times two client parsers, each beside a zlib or memcpy run over matching data. A recording of
// snapshot messages is written with the message writers, then kept both Huffman coded and
// deflated, so the two decoders yield the same bytes. A second block holds a configstring list in
// the layout its parser reads. Both are built on first use from fixed seeds, outside the timed
// loops, and shared by the runs that compare them. The snapshot messages depend on one another and
// must be parsed from the first one onwards.
constexpr int kMessages = 1000;
constexpr int kEntities = 300;
constexpr int kConfigstrings = 2000;

struct Recording {
  std::vector<std::vector<uint8_t>> huffman;  // bodies as they arrive
  std::vector<std::vector<uint8_t>> zlib;     // the same decoded bytes, deflated
  // Sizes before compression; their sum is the byte count both snapshot runs report, which keeps
  // their rates comparable.
  std::vector<int> decodedSize;
  size_t decodedBytes = 0;
};

// Writes one message in the order the parser reads it. A baseline writes each entity against a
// zeroed one and ignores `from`; otherwise entity i is written as its change from `from[i]`, so
// both arrays must hold the same entity numbers at the same positions.
void WriteSnapshot(NetMsg* msg, int serverTime, bool baseline, const EntityState* from, const EntityState* to,
                   const PlayerState& ps) {
  SnapshotWriteContext ctx{};
  MSG_WriteBits(msg, SVOP_SNAPSHOT, 3);
  MSG_WriteLong(msg, serverTime);
  MSG_WriteByte(msg, baseline ? 0 : 1);
  MSG_WriteByte(msg, baseline ? CL_SNAPFLAG_BASELINE : 0);
  MSG_WriteBit0(msg);
  MSG_WriteDeltaPlayerstate(&ctx, msg, serverTime, nullptr, &ps);
  ClientScoreBlock scores{};
  MSG_WriteClientScores(msg, nullptr, &scores);
  MSG_WriteDeltaClientOmnvars(msg, serverTime, nullptr, nullptr);
  MSG_ClearLastEntityNum(msg);
  for (int i = 0; i < kEntities; i++) {
    if (baseline) {
      // The blank entity carries the target's own number, so only the other fields can differ
      // between the two.
      EntityState zero{};
      zero.number = to[i].number;
      zero.otherEntityNum = MSG_ENTITY_NONE;
      MSG_WriteDeltaEntityEntry(&ctx, msg, 0, 0, serverTime, &zero, &to[i], true);
    } else {
      MSG_WriteDeltaEntityEntry(&ctx, msg, 0, 0, serverTime, &from[i], &to[i], false);
    }
  }
  // The reserved number MSG_ENTITY_NONE closes the entity list, which has no count in front of it.
  MSG_WriteEntityIndex(msg, MSG_ENTITY_NONE, MSG_ENTITY_NUM_BITS);
  MSG_ClearLastEntityNum(msg);
  // This byte exists only in a baseline; writing it in a delta as well would shift everything
  // after it.
  if (baseline) MSG_WriteByte(msg, 0);
  MSG_WriteBit0(msg);  // clients
  MSG_WriteBit0(msg);  // agents
  MSG_WriteBit0(msg);  // glass
  MSG_WriteNoScriptablePartNetState(msg);
  MSG_WriteBits(msg, SVOP_EOF, 3);
}

const Recording& Record() {
  static Recording r;
  // A filled list marks the recording as done, so later callers get the same data without building
  // it again.
  if (!r.huffman.empty()) return r;
  std::mt19937 rng(49);
  std::vector<EntityState> prev(kEntities), next(kEntities);
  for (int i = 0; i < kEntities; i++) {
    EntityState& e = next[i];
    e = EntityState{};
    // Numbers rise in steps of three from 20 to 917, so they are unique and in ascending order,
    // with gaps between them.
    e.number = static_cast<uint16_t>(20 + i * 3);
    e.eType = static_cast<uint8_t>(i % 4 == 0 ? 3 : 0);
    e.otherEntityNum = MSG_ENTITY_NONE;
    e.refEntityNum = MSG_ENTITY_WORLD;
    e.pos.trType = 1;
    for (int k = 0; k < 3; k++) e.pos.trBase[k] = static_cast<float>(static_cast<int>(rng() % 8000) - 4000);
  }
  PlayerState ps;
  memcpy(static_cast<void*>(&ps), MSG_DefaultPlayerState(), sizeof(ps));
  std::vector<uint8_t> buffer(1 << 17), packed(1 << 18);
  for (int m = 0; m < kMessages; m++) {
    // Taken before the moves, so each message is a delta from the state that the one before it
    // left behind.
    prev = next;
    if (m) {
      for (int i = 0; i < kEntities / 4; i++) {
        // Draws 75 entities with repeats allowed, so fewer than 75 different ones may move; each
        // step is from -32 to 31 on one axis.
        EntityState& e = next[rng() % kEntities];
        e.pos.trBase[rng() % 3] += static_cast<float>(static_cast<int>(rng() % 64) - 32);
      }
    }
    ps.commandTime = 1000 + 50 * m;
    NetMsg msg;
    MSG_Init(&msg, buffer.data(), static_cast<int>(buffer.size()));
    WriteSnapshot(&msg, 1000 + 50 * m, m == 0, prev.data(), next.data(), ps);
    const int n = Huff_Compress(msg.data, msg.cursize, packed.data(), static_cast<int>(packed.size()));
    r.huffman.emplace_back(packed.begin(), packed.begin() + n);
    // On entry z is the room available, and compress2 replaces it with the size written; the
    // resize below then cuts the unused tail.
    uLongf z = compressBound(static_cast<uLong>(msg.cursize));
    std::vector<uint8_t> deflated(z);
    compress2(deflated.data(), &z, msg.data, static_cast<uLong>(msg.cursize), 9);
    deflated.resize(z);
    r.zlib.push_back(std::move(deflated));
    r.decodedSize.push_back(msg.cursize);
    r.decodedBytes += static_cast<size_t>(msg.cursize);
  }
  return r;
}

// Puts the client back to where the first recorded message can be parsed. Without it a new pass
// would meet the baseline with the previous pass's last snapshot still in place.
void ResetClient() {
  memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
  CL_ClearState(0);
  g_clLocal[0].connectionState = CA_PRIMED;
}

void BM_ParseSnapshotMessages(benchmark::State& state) {
  // The comma expression makes the dvar setup run once, however often the library enters this
  // function.
  static const bool s_dvars = (Dvar_Init(), true);
  (void)s_dvars;
  const Recording& r = Record();
  for (auto _ : state) {
    state.PauseTiming();
    ResetClient();
    state.ResumeTiming();
    for (int m = 0; m < kMessages; m++) {
      // Sequence numbers run from 1 to 1000 without a gap, in step with the recording's chain of
      // deltas.
      g_clConn[0].serverMessageSequence = m + 1;
      NetMsg msg;
      MSG_InitReadOnly(&msg, r.huffman[m].data(), static_cast<int>(r.huffman[m].size()));
      MSG_BeginReading(&msg);
      CL_ParseServerMessage(0, &msg, false);
      if (msg.overflowed) state.SkipWithError("a recorded message did not parse");
    }
    benchmark::DoNotOptimize(g_clSnap[0].snap.messageNum);
  }
  // Checks the last snapshot of the final pass: an entity lost anywhere along the chain would
  // leave fewer than 300 here.
  if (g_clSnap[0].snap.numEntities != kEntities) state.SkipWithError("entities lost");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.decodedBytes));
}
BENCHMARK(BM_ParseSnapshotMessages)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressSameBytes(benchmark::State& state) {
  const Recording& r = Record();
  std::vector<uint8_t> out(1 << 17);
  for (auto _ : state) {
    for (int m = 0; m < kMessages; m++) {
      // Reset for each message, because uncompress overwrites it with the decoded size and the
      // next message may be larger.
      uLongf length = static_cast<uLongf>(out.size());
      uncompress(out.data(), &length, r.zlib[m].data(), static_cast<uLong>(r.zlib[m].size()));
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.decodedBytes));
}
BENCHMARK(BM_ZlibUncompressSameBytes)->Unit(benchmark::kMillisecond);

// A game state's configstrings: up to 2000 texts of 8 to 120 characters at the indices
// that are not constant strings.
struct ConfigstringBlock {
  std::vector<uint8_t> bytes;
  // Counts characters and terminators, but not the index bits, so the rate reflects text rather
  // than encoding.
  size_t textBytes = 0;
};

const ConfigstringBlock& Block() {
  static ConfigstringBlock b;
  if (!b.bytes.empty()) return b;
  std::mt19937 rng(7);
  // Large enough for the worst case: 2000 texts of 121 bytes with their terminators take 242000 of
  // the 262144 bytes.
  b.bytes.resize(1 << 18);
  NetMsg msg;
  MSG_Init(&msg, b.bytes.data(), static_cast<int>(b.bytes.size()));
  // Indices outside the constant-string ranges, which the parser refuses.
  NetConstStrings_Reset();
  std::vector<int> free;
  for (int i = 0; i < CL_MAX_CONFIGSTRINGS && static_cast<int>(free.size()) < kConfigstrings; i++) {
    if (!NetConstStrings_IsConfigstringConst(i)) free.push_back(i);
  }
  MSG_WriteShort(&msg, static_cast<int>(free.size()));
  int index = -1;
  for (int next : free) {
    const int previous = index;
    index = next;
    // An index that follows directly on the last costs one bit; any other costs a zero bit and 13
    // bits of index. Starting from -1 lets index 0 use the short form, while going from 5 to 9
    // writes 0 and then 9.
    if (index == previous + 1) {
      MSG_WriteBit1(&msg);
    } else {
      MSG_WriteBit0(&msg);
      MSG_WriteBits(&msg, static_cast<uint32_t>(index), 13);
    }
    // The remainder is at most 112, which gives lengths from 8 to 120.
    std::string text(8 + rng() % 113, 'a');
    for (char& c : text) c = static_cast<char>('a' + rng() % 26);
    MSG_WriteString(&msg, text.c_str());
    b.textBytes += text.size() + 1;
  }
  b.bytes.resize(static_cast<size_t>(msg.cursize));
  return b;
}

void BM_ConfigstringRebuild(benchmark::State& state) {
  const ConfigstringBlock& b = Block();
  for (auto _ : state) {
    NetMsg msg;
    MSG_InitReadOnly(&msg, b.bytes.data(), static_cast<int>(b.bytes.size()));
    MSG_BeginReading(&msg);
    CL_ParseConfigStrings_Internal(0, &msg);
    benchmark::DoNotOptimize(g_clConfigstrings[0].dataCount);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.textBytes));
}
BENCHMARK(BM_ConfigstringRebuild);

void BM_ConfigstringMemcpy(benchmark::State& state) {
  const ConfigstringBlock& b = Block();
  static std::vector<char> dest(CL_MAX_GAMESTATE_CHARS);
  for (auto _ : state) {
    // Copies as many bytes as there is text, taken from the start of the encoded block, so index
    // bits are among them.
    memcpy(dest.data(), b.bytes.data(), b.textBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.textBytes));
}
BENCHMARK(BM_ConfigstringMemcpy);

}  // namespace

BENCHMARK_MAIN();
