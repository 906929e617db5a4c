// A served tick against its 50 ms budget: 18 remote clients walking on a floor, 3 user commands
// each per tick, 1024 networked entities of which a tenth change every tick, the level frame and
// every client's snapshot built, delta-written against its last frame, compressed and sent. The
// tick share is each tick's time over 50 ms (the goal: under 0.02 on one core); the snapshot
// rate share is the bytes each client is sent per second over its 25000 bytes per second.
// The snapshot archive of the same world: a tick's archived frame written, against 1 ms, and
// the decode of the delta frame 19 frames after its keyframe, against 2 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_floor_server.h"
#include "collision/cm_builder.h"  // the tests' map builder
#include "collision/cm_load.h"
#include "collision/sv_world.h"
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
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_stringlist_local.h"
#include "script/scr_variable_local.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_archive.h"
#include "server/sv_client.h"
#include "server/sv_client_state.h"
#include "server/sv_configstring.h"
#include "server/sv_init.h"
#include "server/sv_main.h"
#include "server/sv_migration.h"
#include "server/sv_snapshot.h"

namespace {

constexpr double TICK_SECONDS = 0.05;
constexpr int CLIENTS = 18;
constexpr int COMMANDS_PER_TICK = 3;
constexpr int WORLD_ENTITIES = 1024 - CLIENTS;
constexpr int CLIENT_RATE = 25000;

// Remote clients put straight into the world: the handshake is not what is measured.
void AddClients() {
  for (int i = 0; i < CLIENTS; i++) {
    ServerClient* c = &g_svs.clients[i];
    NetAdr adr{};
    NET_SetAddressType(&adr, NA_IP);
    adr.registryIndex = static_cast<uint16_t>(i + 1);
    adr.port = static_cast<uint16_t>(28960 + i);
    Netchan_Setup(NETSRC_SERVER, &c->netchan, adr, 1000 + i, c->netchanOutgoingBuffer,
                  sizeof(c->netchanOutgoingBuffer), c->netchanFragmentBuffer, sizeof(c->netchanFragmentBuffer));
    std::snprintf(c->userinfo, sizeof(c->userinfo), "\\name\\Walker%d\\rate\\%d", i, CLIENT_RATE);
    c->state = CS_CONNECTED;
    c->snapshot.killcamBaseMessage = -1;
    SV_UpdateClientRate(c);
    ClientConnect(i, 0);
    c->statPacketsReceived = SV_ALL_STAT_PACKETS;
    c->state = CS_PRIMED;
    c->pureState = SV_PURE_CONSISTENT;
    UserCmd cmd{};
    cmd.serverTime = g_svs.time;
    SV_ClientEnterWorld(c, &cmd);
    GameEntity* ent = &G_GetEntities()[i];
    ent->client->sessionstate = G_SESSION_PLAYING;
    const float origin[3] = {static_cast<float>(i) * 64.0f, 0, 0}, angles[3] = {0, 0, 0};
    G_InstallGameContext();
    ClientSpawn(ent, origin, angles);
    G_RemoveGameContext();
  }
}

std::vector<GameEntity*> AddWorldEntities() {
  std::vector<GameEntity*> ents;
  for (int i = 0; i < WORLD_ENTITIES; i++) {
    GameEntity* e = G_Spawn();
    const float at[3] = {static_cast<float>(i % 32) * 40.0f, 400.0f + static_cast<float>(i / 32) * 40.0f, 0};
    G_SetEntityOrigin(e, at);
    e->s.eType = ET_SCRIPTMOVER;
    e->box = {{0, 0, 8}, {8, 8, 8}};
    e->contents = 1;
    SV_LinkEntity(e);
    ents.push_back(e);
  }
  return ents;
}

// A tenth of the world moves.
void MoveTenth(std::vector<GameEntity*>* world, int tick, uint32_t* noise) {
  for (size_t k = 0; k < world->size() / 10; k++) {
    GameEntity* e = (*world)[(static_cast<size_t>(tick) * 101 + k * 10) % world->size()];
    *noise = *noise * 1664525u + 1013904223u;
    e->s.pos.trBase[2] = static_cast<float>(*noise >> 20);
  }
}

void BM_ServedTick(benchmark::State& state) {
  BenchStartFloorServer();
  AddClients();
  std::vector<GameEntity*> world = AddWorldEntities();
  uint32_t noise = 1;
  int tick = 0;
  std::memset(g_sv.bytesSent, 0, sizeof(g_sv.bytesSent));
  for (auto _ : state) {
    MoveTenth(&world, tick, &noise);
    for (int i = 0; i < CLIENTS; i++) {
      ServerClient* c = &g_svs.clients[i];
      // Every client acknowledged its newest message, in a packet that arrived this tick (a
      // client silent past the timeout would be dropped and the tick would serve no one).
      c->deltaMessage = static_cast<int32_t>(c->netchan.outgoingSequence) - 1;
      c->messageAcknowledge = c->deltaMessage;
      c->lastPacketTime = g_svs.time;
      for (int k = 0; k < COMMANDS_PER_TICK; k++) {
        UserCmd cmd{};
        cmd.serverTime = g_svs.time - (COMMANDS_PER_TICK - 1 - k) * 16;
        cmd.forwardmove = 127;
        cmd.angles[1] = (tick * 300 + i * 1000) & 0xFFFF;
        SV_ClientThink(c, &cmd);
      }
      while (c->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(c);
    }
    SV_RunTick();
    tick++;
  }
  for (int i = 0; i < CLIENTS; i++) {
    if (g_svs.clients[i].state != CS_ACTIVE) state.SkipWithError("a client left the world during the run");
  }
  state.counters["tick_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * TICK_SECONDS,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Bytes sent per client per second of game time, over its rate (the counts grow between
  // packet passes, which this loop never runs).
  double sent = 0;
  for (int i = 0; i < CLIENTS; i++) sent += static_cast<double>(g_sv.bytesSent[i]);
  const double gameSeconds = static_cast<double>(tick) * TICK_SECONDS;
  state.counters["rate_share"] = sent / CLIENTS / gameSeconds / CLIENT_RATE;
  G_ShutdownLevel(true);
  Com_LeaveErrorJumpPoint();
}
BENCHMARK(BM_ServedTick)->Unit(benchmark::kMillisecond);

// The snapshot part of the same tick alone: every client's frame built, written and sent.
void BM_SnapshotsOfATick(benchmark::State& state) {
  BenchStartFloorServer();
  AddClients();
  std::vector<GameEntity*> world = AddWorldEntities();
  uint32_t noise = 1;
  int tick = 0;
  std::memset(g_sv.bytesSent, 0, sizeof(g_sv.bytesSent));
  for (auto _ : state) {
    state.PauseTiming();
    MoveTenth(&world, tick, &noise);
    for (int i = 0; i < CLIENTS; i++) {
      ServerClient* c = &g_svs.clients[i];
      c->deltaMessage = static_cast<int32_t>(c->netchan.outgoingSequence) - 1;
      c->messageAcknowledge = c->deltaMessage;
      while (c->netchan.unsentFragments) SV_Netchan_TransmitNextFragment(c);
    }
    g_svs.time += SV_TICK_MSEC;
    state.ResumeTiming();
    SV_SendClientMessages();
    tick++;
  }
  state.counters["tick_share"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * TICK_SECONDS,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  double sent = 0;
  for (int i = 0; i < CLIENTS; i++) sent += static_cast<double>(g_sv.bytesSent[i]);
  state.counters["rate_share"] = sent / CLIENTS / (static_cast<double>(tick) * TICK_SECONDS) / CLIENT_RATE;
  G_ShutdownLevel(true);
  Com_LeaveErrorJumpPoint();
}
BENCHMARK(BM_SnapshotsOfATick)->Unit(benchmark::kMillisecond);


void ArchiveOneTick() {
  g_svs.time += SV_TICK_MSEC;
  SV_CopyServerStaticHeader();
  SV_ArchiveTick();
}

void BM_ArchiveWrite(benchmark::State& state) {
  BenchStartFloorServer();
  AddClients();
  std::vector<GameEntity*> world = AddWorldEntities();
  SV_ResetSnapshotArchive();
  uint32_t noise = 1;
  int tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MoveTenth(&world, tick++, &noise);
    state.ResumeTiming();
    ArchiveOneTick();
  }
  state.counters["budget_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.001,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  G_ShutdownLevel(true);
  Com_LeaveErrorJumpPoint();
}
BENCHMARK(BM_ArchiveWrite)->Unit(benchmark::kMicrosecond);

void BM_ArchiveDeltaDecode19(benchmark::State& state) {
  BenchStartFloorServer();
  AddClients();
  std::vector<GameEntity*> world = AddWorldEntities();
  SV_ResetSnapshotArchive();
  uint32_t noise = 1;
  // Keyframes fall on every 21st frame: frame 40 is the delta 19 frames after frame 21.
  for (int tick = 0; tick <= 40; tick++) {
    MoveTenth(&world, tick, &noise);
    ArchiveOneTick();
  }
  const int32_t frames = g_svs.nextCachedSnapshotFrames, entities = g_svs.nextCachedSnapshotEntities;
  const int32_t clients = g_svs.nextCachedSnapshotClients, agents = g_svs.nextCachedSnapshotAgents;
  const int32_t scriptables = g_svs.nextCachedSnapshotScriptables;
  int decoded = 0;
  for (auto _ : state) {
    // The cache forgets the frame it decoded last time, so every pass decodes it again.
    g_svs.nextCachedSnapshotFrames = frames;
    g_svs.nextCachedSnapshotEntities = entities;
    g_svs.nextCachedSnapshotClients = clients;
    g_svs.nextCachedSnapshotAgents = agents;
    g_svs.nextCachedSnapshotScriptables = scriptables;
    const CachedSnapshotFrame* f = SV_GetCachedSnapshot(40, 0);
    if (f && f->fromDelta) decoded++;
    benchmark::DoNotOptimize(f);
  }
  if (decoded != static_cast<int>(state.iterations())) state.SkipWithError("frame 40 was not decoded as a delta");
  state.counters["budget_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 0.002,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  G_ShutdownLevel(true);
  Com_LeaveErrorJumpPoint();
}
BENCHMARK(BM_ArchiveDeltaDecode19)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
