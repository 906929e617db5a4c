#pragma once
// A server in the game state on a flat floor across the whole world, as the server benchmarks
// start one: the database, clocks, settings and physics once, then each time the server's
// records, an empty script VM, the floor and a level without game type scripts. beforeLevel (may
// be null) adjusts the match before the level starts.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "bench_map_zones.h"
#include "bgame/bg_pmove.h"
#include "collision/cm_builder.h"  // the tests' map builder
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_time.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_level_local.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "physics/phys_world.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_client_state.h"
#include "server/sv_configstring.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "server/sv_migration.h"

inline CmMapBuilder* BenchFloorMap() {
  static CmMapBuilder* builder = [] {
    auto* b = new CmMapBuilder();
    b->AddBox(-8192, -8192, -16, 8192, 8192, 0);
    b->Build();
    static const char kWorld[] = "{\nkey \"classname\" \"worldspawn\"\n}\n";
    b->mapEnts.entityString = kWorld;
    b->mapEnts.length = sizeof(kWorld);
    return b;
  }();
  return builder;
}

inline void BenchStartFloorServer(void (*beforeLevel)() = nullptr) {
  // The level start takes the mantle animations from the common zone.
  static const bool ready = (BenchStartDatabase(), Sys_InitTimers(), Dvar_Init(), Com_InitDvars(), Phys_Startup(), true);
  (void)ready;
  Com_EnterErrorJumpPoint();
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
  Phys_RegisterSettings();
  SV_Init();
  SL_ResetForTest();
  Scr_ResetVmForTest();
  std::memset(&g_svs, 0, sizeof(g_svs));
  std::memset(&g_sv, 0, sizeof(g_sv));
  SV_InitClientSlots();
  SV_InitConfigstrings();
  SV_SetMigrationForTest(false, 0);
  g_sv.state = SS_GAME;
  g_sv.runFlag = 1;
  g_svs.time = 10000;
  g_sv.targetTime = 10000;
  Phys_Init();
  CmInstall(BenchFloorMap());
  if (beforeLevel) beforeLevel();
  G_SetGameTypeScriptLoading(false);
  G_InitLevel(g_svs.time, 1, false, true, false);
}

// One server tick on: the server's and the level's clocks.
inline void BenchAdvanceTick() {
  g_svs.time += SV_TICK_MSEC;
  G_GetLevel()->previousTime = G_GetLevel()->time;
  G_GetLevel()->time = g_svs.time;
}

// A recorded stretch of play on the floor, one command a row: forward and side stick, yaw and
// pitch (16-bit angle units).
struct BenchRecordedCommand {
  int8_t forward, right;
  int32_t yaw, pitch;
};
inline constexpr int BENCH_RECORDED_COMMANDS = 24;
inline constexpr BenchRecordedCommand kBenchRecordedPlay[BENCH_RECORDED_COMMANDS] = {
    {127, 0, 0, 0},         {127, 0, 1200, -300},   {127, 40, 2600, -300},  {127, 90, 4100, -200},
    {100, 127, 5200, 0},    {60, 127, 6000, 200},   {0, 127, 6400, 200},    {-40, 127, 6500, 100},
    {-127, 60, 6500, 0},    {-127, 0, 6300, 0},     {-127, -60, 5900, -100}, {-60, -127, 5400, -200},
    {0, -127, 4600, -200},  {60, -127, 3600, -300}, {127, -127, 2500, -300}, {127, -60, 1400, -200},
    {127, 0, 400, -100},    {127, 0, 65000, 0},     {127, 30, 63500, 100},  {127, 60, 62000, 200},
    {90, 90, 60500, 300},   {40, 127, 59500, 300},  {0, 0, 59000, 200},     {0, 0, 59000, 100},
};

// The recorded command's stick and view into the command.
inline void BenchFillRecorded(UserCmd* cmd, const BenchRecordedCommand& r) {
  cmd->forwardmove = r.forward;
  cmd->rightmove = r.right;
  cmd->angles[0] = r.pitch & 0xFFFF;
  cmd->angles[1] = r.yaw & 0xFFFF;
}

// A client in slot i (a bot's address when bot) connected, in the world and playing, spawned at
// the point; its entity.
inline GameEntity* BenchEnterPlayer(int i, bool bot, const char* name, const float* origin) {
  ServerClient* c = &g_svs.clients[i];
  NetAdr adr{};
  NET_SetAddressType(&adr, bot ? NA_BOT : NA_IP);
  adr.registryIndex = static_cast<uint16_t>(i + 1);
  adr.port = static_cast<uint16_t>(28960 + i);
  Netchan_Setup(NETSRC_SERVER, &c->netchan, adr, 1000 + i, c->netchanOutgoingBuffer, sizeof(c->netchanOutgoingBuffer),
                c->netchanFragmentBuffer, sizeof(c->netchanFragmentBuffer));
  std::snprintf(c->userinfo, sizeof(c->userinfo), "\\name\\%s%d", name, i);
  if (bot) c->clientKind = SV_CLIENT_KIND_BOT;
  c->state = CS_CONNECTED;
  ClientConnect(i, 0);
  c->state = CS_PRIMED;
  c->pureState = SV_PURE_CONSISTENT;
  UserCmd cmd{};
  cmd.serverTime = g_svs.time;
  SV_ClientEnterWorld(c, &cmd);
  GameEntity* ent = &G_GetEntities()[i];
  ent->client->sessionstate = G_SESSION_PLAYING;
  const float angles[3] = {};
  G_InstallGameContext();
  ClientSpawn(ent, origin, angles);
  G_RemoveGameContext();
  return ent;
}

// One tick of the human side the agent benchmarks measure against: each of the players in slots
// 0..humans-1 runs perTick recorded commands, spread over the 50 ms tick, through SV_ClientThink.
inline void BenchHumanCommandsTick(int humans, int perTick) {
  for (int i = 0; i < humans; i++) {
    for (int k = 0; k < perTick; k++) {
      UserCmd cmd{};
      cmd.serverTime = g_svs.time - (perTick - 1 - k) * (SV_TICK_MSEC / perTick);
      BenchFillRecorded(&cmd, kBenchRecordedPlay[i * perTick + k]);
      SV_ClientThink(&g_svs.clients[i], &cmd);
    }
  }
}

// Whether every one of those players moved up to the current server time.
inline bool BenchHumansMoved(int humans) {
  for (int i = 0; i < humans; i++) {
    if (G_GetEntities()[i].client->ps.commandTime != g_svs.time) return false;
  }
  return true;
}

// The human side of the agent benchmarks, timed: the players already entered in slots
// 0..humans-1 run their recorded commands a tick; the level shuts down after.
inline void BenchMeasureHumanCommands(benchmark::State& state, int humans, int perTick) {
  for (auto _ : state) {
    BenchAdvanceTick();
    BenchHumanCommandsTick(humans, perTick);
  }
  if (!BenchHumansMoved(humans)) state.SkipWithError("a player did not move");
  G_ShutdownLevel(true);
  Com_LeaveErrorJumpPoint();
}
