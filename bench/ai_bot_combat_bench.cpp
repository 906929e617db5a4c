// The combat stages of the bot brain's step for a full server of 18 bots, each with a seen enemy in
// range and the test rifle in hand: target tracking, the aim and its view turn, then the special
// actions (melee, grenade and corner checks, the fire decision) and the button requests, once per
// bot per 50 ms tick. The counter gives one tick's combat work as
// a share of the 50 ms tick, the budget of everything the server does in it.
#include <benchmark/benchmark.h>

#include "bench_level.h"

#include <chrono>
#include <cmath>

#include "ai/ai_brain.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_combat.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"

namespace {

constexpr int kBots = 18;
constexpr int32_t kTickMs = 50;

BotBrain s_brains[kBots];
UserCmd s_prev[kBots];

void StartLevel() {
  BenchStartLevel();
  Sentient_InitLevel();
  const WeaponValue rifle = static_cast<WeaponValue>(BG_GetOrRegisterWeaponIndex("q7_bullets_mp", nullptr));
  GameEntity* ents[kBots];
  for (int i = 0; i < kBots; i++) {
    GameEntity* e = &G_GetEntities()[i];
    G_InitEntity(e);
    e->client = G_GetClient(i);
    *e->client = GameClient{};
    e->health = 100;
    // Two lines of nine facing each other 600 units apart.
    const float origin[3] = {static_cast<float>(i / 2) * 64.0f, (i & 1) ? 300.0f : -300.0f, 0.0f};
    G_SetEntityOrigin(e, origin);
    e->box = {{0, 0, 35}, {15, 15, 35}};
    SV_LinkEntity(e);
    PlayerState* ps = &e->client->ps;
    for (int k = 0; k < 3; k++) ps->origin[k] = origin[k];
    ps->viewHeightCurrent = 60.0f;
    // Each faces the enemy across from it: the fire decision waits for the view in the aim cone.
    ps->viewAngles[1] = e->currentAngles[1] = (i & 1) ? -90.0f : 90.0f;
    ps->weapon = rifle;
    ps->weapons[0] = rifle;
    BG_SetClipAmmo(ps, BG_GetWeaponClipType(rifle, false), 0, 1 << 20);
    ps->ammoRecords[0].key = BG_GetWeaponAmmoType(rifle, false);
    ps->ammoRecords[0].count = 1 << 20;
    Sentient* s = Sentient_Alloc(SENTIENT_KIND_PLAYER);
    Sentient_Setup(s, e, (i & 1) ? 2 : 1);
    BotBrain* b = &s_brains[i];
    *b = BotBrain{};
    b->ent = e;
    b->sentient = s;
    b->team = s->team;
    b->ps = ps;
    b->prevCmd = &s_prev[i];
    s->brain = b;
    float* v = b->settings.difficultyValues;
    v[BOT_DV_REACTION_TIME] = 400;
    v[BOT_DV_MIN_BURST_FIRE_TIME] = 300;
    v[BOT_DV_MAX_BURST_FIRE_TIME] = 700;
    v[BOT_DV_MIN_TIME_BETWEEN_BURSTS] = 500;
    v[BOT_DV_MAX_TIME_BETWEEN_BURSTS] = 1000;
    v[BOT_DV_YAW_SPEED] = v[BOT_DV_PITCH_SPEED] = 200;
    v[BOT_DV_MELEE_DIST] = 64;
    v[BOT_DV_FIRE_FROM_HIP_DIST] = 350;
    b->settings.difficultyFlags = BOT_DIFF_ALLOW_GRENADES | BOT_DIFF_ADS_ALLOWED;
    ents[i] = e;
  }
  for (int i = 0; i < kBots; i++) Sentient_SetEnemy(s_brains[i].sentient, ents[i ^ 1], false);
}

// Each bot keeps its enemy in sight: seen this tick, sighted long ago.
void KeepSeen(int32_t now) {
  for (BotBrain& b : s_brains) {
    SentientInfo* info = Brain_GetRecord(&b, Brain_GetEnemySentient(&b));
    info->visible = 1;
    info->lastVisibleTime = static_cast<uint32_t>(now);
    info->sightingStartTime = 1;
  }
}

void BM_CombatStep18Bots(benchmark::State& state) {
  StartLevel();
  int64_t ticks = 0, presses = 0;
  double seconds = 0.0;
  for (auto _ : state) {
    G_GetLevel()->time += kTickMs;
    KeepSeen(G_GetLevel()->time);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBots; i++) {
      UserCmd cmd = s_prev[i];
      cmd.buttons = 0;
      SV_BotTrackTarget(&s_brains[i]);
      SV_BotUpdateTargetDist(&s_brains[i]);
      SV_BotAim(&s_brains[i], &cmd);
      SV_BotSpecialActions(&s_brains[i], &cmd);
      SV_BotApplyButtonRequests(&s_brains[i], &cmd);
      presses += (cmd.buttons & BUTTON_ATTACK) != 0;
      s_prev[i] = cmd;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ticks++;
  }
  state.counters["share_of_50ms_tick"] = seconds / static_cast<double>(ticks) / (kTickMs / 1000.0);
  state.counters["fire_presses_per_bot_tick"] = static_cast<double>(presses) / static_cast<double>(ticks * kBots);
  state.SetItemsProcessed(ticks);
  G_ShutdownLevel(true);
}
BENCHMARK(BM_CombatStep18Bots);

}  // namespace

BENCHMARK_MAIN();
