// The HUD element frame of 18 players over a full array of 1024 elements, about 57 of each
// player's own spread through it (a third of them archived), so that every player's scan
// runs the whole array and fills both lists: against memcpy of the same bytes, the 30 current
// and 15 archived element records of each of the 18 player states.

#include <benchmark/benchmark.h>

#include <cstring>

#include "../tests/game/g_entity_pool.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/script/gsc_hud_elem.h"

namespace {

constexpr int kClients = 18;

struct Scene {
  Scene() {
    GameTest_EmptyEntityPool(10000);
    HudElem_FreeAll();
    for (int n = 0; n < kClients; n++) {
      GameEntity* ent = &G_GetEntities()[n];
      GameClient* client = G_GetClient(n);
      std::memset(client, 0, sizeof(*client));
      ent->inUse = 1;
      ent->s.number = static_cast<uint16_t>(n);
      ent->client = client;
      client->connected = 2;
      client->cs.csMember06 = 1 + n % 2;
    }
    for (int i = 0; i < HUDELEM_MAX; i++) {
      GameHudElem* hud = HudElem_Alloc(i % kClients, 0);
      hud->elem.value = static_cast<float>(i);
      hud->archived = (i / kClients) % 3 == 0;
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_HudElemRunFrame(benchmark::State& state) {
  TheScene();
  for (auto _ : state) {
    for (int n = 0; n < kClients; n++) {
      HudElem_RunFrame(G_GetClient(n), n, HUDELEM_LIST_ARCHIVED | HUDELEM_LIST_CURRENT);
    }
    benchmark::ClobberMemory();
  }
  int copies = 0;
  for (int n = 0; n < kClients; n++) {
    const PlayerState& ps = G_GetClient(n)->ps;
    for (const HudElem& e : ps.hudElems) copies += e.type != 0;
    for (const HudElem& e : ps.archivedHudElems) copies += e.type != 0;
  }
  state.counters["copies"] = copies;
}

void BM_MemcpyBaseline(benchmark::State& state) {
  TheScene();
  for (auto _ : state) {
    for (int n = 0; n < kClients; n++) {
      PlayerState* ps = &G_GetClient(n)->ps;
      for (int i = 0; i < PS_HUD_ELEMS; i++) {
        std::memcpy(&ps->hudElems[i], &HudElem_Get(n + i * kClients)->elem, sizeof(HudElem));
      }
      for (int i = 0; i < PS_ARCHIVED_HUD_ELEMS; i++) {
        std::memcpy(&ps->archivedHudElems[i], &HudElem_Get(n + (PS_HUD_ELEMS + i) * kClients)->elem,
                    sizeof(HudElem));
      }
    }
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_HudElemRunFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
