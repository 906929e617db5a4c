// The engine's own frames run in this process as a player in the test map's room: the room's art
// volume sets the fog and the sound zone, the map's colour table grades the view, the vision the
// server names reaches the scene, the water tables are read, water the server gives a surface
// turns the underwater filter on and eases the view's underwater factor in, and a map restart
// reads the art again.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cgame/art/cg_art.h"
#include "cgame/art/cg_art_volumes.h"
#include "cgame/art/cg_clut.h"
#include "cgame/art/cg_sound_tables.h"
#include "cgame/art/cg_vision.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_servercmds.h"
#include "cgame/view/cg_underwater.h"
#include "cgame/view/cg_view.h"
#include "cgame/view/cg_view_lighting.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_tokenizer.h"
#include "render/frontend/r_sun_file.h"
#include "render/frontend/r_sun_override.h"
#include "render/resources/r_material_types.h"
#include "sound/env/snd_filters.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

// A command as the server's reliable commands reach the client game.
void ServerCommand(const std::string& text) {
  Cmd_Tokenize(text.c_str());
  CG_DispatchServerCommand(0);
  Cmd_PopTokenizer();
}

int ArtVolumesScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7artvol", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    // The room's volume holds every spawn point: its fog in slot 0, its zone the last one used.
    q7test::RunEngineFramesUntil([]() { return CG_GetArtFrameState(0)->lastSoundZoneVolume == 0; }, 5000);
    const CgArtFrameState* art = CG_GetArtFrameState(0);
    const float* p = CG_GetViewState(0)->scene.playerPosition;
    Check(art->lastSoundZoneVolume == 0, "the room's sound-zone volume, not " + std::to_string(art->lastSoundZoneVolume) +
                                             " at " + std::to_string(p[0]) + " " + std::to_string(p[1]));
    Check(!strcmp(CG_GetFogSlots(0)->slots[0].name, "mp_testmap"), "the room's fog in slot 0");
    Check(art->waterSlot == -1, "the view is not in the pool");
    // The map's colour table is the base table the view hands on.
    const Clut* map = CG_GetMapClut();
    Check(map && !strcmp(map->name, "clut_mp_testmap"), "the map's colour table");
    const CgColorTableState* clut = CG_GetViewState(0)->colorTable;
    Check(clut && clut->images[0] == map, "the view's base table is the map's");
    Check(CG_GetViewState(0)->scene.colorTableEnabled, "grading is on");
    // The water tables: the map's pool and the common default kind.
    const CgWaterTables* water = CG_GetWaterTables();
    Check(water->defaultLoaded && water->kinds[CG_WATER_DEFAULT_SLOT].value13 == 500, "the default kind");
    Check(!strcmp(CM_GetMapString(water->kinds[0].volumeName) ? CM_GetMapString(water->kinds[0].volumeName) : "",
                  "pool") &&
              water->kinds[0].value15 == 65535 && !strcmp(water->kinds[0].name6, "mp_testmap_crate"),
          "the pool's kind");
    // A vision the server names for slot 0 (its 'J' command) reaches the scene.
    CG_SetVisionSlot(0, 0, "mp_testmap", 0);
    q7test::RunEngineFramesUntil([]() { return CG_GetViewState(0)->scene.vision.filmEnable; }, 5000);
    const CgSceneVision& v = CG_GetViewState(0)->scene.vision;
    Check(v.filmEnable && v.brightness == 0.05f && v.diffuseStrength == 1.2f && v.rimLight0Pitch == -30.0f,
          "the scene has the vision file's values, brightness " + std::to_string(v.brightness));
    // The view lighting samples the room's baked grid at the view: its ambient capped at a half,
    // where without a sample every channel would be a half. The west half's is (0.6, 0.55, 0.45),
    // the east half's (from x 0) a cool (0.35, 0.45, 0.7).
    const float* block = CG_GetViewLightingState()->block;
    const bool east = CG_GetActiveFrameState(0)->scene.viewOrigin[0] >= 0.0f;
    const float red = east ? 0.35f : 0.5f, blue = east ? 0.5f : 0.45f;
    Check(std::fabs(block[7] - red) < 0.01f && std::fabs(block[9] - blue) < 0.01f,
          std::string("the view lighting's ambient is the grid's of the ") + (east ? "east" : "west") + " half, red " +
              std::to_string(block[7]) + ", blue " + std::to_string(block[9]));
    // Each scene hands the client game its sun: placed when the scene has one, else forgotten,
    // whatever was placed before.
    const float up[3] = {0, 0, 1};
    CG_UpdateSunPosition(0, up);
    const auto sunMatchesScene = []() {
      const float* d = R_GetFrameSun()->dir;
      const bool sceneHasSun = d[0] != 0.0f || d[1] != 0.0f || d[2] != 0.0f;
      const float* at = CG_GetSunPosition(0);
      if (!sceneHasSun) return !at;
      const GfxSunSettings* world = R_GetWorldSunSettings();
      const float* dir = world && world->valid ? world->direction : d;
      const float* origin = CG_GetViewState(0)->origin;
      bool near = at != nullptr;
      for (int i = 0; near && i < 3; i++) near = std::fabs(at[i] - (origin[i] + 8192.0f * dir[i])) < 1.0f;
      return near;
    };
    q7test::RunEngineFramesUntil(sunMatchesScene, 5000);
    Check(sunMatchesScene(), "the client game's sun follows the scene's");
    // The server names the shallows' surface ('=' name entity): the player's own entity stands at
    // the view's point, so the view is at the surface, under water, and the player hears the
    // underwater filter fade in.
    const int self = cgameGlob[0].localPredictedState.clientNum;
    ServerCommand("= shallows " + std::to_string(self));
    const SndFilterMode* under = SND_GetFilterMode(SND_FILTER_MODE_UNDERWATER);
    // The fade runs on the mixer's clock, which a loaded machine slows.
    q7test::RunEngineFramesUntil([under]() { return under->fade.current == 1.0f; }, q7test::kEngineStartPatienceMs);
    Check(art->waterSlot == 1 && CG_GetWaterTables()->kinds[1].surfaceEntity == self,
          "the shallows take the next free kind, a copy of the default one: slot " + std::to_string(art->waterSlot));
    Check(under->fade.target == 1.0f && under->fade.current == 1.0f,
          "the underwater filter faded in: " + std::to_string(under->fade.current));
    q7test::RunEngineFramesUntil([]() { return CG_GetUnderwaterFactor(0) == 1.0f; }, 5000);
    Check(CG_GetUnderwaterFactor(0) == 1.0f && CG_IsUnderwaterView(0),
          "the view is fully under water: " + std::to_string(CG_GetUnderwaterFactor(0)));
    // A restart of the map ('k'): the art is read again, the shallows have no surface until the
    // server names it again, and the underwater filter goes.
    ServerCommand("k");
    q7test::RunEngineFramesUntil([under]() { return under->fade.current == 0.0f; }, q7test::kEngineStartPatienceMs);
    Check(art->waterSlot == -1 && CG_GetWaterTables()->kinds[1].volumeName == -1, "no water after the restart");
    Check(under->fade.target == 0.0f && under->fade.current == 0.0f,
          "the underwater filter is gone after the restart: " + std::to_string(under->fade.current));
    // The frames that faded the filter out have begun the factor's slower fade (no wait for its end).
    Check(CG_GetUnderwaterFactor(0) < 1.0f,
          "the view eases out of the water: " + std::to_string(CG_GetUnderwaterFactor(0)));
    Check(CG_GetSoundTables()->zoneCount == 2 && !strcmp(CG_GetFogSlots(0)->slots[0].name, "mp_testmap"),
          "the restart loads the map's sound zones and fog again");
    // The server forces the fog of the room's volume by its index ('A' index seconds); an index
    // past the map's volumes lets it go.
    ServerCommand("A 0 0");
    Check(art->forcedFogVolume != CG_ART_VOLUME_NONE, "the room's volume's fog is forced");
    ServerCommand("A 99 0");
    Check(art->forcedFogVolume == CG_ART_VOLUME_NONE, "an index past the volumes forces no fog");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineArtVolumesRunTest, TheRoomsVolumeAndTheMapsTablesReachTheView) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ArtVolumesScenario), ::testing::ExitedWithCode(0), "");
}
