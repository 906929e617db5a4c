// The engine's own frames run in this process as a player on the test map, whose level script
// places a one-shot effect entity (a bullet impact's effect above the floor) and triggers it
// when the server asks (content/zones/src/scripts/maps/mp/mp_testmap.gsa): the player's effects
// play it once, where the entity stands, and play nothing before the trigger.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_system.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

constexpr const char* kEffect = "vfx/weaponimpact/bullet_impact";
constexpr float kEffectOrigin[3] = {0.0f, 224.0f, 64.0f};

// The effects of the definition that have elements alive (the entity keeps its effect's record
// for as long as it stays), and the place of the last one found.
int LiveEffects(float* origin) {
  EffectSystem* system = FX_GetSystem(0);
  int n = 0;
  for (int pos = system->firstActive; pos != system->endActive; ++pos) {
    const FxEffect* e = FX_EffectFromHandle(system, system->ring[pos % FX_EFFECT_LIMIT]);
    if (!e->def || !e->def->name || std::strcmp(e->def->name, kEffect) != 0) continue;
    bool elements = false;
    for (uint32_t first : e->firstElem) elements = elements || first != FX_HANDLE_NONE;
    if (!elements) continue;
    n++;
    std::memcpy(origin, e->spawn.origin, 3 * sizeof(float));
  }
  return n;
}

const ClientEntity* FindEffectEntity() {
  const ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
  for (int i = 0; snap && i < snap->numEntities; i++) {
    const ClientEntity* cent = CG_GetClientEntity(0, snap->entities[i].number);
    if (cent && cent->currentState.eType == ET_FX) return cent;
  }
  return nullptr;
}

int OneShotScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_testmap_fx", "1"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7fxentity", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  int frames = 0;
  const bool active = q7test::RunEngineFramesUntil(
      [&]() { return CL_GetConnectionState(0) == CA_ACTIVE && ++frames > 30; }, q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  float origin[3] = {};
  Check(LiveEffects(origin) == 0, "nothing plays the effect before the trigger");
  server->Send("set scr_testmap_fx_fire 1");
  const ClientEntity* entity = nullptr;
  int most = 0;
  const bool played = q7test::RunEngineFramesUntil(
      [&]() {
        entity = entity ? entity : FindEffectEntity();
        most = std::max(most, LiveEffects(origin));
        return most > 0;
      },
      q7test::kEngineStartPatienceMs);
  Check(entity != nullptr, "the effect entity is in the player's snapshots");
  Check(played, "the triggered entity's effect plays on the player's client");
  float d = 0.0f;
  for (int k = 0; k < 3; k++) d += (origin[k] - kEffectOrigin[k]) * (origin[k] - kEffectOrigin[k]);
  Check(std::sqrt(d) < 1.0f, "where the entity stands: " + std::to_string(origin[0]) + " " +
                                 std::to_string(origin[1]) + " " + std::to_string(origin[2]));
  // The effect lives a second; the entity stays, and a trigger plays it only once.
  frames = 0;
  q7test::RunEngineFramesUntil(
      [&]() {
        most = std::max(most, LiveEffects(origin));
        return LiveEffects(origin) == 0 && ++frames > 30;
      },
      q7test::kEngineStartPatienceMs);
  Check(most == 1, "one effect for one trigger, " + std::to_string(most) + " at most");
  Check(LiveEffects(origin) == 0 && FindEffectEntity() != nullptr, "the effect ended while its entity stays");
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineEffectEntityRunTest, ATriggeredOneShotEffectEntityPlaysOnceOnThePlayersClient) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(OneShotScenario), ::testing::ExitedWithCode(0), "");
}
