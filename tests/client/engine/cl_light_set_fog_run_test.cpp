// The engine's own frames run in this process as a player in the test map's room: the active
// light set's fog reaches the renderer's fog slot 5 of the player's view once a retrieved-fog fade
// has run, follows a light-set transition through the blend of the two sets' fogs, and goes back
// when the forced set is let go.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cgame/art/cg_art.h"
#include "cgame/art/cg_art_fog.h"
#include "cgame/art/cg_light_set_fog.h"
#include "cgame/art/cg_light_sets.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "render/resources/r_fog_settings.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

const AtmosFogSettings* Slot5() { return R_GetFogSettingsSlot(0, CG_LIGHT_SET_FOG_SLOT); }

// The density the renderer's record should hold for a vision-set fog of the map, and its fog
// colour as bytes blue, green, red, alpha.
struct MapFog {
  float density;
  uint8_t bytes[4];
};
MapFog ExpectedFog(const char* name) {
  MapFog out = {};
  const uint16_t index = CG_FindVisionSetFog(name);
  if (index >= CG_GetVisionSetFogTable()->count) return out;
  const VisionSetFog& v = CG_GetVisionSetFogTable()->fogs[index];
  out.density = 0.6931472f / v.halfwaydist;
  const float rgba[4] = {v.red, v.green, v.blue, v.maxopacity};
  const int order[4] = {2, 1, 0, 3};
  for (int i = 0; i < 4; i++) {
    const float c = std::floor(rgba[order[i]] * 255.0f + 0.5f);
    out.bytes[i] = static_cast<uint8_t>(c < 0.0f ? 0.0f : c > 255.0f ? 255.0f : c);
  }
  return out;
}

bool SlotHolds(const MapFog& fog) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&Slot5()->colors[0]);
  return Slot5()->densities[0] == fog.density && !std::memcmp(b, fog.bytes, 4);
}

int LightSetFogScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7lsfog", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    q7test::RunEngineFramesUntil([]() { return CG_GetArtFrameState(0)->lastSoundZoneVolume == 0; }, 5000);
    const LightSetBlendState* blend = CG_GetLightSetBlendState();
    Check(blend->slots[blend->activeSlot] && !strcmp(blend->slots[blend->activeSlot]->name, "mp_testmap"),
          "the room's light set is active");
    const MapFog room = ExpectedFog("mp_testmap"), pillar = ExpectedFog("mp_testmap_pillar");
    Check(room.density > 0.0f && pillar.density > room.density, "the map has the room's and the pillar's fogs");
    // Without a fade the light set's fog stays out of the renderer.
    int frames = 0;
    q7test::RunEngineFramesUntil([&frames]() { return ++frames > 10; }, 5000);
    Check(Slot5()->densities[0] == 0.0f, "no fade, no fog in slot 5");
    // A fade that has run: from now on the active set's fog is the renderer's.
    CgLightSetFogClient* client = CG_GetLightSetFogClient(0);
    client->fade.startTime = 1;
    client->fade.duration = 1;
    q7test::RunEngineFramesUntil([&room]() { return SlotHolds(room); }, 5000);
    Check(SlotHolds(room), "slot 5 holds the room's fog: density " + std::to_string(Slot5()->densities[0]));
    Check(!strcmp(client->output.name, "mp_testmap"), "the output vision is the room's");
    // The pillar's light set forced over 4 s: its fog comes in through the blend of the two.
    CG_ForceLightSet(0, "mp_testmap_pillar", 4000);
    int blended = 0, backwards = 0;
    float last = Slot5()->densities[0];
    q7test::RunEngineFramesUntil(
        [&]() {
          const float d = Slot5()->densities[0];
          if (d > room.density && d < pillar.density && !strcmp(client->output.name, "__blend")) blended++;
          if (d < last) backwards++;
          last = d;
          return SlotHolds(pillar);
        },
        20000);
    Check(SlotHolds(pillar), "slot 5 ends at the pillar's fog: density " + std::to_string(Slot5()->densities[0]));
    Check(blended > 0, "frames in between show the blend of the two fogs");
    Check(backwards == 0, "the blend never goes back toward the room's fog");
    Check(!strcmp(client->output.name, "mp_testmap_pillar"), "the output vision is the pillar's");
    // Let go at once: the room's fog again.
    CG_ReleaseForcedLightSet(0, 0);
    q7test::RunEngineFramesUntil([&room]() { return SlotHolds(room); }, 5000);
    Check(SlotHolds(room), "released, slot 5 holds the room's fog again");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineLightSetFogRunTest, TheActiveLightSetsFogReachesTheRenderersSlotFive) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(LightSetFogScenario), ::testing::ExitedWithCode(0), "");
}
