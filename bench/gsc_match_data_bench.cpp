// One server tick of match recording for 18 players: each player's position sample and a
// logged life through the match-data builtins (definition by name, the path walk to each
// member, the typed writes), against the same values written straight at the bit offsets that
// the layout gives, with the same packing. Both variants take the same arguments from the
// script stack. Compare the two lines of one run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../tests/core/text/ddl_test_support.h"
#include "bench_level.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/script/gsc_match_data.h"
#include "playerdata/match_data.h"
#include "script/scr_vm.h"
#include "server/server.h"

namespace {

// Times one recorded tick for 18 players in two ways that share one lazily built Scene. Layout
// builds the match-data definition and keeps the bit offset that each builder call returns. Scene
// registers that definition for the builtins and opens a second, zeroed buffer over it for the
// direct writes. In both loops the Push methods lay out script arguments, the work consumes them
// and Drop empties the stack, so the stack cost is the same on each side. The tick counter lives
// in Scene and carries on from one run or benchmark to the next.
constexpr int kPlayers = 18;
constexpr int kPositionClients = 12;  // players past these have no position slots
constexpr int kLives = 285;
// 12 clients * 300 ticks * 8 bytes a sample = 28800, so the tick counter has to wrap at 300 for
// the samples to fit.
constexpr int kPositionBytes = 28800;

struct Layout {
  DDLDefBuilder builder{"mp/matchdata.ddl", 1};
  DDLDef* def = nullptr;
  uint32_t lifeCountBits = 0, livesBits = 0, lifeBits = 0, positionsBits = 0;
  uint32_t playerBits = 0, spawnPosBits = 0, spawnTimeBits = 0, durationBits = 0, tacticalBits = 0, teamBits = 0;

  Layout() {
    const int team = builder.AddEnum("team", {"none", "axis", "allies", "spectator"});
    const int life = builder.AddStruct("life");
    playerBits = builder.Add(life, {.name = "player", .type = DDL_BYTE_TYPE, .bits = 8});
    spawnPosBits = builder.Add(life, {.name = "spawnPos", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 3});
    spawnTimeBits = builder.Add(life, {.name = "spawnTimeDeciSecondsFromMatchStart", .type = DDL_SHORT_TYPE, .bits = 16});
    durationBits = builder.Add(life, {.name = "durationDeciSeconds", .type = DDL_SHORT_TYPE, .bits = 16});
    tacticalBits = builder.Add(life, {.name = "wasTacticalInsertion", .type = DDL_BYTE_TYPE, .bits = 1});
    teamBits = builder.Add(life, {.name = "team", .type = DDL_ENUM_TYPE, .bits = 8, .externalIndex = team});
    // The stride from one life to the next. It holds only while team is the last member added and
    // 8 bits wide; a member added after it has to be counted here too.
    lifeBits = teamBits + 8;
    builder.Add(0, {.name = "matchID", .type = DDL_UINT_TYPE, .bits = 32});
    lifeCountBits = builder.Add(0, {.name = "lifeCount", .type = DDL_SHORT_TYPE, .bits = 16});
    livesBits = builder.Add(0, {.name = "lives", .type = DDL_STRUCT_TYPE, .arraySize = kLives, .externalIndex = life});
    positionsBits =
        builder.Add(0, {.name = "playerPositions", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = kPositionBytes});
    def = builder.Build();
  }
};

struct Scene {
  Layout layout;
  GameEntity* players[kPlayers] = {};
  std::vector<uint8_t> direct;
  DDLContext directContext{};
  int tick = 0;

