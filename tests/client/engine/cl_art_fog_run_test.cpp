// The engine's own frames run in this process as a player in the test map's room: the fog of the
// room's art volume (content/zones/src/maps/createart/mp_testmap_fog_hdr.gsc) becomes the frame's
// fog record, which the view's fog constants are built from, and a fog forced by name replaces it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "cgame/cg_art_volumes.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "render/frontend/r_fog.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

// A fog of the test map's script as the renderer's record holds it: the density ln 2 over the
// halfway distance; the colour over its largest channel, in sRGB (the brightness is the colour's
// intensity), packed blue lowest, opaque.
struct ScriptFog {
  const char* name;
  float startDist, halfwayDist;
  uint32_t color;
};
constexpr ScriptFog kRoomFog = {"mp_testmap", 128, 2048, 0xFFEBF5FF};  // 0.5, 0.55, 0.6
constexpr ScriptFog kCrateFog = {"mp_testmap_crate", 16, 256, 0xFFFFFFFF};  // 0.4 grey

bool FrameFogIs(const ScriptFog& fog) {
  const GfxFog* f = R_GetFrameFog();
  return std::fabs(f->density - 0.6931472f / fog.halfwayDist) < 1e-7f && f->startdist == fog.startDist &&
         f->color == fog.color && !f->atmosFogEnabled;
}

std::string Describe() {
  const GfxFog* f = R_GetFrameFog();
  char text[160];
  snprintf(text, sizeof(text), "frame fog density %g start %g colour %08X, slot 0 \"%s\"", f->density, f->startdist,
           f->color, CG_GetFogSlots(0)->slots[0].name);
  return text;
}

int ArtFogScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7artfog", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended");
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    // The room's volume holds every spawn point: once its transition has run, its fog is the
    // frame's.
    q7test::RunEngineFramesUntil([]() { return FrameFogIs(kRoomFog); }, 5000);
    Check(FrameFogIs(kRoomFog), "the room's fog is the frame's: " + Describe());
    // A fog forced by name takes the slot, and so the frame, at once.
    CG_ForceFogByName(0, kCrateFog.name, 0.0f);
    q7test::RunEngineFramesUntil([]() { return FrameFogIs(kCrateFog); }, 5000);
    Check(FrameFogIs(kCrateFog), "the forced fog is the frame's: " + Describe());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineArtFogRunTest, TheRoomsFogAndAForcedFogBecomeTheFramesFog) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ArtFogScenario), ::testing::ExitedWithCode(0), "");
}
