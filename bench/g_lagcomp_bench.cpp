// A firefight tick: 18 players each fire a rifle shot 150 ms back, every shot rewinding the
// other players and putting them back, against the same 18 shots with no history to rewind
// from (the goal is under 0.5 ms for the tick). And one melee swing (nine traces inside a
// rewind, events, damage) against nine bare traces of the same pattern.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "../tests/bgame/weapons/bg_weapon_builder.cpp"
#include "../tests/collision/cm_builder.cpp"
#include "../tests/game/g_entity_pool.h"
#include "../tests/game/g_fire_settings.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_area.h"
#include "collision/sv_world.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "database/db_local.h"
#include "game/g_bullet.h"
#include "game/g_damage.h"
#include "game/g_level.h"
#include "game/g_melee.h"
#include "game/g_missile.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_weapon_fire.h"
#include "server/server.h"
#include "server/sv_history.h"
#include "server/sv_init.h"

namespace {

// Puts 18 armed players and a short position history into the global game state once, then fires
// or swings from that same scene in every benchmark. Tick picks the history source, fires all the
// players at kShotTime and clears the event entities off the clock; the melee run does the same
// for one player with a knife. Since the scene is shared, a benchmark that changes it has to put
// it back. With the level at 10000, a shot time of 9850 falls inside the history.
constexpr int kPlayers = 18;
constexpr int kLevelTime = 10000;
constexpr int kShotTime = kLevelTime - 150;

// The entities point at these records instead of the level's own clients. Static storage starts
// them at zero, so the constructor sets only the fields that differ.
GameClient s_clients[kPlayers];

struct Scene {
  CmMapBuilder builder;
  // The builders stay in the scene because the weapon table is set up from the definitions they
  // hold; they live as long as the scene, which is never freed.
  std::unique_ptr<WeaponBuilder> rifle;
  std::unique_ptr<WeaponBuilder> knife;
  uint32_t rifleWeapon = 0;
  uint32_t knifeWeapon = 0;
  Scene() {
    Scratch_Init();
    DB_InitThread();
    builder.AddBox(-4096, -4096, -16, 4096, 4096, 0);
    CmInstall(&builder);
    CM_InitAreaTree();
    Dvar_Init();
    GameTest_RegisterFireSettings();
    GameTest_EmptyEntityPool(kLevelTime);
    GameLevel* level = G_GetLevel();
    level->maxclients = kPlayers;
    BG_ClearWeaponTable();
    rifle = std::make_unique<WeaponBuilder>(bg_test_weapons::AutomaticRifle());
    rifleWeapon = BG_SetupWeaponDef(rifle->def(), nullptr, true);
    knife = std::make_unique<WeaponBuilder>("q7_knife_mp");
    // The 10, 64 and 10 at the end match the side, forward and up distances in BM_NineBareTraces.
    // Change them together, or the swing and its baseline no longer cover the same pattern.
    knife->Int(1340, WEAPTYPE_BULLET).Int(3256, 50).Flag(3474).Float(3412, 10.0f).Float(3416, 64.0f).Float(3420, 10.0f);
    knifeWeapon = BG_SetupWeaponDef(knife->def(), nullptr, true);
    // Two rings of nine players facing the centre; each was 10 units to the side 150 ms ago.
    for (int n = 0; n < kPlayers; n++) {
      GameEntity* ent = &G_GetEntities()[n];
      GameClient* client = &s_clients[n];
      // Players 0 to 8 stand at x -300 with yaw 0, the others at x 300 with yaw 180, 100 units
      // apart in y. Player 13 gets y = -400 + 100 * 4 = 0 and so looks straight at player 4.
      const float x = n < 9 ? -300.0f : 300.0f;
      const float y = -400.0f + 100.0f * static_cast<float>(n % 9);
      ent->inUse = 1;
      ent->s.number = static_cast<uint16_t>(n);
      ent->s.eType = ET_PLAYER;
      ent->s.weapon = rifleWeapon;
      ent->client = client;
      client->connected = 2;
      client->ps.clientNum = static_cast<int8_t>(n);
      client->ps.origin[0] = x;
      client->ps.origin[1] = y;
      client->ps.viewHeightCurrent = 60.0f;
      client->ps.viewAngles[1] = n < 9 ? 0.0f : 180.0f;
      client->kickedViewAngles[1] = client->ps.viewAngles[1];
      ent->currentOrigin[0] = x;
      ent->currentOrigin[1] = y;
      ent->box = {{0, 0, 36}, {16, 16, 36}};
      ent->contents = 1;
      ent->takeDamage = 1;
      ent->health = 100;
      SV_LinkEntity(ent);
      for (int r = 0; r < 3; r++) {
        PositionHistoryRecord* rec = &g_svHistory.records[r];
        // The records are at 9800, 9900 and 10000. A shot at 9850 falls between the first two,
        // which both hold y + 10, so the rewound place is 10 units to the side wherever between
        // them it is taken; the third holds the present place.
        rec->time = kLevelTime - 200 + 100 * r;
        rec->recorded[n] = 1;
        rec->origins[n][0] = x;
        rec->origins[n][1] = y + (r == 2 ? 0.0f : 10.0f);
      }
    }
    g_svHistory.next = 3;
  }
  // Event entities of the shots are released as the level frame would.
  static void FreeEvents() {
    GameLevel* level = G_GetLevel();
    for (int n = FIRST_REUSED_ENTITY; n < level->num_entities; n++) {
      GameEntity* e = &G_GetEntities()[n];
      // Unlinking has to come before the memset, which wipes the linked flag and would leave the
      // world's lists pointing at a cleared entity.
      if (e->linked) SV_UnlinkEntity(e);
      std::memset(e, 0, sizeof(*e));
    }
    level->num_entities = FIRST_REUSED_ENTITY;
    // Only the event counters of the players are reset. Their entities lie below
    // FIRST_REUSED_ENTITY and are left as they are.
    for (int n = 0; n < kPlayers; n++) s_clients[n].ps.eventSequence = 0;
  }
};

Scene* TheScene() {
  static Scene* scene = new Scene();
  return scene;
}

void Tick(benchmark::State& state, int historySource) {
  // Called for its effect alone: the first call registers the settings, and the lookup on the next
  // line needs them.
  TheScene();
  Dvar_SetInt(Dvar_FindByHash(SV_DVAR_HISTORY_SOURCE), historySource);
  for (auto _ : state) {
    for (int n = 0; n < kPlayers; n++) G_FireActiveWeapon(&G_GetEntities()[n], kShotTime, EV_SV_FIRE_WEAPON);
    // The cleanup is kept off the clock but must run on every pass, or event entities would pile
    // up from one tick to the next.
    state.PauseTiming();
    Scene::FreeEvents();
    state.ResumeTiming();
  }
  state.counters["shots"] = kPlayers;
}

void BM_EighteenShotsWithRewind(benchmark::State& state) { Tick(state, 1); }
// The archive source without an archive has no history: every shot sees the present.
void BM_EighteenShotsWithoutRewind(benchmark::State& state) { Tick(state, 0); }

void BM_MeleeSwing(benchmark::State& state) {
  Scene* scene = TheScene();
  Dvar_SetInt(Dvar_FindByHash(SV_DVAR_HISTORY_SOURCE), 1);
  GameEntity* ent = &G_GetEntities()[0];
  // The shot benchmarks fire whatever weapon the entity holds, so the rifle goes back after the
  // loop.
  ent->s.weapon = scene->knifeWeapon;
  for (auto _ : state) {
    G_MeleeAttack(ent, kShotTime);
    state.PauseTiming();
    Scene::FreeEvents();
    state.ResumeTiming();
  }
  ent->s.weapon = scene->rifleWeapon;
}

void BM_NineBareTraces(benchmark::State& state) {
  TheScene();
  const GameEntity* ent = &G_GetEntities()[0];
  float muzzle[3], forward[3], right[3], up[3];
  G_GetPlayerViewOrigin(&ent->client->ps, muzzle);
  G_GetPlayerViewDirections(ent, forward, right, up);
  // Steps to the side and up, in tenths of the reach: one trace in the centre, four at half width
  // and four at the corners. {0.5, 0} ends 64 units ahead and 5 to the right; {1, 1} ends 10 right
  // and 10 up.
  static const float kOffsets[9][2] = {{0, 0}, {0.5f, 0}, {-0.5f, 0}, {0, 0.5f}, {0, -0.5f},
                                       {1, 1}, {-1, 1},   {1, -1},    {-1, -1}};
  for (auto _ : state) {
    for (const auto& o : kOffsets) {
      float end[3];
      for (int k = 0; k < 3; k++) end[k] = muzzle[k] + forward[k] * 64.0f + right[k] * 10.0f * o[0] + up[k] * 10.0f * o[1];
      TraceResult tr;
      G_PointTrace(&tr, muzzle, end, ent->s.number, MELEE_TRACE_CONTENTS, g_rifleHitLocPriority);
      benchmark::DoNotOptimize(tr.fraction);
    }
  }
}

}  // namespace

BENCHMARK(BM_EighteenShotsWithRewind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EighteenShotsWithoutRewind)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MeleeSwing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NineBareTraces)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