  Scene() {
    DDL_TestReset(false);
    // Registered before GScr_SetMatchDataDef runs below, because that builtin is given only the
    // name and has to find this definition by it.
    DDL_TestRegister("mp/matchdata.ddl", {layout.def});
    BenchStartLevel();
    std::memset(g_svs.clients, 0, sizeof(g_svs.clients));
    g_svs.clientCount = kPlayers;
    for (int n = 0; n < kPlayers; n++) {
      ServerClient* c = &g_svs.clients[n];
      c->state = CS_ACTIVE;
      c->netchan.remoteAddress.type = NA_IP;
      std::snprintf(c->userinfo, sizeof(c->userinfo), "\\name\\Player%d", n);
      // A non-null result means the client was refused. The setup stops there, since the lines
      // below and both loops use the client of each player.
      if (ClientConnect(n, 0)) std::abort();
      ClientBeginPlay(n);
      players[n] = &G_GetEntities()[n];
      players[n]->client->connected = G_CONNECTION_CONNECTED;
      players[n]->client->maxhealth = 100;
      players[n]->health = 40 + n;
      players[n]->currentOrigin[0] = 100.0f * static_cast<float>(n);
      players[n]->currentOrigin[1] = -37.5f;
      players[n]->client->ps.viewAngles[1] = 10.0f * static_cast<float>(n);
    }
    Scr_AddString("mp/matchdata.ddl");
    g_scrVm.outCount = 1;
    g_scrVm.inCount = 0;
    GScr_SetMatchDataDef();
    Scr_ClearOutParams();
    // The buffer gets its full size before the context is opened on its storage. Resizing the
    // vector later would leave directContext writing to freed memory.
    direct.assign(static_cast<size_t>(layout.def->byteSize), 0);
    DDL_CreateBuffer(direct.data(), layout.def->byteSize, layout.def, &directContext, nullptr, nullptr);
  }

