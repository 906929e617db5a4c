// The engine's own frames run in this process as a player on the test map: the map's art comes
// with it, its art volumes bound to the fog records, light sets and sound zones its files name,
// the room's zone without reverb and its light set handed to the view.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "cgame/art/cg_art.h"
#include "cgame/art/cg_art_fog.h"
#include "cgame/art/cg_light_sets.h"
#include "cgame/art/cg_sound_tables.h"
#include "cgame/view/cg_view.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "collision/cm_load.h"
#include "sound/snd_init.h"
#include "sound/snd_reverb_levels.h"
#include "sound/snd_voice.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

int MapArtScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7mapart", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    const CgVisionSetFogTable* fogs = CG_GetVisionSetFogTable();
    const CgLightSetTable* sets = CG_GetLightSetTable();
    const CgSoundTables* sound = CG_GetSoundTables();
    const CgArtBindings* b = CG_GetArtBindings();
    Check(fogs->count == 3 && !strcmp(fogs->fogs[1].name, "mp_testmap_crate") && !strcmp(fogs->fogs[2].name, "mp_testmap_pillar"),
          "the fog script's three records");
    Check(sets->commonCount == 1 && sets->count == 5, "the common light set and the map's four");
    // A client of a remote server installs the level's collision map at its start, before the art.
    uint32_t volumes = 0;
    CM_GetArtVolumes(&volumes);
    Check(volumes == 4, "the collision map's four art volumes, not " + std::to_string(volumes));
    Check(sound->zoneCount == 2 && sound->mapSoundZoneIndex == 0,
          "the map's sound zones, its own first: " + std::to_string(sound->zoneCount));
    Check(b->mapFogIndex == 0 && b->mapLightSetIndex == 1, "the map's own fog and light set");
    Check(b->volumeFogIndex[0] == 0 && b->volumeLightSetIndex[0] == 1 && b->volumeSoundZoneIndex[0] == 0,
          "the room's volume binds the room's records");
    Check(b->volumeFogIndex[1] == 1 && b->volumeLightSetIndex[1] == 2 && b->volumeSoundZoneIndex[1] == 1,
          "the crate's volume binds the crate's records");
    // The room's zone names a filter and no reverb (the engine's sound runs measure the dry mix
    // there); the crate's zone has one.
    Check(!SND_IsReverbLevelActive(CG_SOUND_ZONE_REVERB_LEVEL), "the room's zone adds no reverb");
    Check(sound->zones[0].reverbIndex == CG_SOUND_RECORD_NONE && sound->zones[1].reverbIndex == 1 &&
              sound->reverbs[1].dryLevel == 0.7f,
          "the crate's zone names its reverb, the room's none");
    // A few frames hand the blended light set to the view: the room's exposure of 10.33.
    q7test::RunEngineFramesUntil([]() { return CG_GetViewState(0)->scene.lightSet.toneMapExposure == 10.33f; }, 5000);
    Check(CG_GetViewState(0)->scene.lightSet.toneMapExposure == 10.33f,
          "the view gets the room's exposure, not " + std::to_string(CG_GetViewState(0)->scene.lightSet.toneMapExposure));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineMapArtRunTest, TheTestMapsArtVolumesBindItsArt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(MapArtScenario), ::testing::ExitedWithCode(0), "");
}
