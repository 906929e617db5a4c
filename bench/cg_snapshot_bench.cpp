// The client game's snapshot window against a plain copy of the same snapshot in the same run:
// each frame takes one new snapshot of 1024 entities, of which a tenth change (they move, or
// in the second figure they teleport, which resets them), with 20 reliable link commands, and
// promotes it; the baseline copies that snapshot out of the client's rings into the client
// game's two buffers in turn, as the window's own read does (it never reads into the buffer of
// the current snapshot).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_snapshot.h"
#include "cgame/entities/cg_scriptable.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "game/g_entity_link.h"

namespace {

constexpr int kEntities = 1024;
constexpr int kChanging = kEntities / 10;
constexpr int kCommands = 20;
constexpr int32_t kFrameMs = 50;

enum class Change { Move, Teleport };

struct Stream {
  Change change = Change::Move;
  int32_t messageNum = 0;
  int32_t serverTime = 1000;
};

void SetUpProcess() {
  static const bool s_ready = [] {
    Sys_InitMainThread();
    Scratch_Init();
    Dvar_Init();
    Com_InitDvars();
    CL_InitClient();
    CG_InitScriptables(nullptr);
    return true;
  }();
  (void)s_ready;
}

// The next snapshot in the client's rings: the entities of the last one, a tenth of them moved
// or teleported (a different tenth each time), and the link commands it carries.
void Publish(Stream* s) {
  ClientSnapshotState* st = &g_clSnap[0];
  ClientConnection* conn = &g_clConn[0];
  for (int c = 0; c < kCommands; c++) {
    const int n = ++conn->serverCommandSequence;
    const int entity = 100 + (n % 50);
    I_snprintf(conn->serverCommands[n & CL_RELIABLE_MASK], CL_COMMAND_SIZE, "6 %d %d 0", entity,
               (n & 1) ? 200 : G_ENTITY_LINK_NONE);
  }
  ClientSnapshot snap{};
  snap.valid = 1;
  snap.messageNum = ++s->messageNum;
  snap.serverTime = (s->serverTime += kFrameMs);
  snap.serverCommandNum = conn->serverCommandSequence;
  snap.firstEntity = st->parseEntitiesNum;
  snap.numEntities = kEntities;
  const int first = (s->messageNum * kChanging) % kEntities;
  for (int i = 0; i < kEntities; i++) {
    EntityState& es = st->parseEntities[st->parseEntitiesNum++ & (CL_MAX_PARSE_ENTITIES - 1)];
    const EntityState& before = st->parseEntities[(st->parseEntitiesNum - 1 - kEntities) & (CL_MAX_PARSE_ENTITIES - 1)];
    es = s->messageNum > 1 ? before : EntityState{};
    es.number = static_cast<uint16_t>(i + 1);
    es.eType = i % 3 == 0 ? ET_SCRIPTMOVER : ET_GENERAL;
    es.pos.trBase[0] = static_cast<float>(i);
    if ((i - first + kEntities) % kEntities < kChanging) {
      if (s->change == Change::Teleport) {
        es.eFlags ^= 0x2;
      } else {
        es.pos.trBase[1] += 8.0f;
      }
    }
  }
  st->snapshots[snap.messageNum & CL_PACKET_MASK] = snap;
  st->snap = snap;
}

void Reset(Stream* s, Change change) {
  memset(&g_clSnap[0], 0, sizeof(g_clSnap[0]));
  memset(&g_clConn[0], 0, sizeof(g_clConn[0]));
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
  G_ResetEntityLinks();
  *s = Stream{};
  s->change = change;
}

void BM_ProcessSnapshots(benchmark::State& state, Change change) {
  SetUpProcess();
  Stream s;
  Reset(&s, change);
  CgActiveFrameState* frame = CG_GetActiveFrameState(0);
  for (auto _ : state) {
    state.PauseTiming();
    Publish(&s);
    frame->oldTime = frame->time;
    frame->time = s.serverTime;
    state.ResumeTiming();
    CG_ProcessSnapshots(0);
    benchmark::DoNotOptimize(cgameGlob[0].currentSnapshot);
  }
  state.SetItemsProcessed(state.iterations());
}

// The baseline, and with intoEntities the least any window does with the snapshot: the same
// copy, then each entity's state copied into its client-entity record. That one is not the
// baseline; it shows how much of the window's time the two copies alone take.
void CopySnapshot(benchmark::State& state, Change change, bool intoEntities) {
  SetUpProcess();
  Stream s;
  Reset(&s, change);
  ClientGameSnapshot* buffers = cgameGlob[0].snapshots;
  for (auto _ : state) {
    state.PauseTiming();
    Publish(&s);
    state.ResumeTiming();
    ClientGameSnapshot* snap = &buffers[s.messageNum & 1];
    benchmark::DoNotOptimize(CL_GetSnapshot(0, s.messageNum, snap));
    for (int i = 0; intoEntities && i < snap->numEntities; i++) {
      g_cgEntities[0][snap->entities[i].number].currentState = snap->entities[i];
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_CopySnapshot(benchmark::State& state, Change change) { CopySnapshot(state, change, false); }
void BM_CopySnapshotIntoEntities(benchmark::State& state, Change change) { CopySnapshot(state, change, true); }

BENCHMARK_CAPTURE(BM_CopySnapshot, moving, Change::Move);
BENCHMARK_CAPTURE(BM_CopySnapshotIntoEntities, moving, Change::Move);
BENCHMARK_CAPTURE(BM_ProcessSnapshots, moving, Change::Move);
BENCHMARK_CAPTURE(BM_CopySnapshot, teleporting, Change::Teleport);
BENCHMARK_CAPTURE(BM_CopySnapshotIntoEntities, teleporting, Change::Teleport);
BENCHMARK_CAPTURE(BM_ProcessSnapshots, teleporting, Change::Teleport);

}  // namespace

BENCHMARK_MAIN();
