// 64 weapon items on a floor built in code. One tick of 64 falling items against the 64 bare box
// traces of the same moves, and against those traces with each item linked at its target (what a
// falling item needs at the least); and a drop into a full list
// of 64 with 18 playing clients (the farthest item is found and released) against a drop into a
// list with room followed by a release.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "../tests/bgame/weapons/bg_weapon_builder.cpp"
#include "../tests/collision/cm_builder.cpp"
#include "../tests/game/g_entity_pool.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_trajectory.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_area.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "game/g_entity.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_trace.h"
#include "script/scr_class.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "server/server.h"

namespace {

constexpr int kItems = 64;
constexpr int kClients = 18;

struct Scene {
  CmMapBuilder builder;
  std::unique_ptr<WeaponBuilder> rifle;
  XModel model{};
  XModel* models[2] = {&model, &model};
  uint32_t weapon = 0;
  GameEntity* items[kItems] = {};

  Scene() {
    Scratch_Init();
    SL_ResetForTest();
    Scr_ResetVmForTest();
    builder.AddBox(-4096, -4096, -64, 4096, 4096, 0);
    CmInstall(&builder);
    CM_InitAreaTree();
    Dvar_Init();
    Dvar_RegisterInt(G_DVAR_DROPPED_WEAPON_LIMIT, "", kItems, 2, 64, 0);
    Dvar_RegisterBool(G_DVAR_LIST_MAP_ITEMS, "", false, 0);
    BG_ClearWeaponTable();
    model.name = "bench_item_world";
    rifle = std::make_unique<WeaponBuilder>(bg_test_weapons::AutomaticRifle());
    rifle->Pointer(992, models);
    weapon = BG_SetupWeaponDef(rifle->def(), nullptr, true);
    Reset();
  }
  // No entities but the clients, an empty list.
  void Reset() {
    GameTest_EmptyEntityPool(10000);
    CM_InitAreaTree();
    for (int n = 0; n < kClients; n++) {
      GameEntity* ent = &G_GetEntities()[n];
      GameClient* client = G_GetClient(n);
      std::memset(client, 0, sizeof(*client));
      ent->inUse = 1;
      ent->s.number = static_cast<uint16_t>(n);
      ent->client = client;
      client->connected = 2;
      client->ps.origin[0] = 40.0f * static_cast<float>(n);
      client->ps.origin[1] = -300.0f;
    }
  }
  GameEntity* Drop(int i) {
    GameEntity* item = G_CreateDroppedWeaponItem(weapon, nullptr);
    const float origin[3] = {32.0f * static_cast<float>(i % 8), 32.0f * static_cast<float>(i / 8), 200.0f};
    G_SetEntityOrigin(item, origin);
    item->groundEntityNum = ENTITYNUM_NONE;
    return item;
  }
  void DropAll() {
    Reset();
    for (int i = 0; i < kItems; i++) items[i] = Drop(i);
  }
  // Back to the top of the fall, mid-flight, so every tick traces a real move.
  void Lift(int time) {
    for (GameEntity* item : items) {
      item->currentOrigin[2] = 200.0f;
      item->s.pos.trType = TR_GRAVITY;
      item->s.pos.trTime = time - 200;
      std::memcpy(item->s.pos.trBase, item->currentOrigin, sizeof(item->s.pos.trBase));
      std::memset(item->s.pos.trDelta, 0, sizeof(item->s.pos.trDelta));
      item->groundEntityNum = ENTITYNUM_NONE;
    }
  }
};

Scene* TheScene() {
  static Scene* scene = new Scene();
  return scene;
}

void BM_FallingItemsTick(benchmark::State& state) {
  Scene* scene = TheScene();
  scene->DropAll();
  GameLevel* level = G_GetLevel();
  for (auto _ : state) {
    level->time += 50;
    scene->Lift(level->time);
    for (GameEntity* item : scene->items) G_RunWeaponItem(item);
  }
  state.counters["items"] = kItems;
}

// Each item's trace to where its trajectory takes it; with link, the item is also moved there
// and linked.
void FallingItemsBaseline(benchmark::State& state, bool link) {
  Scene* scene = TheScene();
  scene->DropAll();
  GameLevel* level = G_GetLevel();
  for (auto _ : state) {
    level->time += 50;
    scene->Lift(level->time);
    for (GameEntity* item : scene->items) {
      float target[3];
      BG_EvaluateTrajectory(&item->s.pos, level->time + 50, target);
      TraceResult tr;
      G_TraceBox(&tr, item->currentOrigin, target, &item->box, item->s.number, ITEM_DEFAULT_CLIP_MASK);
      if (link) {
        std::memcpy(item->currentOrigin, target, sizeof(target));
        SV_LinkEntity(item);
      }
      benchmark::DoNotOptimize(tr.fraction);
    }
  }
}

void BM_FallingItemsTraceBaseline(benchmark::State& state) { FallingItemsBaseline(state, false); }
void BM_FallingItemsTraceAndLinkBaseline(benchmark::State& state) { FallingItemsBaseline(state, true); }

void BM_DropIntoFullList(benchmark::State& state) {
  Scene* scene = TheScene();
  scene->DropAll();
  GameLevel* level = G_GetLevel();
  int i = 0;
  for (auto _ : state) {
    level->time += 100;
    benchmark::DoNotOptimize(scene->Drop(i++ % kItems));
  }
}

void BM_DropWithRoomBaseline(benchmark::State& state) {
  Scene* scene = TheScene();
  scene->Reset();
  GameLevel* level = G_GetLevel();
  int i = 0;
  for (auto _ : state) {
    level->time += 100;
    // Each drop into the full list also releases one item: so does this one.
    GameEntity* item = scene->Drop(i++ % kItems);
    benchmark::DoNotOptimize(item);
    G_ReleaseEntity(item);
  }
}

}  // namespace

BENCHMARK(BM_FallingItemsTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FallingItemsTraceBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FallingItemsTraceAndLinkBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DropIntoFullList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DropWithRoomBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
