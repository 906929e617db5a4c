// The engine's own frames run in this process as a player in the test map's room: the fog of the
// room's art volume (content/zones/src/maps/createart/mp_testmap_fog_hdr.gsc) becomes the frame's
// fog record, which the view's fog constants are built from and the view's post-opaque pass
// applies (none with the fog switched off) to the room's walls by their depth, and a fog forced
// by name replaces it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cgame/art/cg_art_volumes.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/math/math_normal.h"
#include "core/platform/com_frame.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_screenshot.h"
#include "render/backend/r_thread.h"
#include "render/frontend/r_fog.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/engine_target_read.h"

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
// second target, which the pass flips back; or no fog, and the scene target itself unless the
// level's occlusion runs the pass all the same.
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
              view.sceneTarget ==
                  (fogged || view.ambientOcclusion ? R_RENDERTARGET_SCENE_PINGPONG : R_RENDERTARGET_SCENE);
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

// The scene's colour (packed 11-11-10 floats) and the view depth of each pixel, read between two
// of the render thread's frames.
struct SceneRead {
  std::vector<uint32_t> colour;
  std::vector<float> depth;
  bool operator==(const SceneRead& o) const { return colour == o.colour && depth == o.depth; }
};
SceneRead ReadScene() {
  SceneRead r;
  const GfxRenderTarget* scene = R_GetRenderTarget(R_RENDERTARGET_SCENE);
  const GfxRenderTarget* depth = R_GetRenderTarget(R_RENDERTARGET_FLOAT_Z);
  if (!scene || !depth || scene->format != R_FORMAT_R11G11B10_FLOAT || depth->format != R_FORMAT_R32_FLOAT ||
      !scene->width || scene->width != depth->width || scene->height != depth->height) {
    return r;
  }
  const size_t n = static_cast<size_t>(scene->width) * scene->height;
  r.colour.resize(n);
  r.depth.resize(n);
  R_PauseRenderThread();
  const bool read = R_ReadRenderTargetPixels(R_RENDERTARGET_SCENE, 0, 0, scene->width, scene->height, 4,
                                             reinterpret_cast<uint8_t*>(r.colour.data())) &&
                    R_ReadRenderTargetPixels(R_RENDERTARGET_FLOAT_Z, 0, 0, depth->width, depth->height, 4,
                                             reinterpret_cast<uint8_t*>(r.depth.data()));
  R_ResumeRenderThread();
  if (!read) r = {};
  return r;
}

// The scene once the player is at rest.
SceneRead ReadSettledScene() { return q7test::ReadSettled(ReadScene); }

// Fog on against fog off for the same view: every drawn pixel past the fog's start moves towards
// the fog's colour by 1 - exp(-density x (depth - start)), at most the opacity. Empty when it does.
std::string FoggedPixelsMismatch(const SceneRead& on, const SceneRead& off) {
  if (on.colour.empty() || on.colour.size() != off.colour.size()) return "no scene read";
  const float density = 0.6931472f / kRoomFog.halfwayDist, fogColour[3] = {0.5f, 0.55f, 0.6f};
  size_t fogged = 0, agree = 0, far = 0, worst = 0;
  float worstOff = 0;
  for (size_t i = 0; i < on.colour.size(); i++) {
    const float z = off.depth[i];
    if (z >= 1e20f) {
      far++;
      continue;
    }
    // Only where the fog is plain to see, away from edges the two reads may sample apart.
    if (on.depth[i] != z || z < kRoomFog.startDist + 256) continue;
    const float f = std::min(1.0f - std::exp(-density * (z - kRoomFog.startDist)), 0.8f);
    vec3_t a, b;
    Vec3_UnpackR11G11B10(on.colour[i], a);
    Vec3_UnpackR11G11B10(off.colour[i], b);
    float error = 0;
    for (int k = 0; k < 3; k++) {
      const float expected = b[k] + f * (fogColour[k] - b[k]);
      error = std::max(error, std::fabs(a[k] - expected) / (0.02f + 0.03f * expected));
    }
    fogged++;
    agree += error <= 1.0f;
    if (error > worstOff) worstOff = error, worst = i;
  }
  const size_t pixels = on.colour.size();
  if (fogged * 10 < pixels || agree * 20 < fogged * 19) {
    char text[240];
    vec3_t a, b;
    Vec3_UnpackR11G11B10(on.colour[worst], a);
    Vec3_UnpackR11G11B10(off.colour[worst], b);
    snprintf(text, sizeof(text),
             "%zu of %zu pixels past the fog's start (%zu at the far plane), %zu as the fog says; worst at depth %g: "
             "%g %g %g fogged, %g %g %g plain",
             fogged, pixels, far, agree, off.depth[worst], a[0], a[1], a[2], b[0], b[1], b[2]);
    return text;
  }
  return "";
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
    const SceneRead fogged = ReadSettledScene();
    Dvar_SetBoolByHash(kFogSetting, nullptr, false);
    for (int i = 0; i < 4; i++) Com_Frame();
    const std::string off = PostOpaqueFogMismatch(false);
    Check(off.empty(), "with the fog off the pass has none: " + off);
    const std::string pixels = FoggedPixelsMismatch(fogged, ReadSettledScene());
    Check(pixels.empty(), "the fog covers the walls by their depth: " + pixels);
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
