// 64 brush movers swinging up and down on a floor built in code, 18 players riding the first 18
// and 200 items resting on them. One mover pass of a frame (the pending pushes cleared, every
// mover run with its moved check, the riders' pushes applied) against the 64 bare box traces of
// the same moves.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../tests/collision/cm_builder.cpp"
#include "../tests/game/g_entity_pool.h"
#include "bgame/bg_trajectory.h"
#include "collision/cm_area.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "core/memory/scratch.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "game/g_mover.h"
#include "game/g_rider.h"
#include "game/g_scriptmover.h"
#include "game/g_trace.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_game.h"

namespace {

// Builds a grid of swinging slabs once and keeps it for both benchmarks. The scene sets up movers
// first, then the riders and items, since these take their place and ground from a mover. The pass
// benchmark advances the level clock and runs the movers between clearing and applying the pushes;
// the baseline uses the same trajectories for traces only. The entities, level clock and collision
// map are global, so the benchmarks carry on from each other's state.
constexpr int kMovers = 64;
constexpr int kRiders = 18;
constexpr int kItems = 200;
constexpr float kSpacing = 160.0f;

struct Scene {
  CmMapBuilder builder;
  GameEntity* movers[kMovers] = {};

  Scene() {
    Scratch_Init();
    SL_ResetForTest();
    Scr_ResetVmForTest();
    Dvar_Init();
    builder.AddBox(-4096, -4096, -64, 4096, 4096, 0);
    for (int i = 0; i < kMovers; i++) {
      CmBrushDesc slab{};
      const float mins[3] = {-48, -48, -8}, maxs[3] = {48, 48, 0};
      std::memcpy(slab.mins, mins, sizeof(mins));
      std::memcpy(slab.maxs, maxs, sizeof(maxs));
      // One inline model for each mover, added before CmInstall so that the installed map holds
      // them all. The slab's top is at its origin, which lets riders and items be placed from the
      // mover's origin.
      builder.AddInlineModel({slab});
    }
    CmInstall(&builder);
    GameTest_EmptyEntityPool(10000);
    CM_InitAreaTree();
    G_GetLevel()->maxclients = kRiders;
    G_ClearMoverPushes();
    for (int i = 0; i < kMovers; i++) movers[i] = Mover(i);
    for (int n = 0; n < kRiders; n++) Rider(n, movers[n]);
    for (int i = 0; i < kItems; i++) Item(i, movers[i % kMovers]);
  }
  // Eight columns and eight rows, centred on the world's origin: 0 gives -560 and 7 gives 560.
  // Mover 10 is in column 2 and row 1, at x -240 and y -400. Slabs 96 wide at this spacing leave
  // gaps of 64.
  static float Column(int i) { return kSpacing * static_cast<float>(i % 8) - 560.0f; }
  static float Row(int i) { return kSpacing * static_cast<float>(i / 8) - 560.0f; }
  // A slab whose top swings 32 units about z = 64 every two seconds, each a little later.
  GameEntity* Mover(int i) {
    GameEntity* ent = G_Spawn();
    const float origin[3] = {Column(i), Row(i), 64.0f};
    G_SetEntityOrigin(ent, origin);
    ent->shapeKind = SV_SHAPE_BRUSH_MODEL;
    // Index 0 is the world's own model, so the slab built for mover i is model i + 1.
    ent->modelIndex = static_cast<uint16_t>(i + 1);
    SV_SetBrushModel(ent);
    G_SetupScriptMover(ent);
    Trajectory& pos = ent->s.pos;
    pos.trType = TR_SINE;
    // The starts are spread over 63 * 31 = 1953 ms, nearly a whole period, so in one frame some
    // slabs rise while others sink. At the bottom of the swing the origin is at 32 and the
    // underside at 24, still clear of the floor.
    pos.trTime = 10000 + 31 * i;
    pos.trDuration = 2000;
    Vec3_Set(pos.trDelta, 0, 0, 32);
    SV_LinkEntity(ent);
    return ent;
  }
  static void Rider(int n, const GameEntity* mover) {
    GameEntity* ent = &G_GetEntities()[n];
    GameClient* client = G_GetClient(n);
    std::memset(client, 0, sizeof(*client));
    ent->inUse = 1;
    ent->s.number = static_cast<uint16_t>(n);
    ent->s.eType = ET_PLAYER;
    ent->client = client;
    client->connected = 2;
    PlayerState* ps = &client->ps;
    ps->clientNum = static_cast<int8_t>(n);
    // The player state names the mover both as the mover ridden and as the ground, and the player
    // starts at the slab's origin, so its feet are on the top.
    ps->moverEntityNum = static_cast<int16_t>(mover->s.number);
    ps->groundEntityNum = static_cast<int16_t>(mover->s.number);
    Vec3_Copy(mover->currentOrigin, ps->origin);
    Vec3_Copy(ps->origin, ent->currentOrigin);
    ent->box = {{0, 0, 35}, {15, 15, 35}};
    ent->contents = G_PLAYER_CONTENTS;
    ent->clipmask = G_PLAYER_CLIP_MASK;
    SV_LinkEntity(ent);
  }
  static void Item(int i, const GameEntity* mover) {
    GameEntity* ent = G_Spawn();
    // Each round of 64 items moves 24 units along the slab, from -36 to 36. Item 130 lands on
    // mover 2 at x offset 2 * 24 - 36 = 12. The last round has only 8 items, so movers 0 to 7
    // carry four and the others three. An offset of 30 in y keeps them clear of the rider's box,
    // which ends at 15.
    const float x = static_cast<float>((i / kMovers) * 24 - 36);
    const float origin[3] = {mover->currentOrigin[0] + x, mover->currentOrigin[1] + 30, mover->currentOrigin[2] + 1};
    G_SetEntityOrigin(ent, origin);
    ent->s.eType = ET_ITEM;
    ent->box = {{0, 0, 0}, {1, 1, 1}};
    ent->contents = ITEM_CONTENTS;
    ent->groundEntityNum = mover->s.number;
    SV_LinkEntity(ent);
  }
};

Scene* TheScene() {
  // Never freed: the installed collision map comes from the builder inside the scene, and the
  // library calls each benchmark more than once.
  static Scene* scene = new Scene();
  return scene;
}

void BM_MoverPass(benchmark::State& state) {
  Scene* scene = TheScene();
  GameLevel* level = G_GetLevel();
  G_InstallGameContext();
  for (auto _ : state) {
    level->previousTime = level->time;
    level->time += 50;
    // Pushes belong to one frame. They are cleared before the first mover runs and applied after
    // the last, so a rider is moved with the pushes of all movers known.
    G_ClearMoverPushes();
    for (GameEntity* m : scene->movers) {
      float origin[3], angles[3];
      // The place before the move is saved because G_UpdateMoverEntity changes it, and
      // G_UpdateMovedFlag needs the old values to tell whether the mover moved.
      Vec3_Copy(m->currentOrigin, origin);
      Vec3_Copy(m->currentAngles, angles);
      G_UpdateMoverEntity(m);
      G_UpdateMovedFlag(m, origin, angles);
    }
    G_ApplyMoverPushes();
  }
  G_RemoveGameContext();
  state.counters["movers"] = kMovers;
  state.counters["riders"] = kRiders;
  state.counters["items"] = kItems;
}

// Each mover's box traced from where it stands to where its trajectory takes it this frame.
void BM_MoverTraceBaseline(benchmark::State& state) {
  Scene* scene = TheScene();
  GameLevel* level = G_GetLevel();
  for (auto _ : state) {
    level->time += 50;
    for (GameEntity* m : scene->movers) {
      float target[3];
      BG_EvaluateTrajectory(&m->s.pos, level->time, target);
      TraceResult tr;
      // The mover's own number is passed so that the trace doesn't stop at the mover itself.
      G_TraceBox(&tr, m->currentOrigin, target, &m->box, m->s.number, 0x2810011u);
      benchmark::DoNotOptimize(tr.fraction);
    }
  }
}

}  // namespace

BENCHMARK(BM_MoverPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoverTraceBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