  // A position sample's arguments: player, flags, time index, extra.
  void PushPosition(int n) const {
    // Arguments go on in reverse, so the last one pushed is argument 0. The time index is twice
    // the tick, and the direct variant halves it again.
    Scr_AddInt(3);
    Scr_AddInt(tick * 2);
    Scr_AddInt(0x104);
    Scr_AddEntityNum(players[n]->s.number, 0);
    // The pushes were counted in inCount. Setting outCount to 4 and inCount to 0 presents them as
    // the arguments of a call that has returned nothing yet.
    g_scrVm.outCount = 4;
    g_scrVm.inCount = 0;
  }
  // A life's arguments: player index, spawn position, spawn time, tactical.
  void PushLife(int n) const {
    Scr_AddInt(n & 1);
    Scr_AddInt(10 * tick);
    Scr_AddVector(players[n]->currentOrigin);
    Scr_AddInt(n);
    g_scrVm.outCount = 4;
    g_scrVm.inCount = 0;
  }
  // Adds the results to the arguments still on the stack, so that one clear releases both. Without
  // it each call would leave values behind and the stack would grow with the iterations.
  static void Drop() {
    g_scrVm.outCount += g_scrVm.inCount;
    Scr_ClearOutParams();
    g_scrVm.inCount = 0;
  }
};

Scene* TheScene() {
  static Scene* scene = new Scene();
  return scene;
}

// Lives stop at 285: both variants start counting again, so that every tick logs 18.
void RestartLivesViaPath() {
  // The value goes first and the path last, which makes the path argument 0. Only the count is
  // reset: old life records stay in the buffer and are overwritten.
  Scr_AddInt(0);
  Scr_AddString("lifeCount");
  g_scrVm.outCount = 2;
  g_scrVm.inCount = 0;
  GScr_SetMatchData();
  Scr_ClearOutParams();
}

void BM_MatchTickThroughBuiltins(benchmark::State& state) {
  Scene* s = TheScene();
  for (auto _ : state) {
    // 15 ticks log 15 * 18 = 270 lives, which fits in 285; a 16th would need 288. As 300 is a
    // multiple of 15, the spacing also holds across the wrap of the tick.
    if (s->tick % 15 == 0) RestartLivesViaPath();
    for (int n = 0; n < kPlayers; n++) {
      s->PushPosition(n);
      GScr_LogPlayerPosition();
      Scene::Drop();
      s->PushLife(n);
      GScr_LogMatchDataLife(s->players[n]->s.number, 0);
      Scene::Drop();
    }
    s->tick = (s->tick + 1) % 300;
  }
  // The builtins wrote lives: a refusal on the way would leave the count at 0.
  Scr_AddString("lifeCount");
  g_scrVm.outCount = 1;
  g_scrVm.inCount = 0;
  GScr_GetMatchData();
  // inCount is tested first, because without a pushed result the top of the stack is not the
  // count. Each tick logs its lives after any restart, so a working run ends above 0.
  if (!g_scrVm.inCount || g_scrVm.top->u.intValue <= 0) state.SkipWithError("no life was logged");
  Scene::Drop();
}

void BM_MatchTickDirectOffsets(benchmark::State& state) {
  Scene* s = TheScene();
  const Layout& l = s->layout;
  DDLContext* c = &s->directContext;
  for (auto _ : state) {
    if (s->tick % 15 == 0) DDL_WriteBits16(c, l.lifeCountBits, 0);
    for (int n = 0; n < kPlayers; n++) {
      s->PushPosition(n);
      const GameEntity* ent = s->players[n];
      const GameClient* client = ent->client;
      const int flags = Scr_GetInt(1);
      // Samples are grouped by tick, 12 slots each. Player 3 at tick 5 pushes time index 10,
      // giving 3 + 5 * 12 = 63, which is bytes 504 to 511 of the array.
      const int i = n + (Scr_GetInt(2) / 2) * kPositionClients;
      const int extra = Scr_GetInt(3);
      // Without the first test player 12 at tick 0 would get slot 12, which belongs to player 0 at
      // tick 1. The second keeps the sample inside the array: the last slot, 3599, ends exactly at
      // byte 28800.
      if (n < kPositionClients && i * 8 + 8 <= kPositionBytes) {
        uint8_t bytes[8];
        LiveStorage_PackBreadcrumb(ent, flags, extra, bytes);
        for (int k = 0; k < 8; k++) DDL_WriteBits8(c, l.positionsBits + static_cast<uint32_t>(i * 8 + k) * 8, bytes[k]);
      }
      Scene::Drop();
      s->PushLife(n);
      const int count = static_cast<int16_t>(DDL_ReadBits16(c, l.lifeCountBits));
      if (count < kLives) {
        // The old count is the index of the new record: with 17 lives logged, the field becomes 18
        // and the record starts 17 strides into the array.
        DDL_WriteBits16(c, l.lifeCountBits, static_cast<uint16_t>(count + 1));
        const uint32_t at = l.livesBits + static_cast<uint32_t>(count) * l.lifeBits;
        float spawnPos[3];
        Scr_GetVector(1, spawnPos);
        const int spawnTime = Scr_GetInt(2);
        DDL_WriteBits8(c, at + l.playerBits, static_cast<uint8_t>(Scr_GetInt(0)));
        for (int k = 0; k < 3; k++) {
          DDL_WriteBits16(c, at + l.spawnPosBits + 16 * k, static_cast<uint16_t>(std::floor(spawnPos[k] + 0.5f)));
        }
        DDL_WriteBits16(c, at + l.spawnTimeBits, static_cast<uint16_t>(spawnTime));
        DDL_WriteBits16(c, at + l.durationBits, static_cast<uint16_t>((G_GetLevel()->time & 0xffff) - spawnTime));
        // One bit wide, so it goes through the general writer, and the comparison first reduces
        // the argument to 0 or 1.
        DDL_WriteBits(c, at + l.tacticalBits, 1, 0, Scr_GetInt(3) != 0);
        DDL_WriteBits8(c, at + l.teamBits, static_cast<uint8_t>(client->cs.csMember06));
      }
      // Pushed even when the array is full, so this variant also pays for a result that Drop then
      // releases.
      Scr_AddInt(count);
      Scene::Drop();
    }
    s->tick = (s->tick + 1) % 300;
  }
  benchmark::DoNotOptimize(s->direct.data());
}

}  // namespace

// The direct variant may start at a tick that is no multiple of 15. Its count begins at 0 in the
// zeroed buffer, and a restart comes within 15 ticks, so it still stays below 285.
BENCHMARK(BM_MatchTickThroughBuiltins);
BENCHMARK(BM_MatchTickDirectOffsets);
BENCHMARK_MAIN();
