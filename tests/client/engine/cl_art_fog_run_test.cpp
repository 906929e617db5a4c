// The engine's own frames run in this process as a player in the test map's room: the fog of the
// room's art volume (content/zones/src/maps/createart/mp_testmap_fog_hdr.gsc) becomes the frame's
// fog record, which the view's fog constants are built from and the view's post-opaque pass
// applies (none with the fog switched off), and a fog forced by name replaces it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "cgame/cg_art_volumes.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_rendertarget.h"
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

// The renderer's fog switch (on by default); off, every view's fog is neutral.
constexpr uint32_t kFogSetting = 0x48A28030;

// What the post-opaque pass of the scene views of both frames the renderer keeps is given: the
// room's fog (its script's colour, linear, and opacity) on a view that starts on the scene's
// second target, which the pass flips back; or no fog and the scene target itself.
std::string PostOpaqueFogMismatch(bool fogged) {
  const float density = fogged ? 0.6931472f / kRoomFog.halfwayDist : 0.0f;
  const float colour[3] = {0.5f, 0.55f, 0.6f};
  int views = 0;
  for (int i = 0; i < 2; i++) {
    const GfxBackEndData* frame = R_GetBackEndFrame(i);
    if (!frame || frame->viewCount == 0) continue;
    views++;
    const GfxViewInfo& view = frame->views[0];
    const GfxViewFog& fog = view.post.fog;
    bool ok = std::fabs(fog.density - density) < 1e-7f &&
              view.sceneTarget == (fogged ? R_RENDERTARGET_SCENE_PINGPONG : R_RENDERTARGET_SCENE);
    if (fogged) {
      ok = ok && fog.model == 0 && fog.startDistance == kRoomFog.startDist && std::fabs(fog.maxOpacity - 0.8f) < 1e-6f;
      for (int k = 0; k < 3; k++) ok = ok && std::fabs(fog.color[k] - colour[k]) < 0.01f;
    }
    if (!ok) {
      char text[200];
      snprintf(text, sizeof(text), "frame %d: density %g start %g opacity %g colour %g %g %g, scene target %u", i,
               fog.density, fog.startDistance, fog.maxOpacity, fog.color[0], fog.color[1], fog.color[2],
               view.sceneTarget);
      return text;
    }
  }
  return views ? "" : "no frame has a view";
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
    for (int i = 0; i < 4; i++) Com_Frame();
    const std::string on = PostOpaqueFogMismatch(true);
    Check(on.empty(), "the room's fog reaches the post-opaque pass: " + on);
    Dvar_SetBoolByHash(kFogSetting, nullptr, false);
    for (int i = 0; i < 4; i++) Com_Frame();
    const std::string off = PostOpaqueFogMismatch(false);
    Check(off.empty(), "with the fog off the pass has none: " + off);
    Dvar_SetBoolByHash(kFogSetting, nullptr, true);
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
