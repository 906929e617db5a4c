// The networked scriptable block of a full level (992 parts) with a tenth of its parts changed
// since the client's copy: the snapshot's delta coding of it, against zlib's deflate at level 1
// of the XOR of the two blocks, which is what a general coder would be handed. Both report the
// bytes they produce ("bytes") and the time they take.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "game/g_snapshot_parts.h"
#include "net/msg.h"

namespace {

constexpr int kParts = G_SCRIPTABLE_MAX_NET_PARTS;
constexpr int kChanged = kParts / 10;

struct Blocks {
  ScriptablePartNetState from{};
  ScriptablePartNetState to{};
  Blocks() {
    std::mt19937 rng(7);
    from.count = kParts;
    for (int s = 0; s < kParts; s++) from.words[s / 8] |= (rng() % 8) << (4 * (s % 8));
    to = from;
    std::vector<int> slots(kParts);
    for (int s = 0; s < kParts; s++) slots[s] = s;
    std::shuffle(slots.begin(), slots.end(), rng);
    // A changed part moves to another state and carries its recent-change bit.
    for (int i = 0; i < kChanged; i++) {
      const int s = slots[i];
      const uint32_t old = (to.words[s / 8] >> (4 * (s % 8))) & 7;
      const uint32_t slot = (((old + 1 + rng() % 7) & 7) | G_SCRIPTABLE_NET_CHANGED) << (4 * (s % 8));
      to.words[s / 8] = (to.words[s / 8] & ~(0xFu << (4 * (s % 8)))) | slot;
    }
  }
};

const Blocks& TheBlocks() {
  static const Blocks blocks;
  return blocks;
}

void BM_DeltaWrite(benchmark::State& state) {
  const Blocks& b = TheBlocks();
  uint8_t buffer[2048];
  int bytes = 0;
  for (auto _ : state) {
    NetMsg msg;
    MSG_Init(&msg, buffer, sizeof(buffer));
    MSG_WriteScriptablePartNetState(&msg, &b.from, &b.to);
    bytes = msg.cursize;
    benchmark::DoNotOptimize(buffer);
  }
  state.counters["bytes"] = bytes;
}
BENCHMARK(BM_DeltaWrite);

void BM_DeflateXorLevel1(benchmark::State& state) {
  const Blocks& b = TheBlocks();
  uint8_t diff[G_SCRIPTABLE_STATE_SIZE];
  uint8_t out[1024];
  uLongf length = 0;
  for (auto _ : state) {
    const uint8_t* from = reinterpret_cast<const uint8_t*>(&b.from);
    const uint8_t* to = reinterpret_cast<const uint8_t*>(&b.to);
    for (int i = 0; i < G_SCRIPTABLE_STATE_SIZE; i++) diff[i] = from[i] ^ to[i];
    length = sizeof(out);
    compress2(out, &length, diff, sizeof(diff), 1);
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_DeflateXorLevel1);

}  // namespace

BENCHMARK_MAIN();
