// Two script builtins against the bare work under them, each in the same run:
// - GetPlayerData along a 4-step path (struct member, array index, struct member, int member)
//   against reading the same int straight from its bit offset;
// - TraceLineDetail (its arguments pushed, the keyed description built) against the bare
//   point trace of the same line through a floor and a wall built in code.
// Compare the lines of one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../tests/collision/cm_builder.cpp"
#include "../tests/core/text/ddl_test_support.h"
#include "collision/cm_area.h"
#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/sys_thread.h"
#include "database/db_thread.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/script/gsc_player_data.h"
#include "game/script/gsc_trace.h"
#include "script/scr_class.h"
#include "script/scr_memory.h"
#include "script/scr_parser.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"
#include "server/server.h"

namespace {

constexpr uint32_t kTraceMask = 0x280E831u;

struct Scene {
  DDLDefBuilder builder{"bench.ddl", 1};
  DDLDef* def = nullptr;
  std::vector<uint8_t> buffer;
  DDLContext context{};
  uint32_t leafBits = 0;
  uint32_t steps[3] = {};
  CmMapBuilder map;

  Scene() {
    Sys_InitMainThread();
    VMem_Init();
    Hunk_Init();
    Scratch_Init();
    DB_InitThread();
    DDL_TestReset(false);
    // root.loadouts[3].stats.kills: a struct member, an index, a struct member, an int.
    const int stats = builder.AddStruct("stats");
    builder.Add(stats, {.name = "deaths", .type = DDL_INT_TYPE, .bits = 32});
    const int killsBits = builder.Add(stats, {.name = "kills", .type = DDL_INT_TYPE, .bits = 32});
    const int loadout = builder.AddStruct("loadout");
    builder.Add(loadout, {.name = "name", .type = DDL_STRING_TYPE, .bits = 64});
    const int statsBits = builder.Add(loadout, {.name = "stats", .type = DDL_STRUCT_TYPE, .externalIndex = stats});
    builder.Add(0, {.name = "xp", .type = DDL_INT_TYPE, .bits = 32});
    const int loadoutsBits =
        builder.Add(0, {.name = "loadouts", .type = DDL_STRUCT_TYPE, .arraySize = 5, .externalIndex = loadout});
    def = builder.Build();
    const int loadoutBits = 64 + 64;
    leafBits = static_cast<uint32_t>(loadoutsBits + 3 * loadoutBits + statsBits + killsBits);
    buffer.assign(static_cast<size_t>(def->byteSize), 0);
    DDL_CreateBuffer(buffer.data(), def->byteSize, def, &context, nullptr, nullptr);
    DDL_WriteBits(&context, leafBits, 32, 32, 4242);

    Scr_InitMemory();
    Scr_SetClassesActive(true);
    Scr_BeginLoadScripts();
    Scr_EndLoadScripts();
    Scr_StartVm();
    steps[0] = SL_GetString("loadouts", 0);
    steps[1] = SL_GetString("stats", 0);
    steps[2] = SL_GetString("kills", 0);

    map.AddBox(-2048, -2048, -16, 2048, 2048, 0);
    map.AddBox(500, -2048, 0, 520, 2048, 256);
    CmInstall(&map);
    CM_InitAreaTree();
    Dvar_Init();
    std::memset(G_GetEntities(), 0, sizeof(GameEntity) * MAX_GENTITIES);
    g_sv.gentities = G_GetEntities();
    g_sv.numEntities = MAX_GENTITIES;
  }

  void PushPath() const {
    Scr_AddConstString(steps[2]);
    Scr_AddConstString(steps[1]);
    Scr_AddInt(3);
    Scr_AddConstString(steps[0]);
  }
};

Scene* TheScene() {
  static Scene* scene = new Scene();
  return scene;
}

// The value on top of the stack, dropped as the calling loop would drop it.
int32_t TakeInt() {
  const int32_t v = g_scrVm.top->u.intValue;
  Scr_ClearOutParams();
  g_scrVm.inCount = 0;
  return v;
}

void BM_GetPlayerDataFourSteps(benchmark::State& state) {
  Scene* s = TheScene();
  for (auto _ : state) {
    s->PushPath();
    g_scrVm.outCount = 4;
    g_scrVm.inCount = 0;
    GScr_GetDDLValueFromRoot(s->def, &s->context, "GetPlayerData", 7, 0);
    g_scrVm.outCount += g_scrVm.inCount;
    if (TakeInt() != 4242) state.SkipWithError("wrong value");
  }
}

void BM_DirectOffsetRead(benchmark::State& state) {
  Scene* s = TheScene();
  for (auto _ : state) {
    s->PushPath();
    g_scrVm.outCount = 4;
    g_scrVm.inCount = 0;
    Scr_AddInt(static_cast<int32_t>(DDL_ReadBits(&s->context, s->leafBits, 32, 32)));
    g_scrVm.outCount += 1;
    if (TakeInt() != 4242) state.SkipWithError("wrong value");
  }
}

void BM_TraceLineDetail(benchmark::State& state) {
  TheScene();
  const float start[3] = {0, 0, 60}, end[3] = {1000, 40, 60};
  for (auto _ : state) {
    Scr_AddInt(1);
    Scr_AddVector(end);
    Scr_AddVector(start);
    g_scrVm.outCount = 3;
    g_scrVm.inCount = 0;
    GScr_TraceLineDetail();
    Scr_ClearOutParams();
    g_scrVm.outCount = 1;
    Scr_ClearOutParams();
    g_scrVm.inCount = 0;
  }
}

void BM_RawPointTrace(benchmark::State& state) {
  TheScene();
  const float start[3] = {0, 0, 60}, end[3] = {1000, 40, 60};
  for (auto _ : state) {
    TraceResult tr;
    G_PointTrace(&tr, start, end, ENTITYNUM_NONE, kTraceMask, nullptr);
    benchmark::DoNotOptimize(tr.fraction);
  }
}

BENCHMARK(BM_GetPlayerDataFourSteps);
BENCHMARK(BM_DirectOffsetRead);
BENCHMARK(BM_TraceLineDetail);
BENCHMARK(BM_RawPointTrace);

}  // namespace

BENCHMARK_MAIN();
