// The client's read of a full glass block (every one of the 1536 panes, in the dense form, a
// quarter of them shattered with an impact) against raw MSG_ReadBits of the same fields into a
// plain array, in the same run. The block is written once; each iteration reads it again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "cgame/glass/cg_glass_states.h"
#include "net/msg.h"

namespace {

constexpr int kPanes = CG_GLASS_MAX_PANES;

// Pane i's state is i mod 4; shattered panes carry an impact.
const std::vector<uint8_t>& Block() {
  static const std::vector<uint8_t> s_block = [] {
    std::vector<uint8_t> buffer(8192);
    NetMsg msg;
    MSG_Init(&msg, buffer.data(), static_cast<int>(buffer.size()));
    MSG_WriteBit1(&msg);
    MSG_WriteBit0(&msg);
    MSG_WriteBits(&msg, kPanes, 11);
    for (int p = 0; p < kPanes; p++) {
      const int state = p % 4;
      MSG_WriteBits(&msg, state, 2);
      if (state == 2) {
        MSG_WriteBit1(&msg);
        MSG_WriteBits(&msg, p % 162, 8);
        MSG_WriteBits(&msg, p % 64, 6);
        MSG_WriteBits(&msg, (p / 64) % 64, 6);
      }
    }
    buffer.resize(msg.cursize);
    return buffer;
  }();
  return s_block;
}

void BeginRead(NetMsg* msg) {
  const std::vector<uint8_t>& block = Block();
  MSG_InitReadOnly(msg, block.data(), static_cast<int>(block.size()));
  MSG_BeginReading(msg);
}

void BM_ParseGlassStates(benchmark::State& state) {
  for (auto _ : state) {
    NetMsg msg;
    BeginRead(&msg);
    CG_ParseGlassStates(0, &msg);
    benchmark::DoNotOptimize(CG_GetPendingGlassState(0, kPanes - 1)->state);
  }
  state.SetItemsProcessed(state.iterations() * kPanes);
}
BENCHMARK(BM_ParseGlassStates);

// The same reads with no checks and no table: the floor a reader of these bits can reach.
void BM_RawReadBits(benchmark::State& state) {
  static uint8_t s_fields[kPanes][4];
  for (auto _ : state) {
    NetMsg msg;
    BeginRead(&msg);
    MSG_ReadBits(&msg, 1);
    MSG_ReadBits(&msg, 1);
    const uint32_t count = MSG_ReadBits(&msg, 11);
    for (uint32_t p = 0; p < count; p++) {
      uint8_t* f = s_fields[p];
      f[0] = static_cast<uint8_t>(MSG_ReadBits(&msg, 2));
      if (f[0] == 2 && MSG_ReadBits(&msg, 1)) {
        f[1] = static_cast<uint8_t>(MSG_ReadBits(&msg, 8));
        f[2] = static_cast<uint8_t>(MSG_ReadBits(&msg, 6));
        f[3] = static_cast<uint8_t>(MSG_ReadBits(&msg, 6));
      }
    }
    benchmark::DoNotOptimize(s_fields[kPanes - 1][0]);
  }
  state.SetItemsProcessed(state.iterations() * kPanes);
}
BENCHMARK(BM_RawReadBits);

}  // namespace

BENCHMARK_MAIN();
