// The engine's own frames run in this process as a player in the test map's room, under its
// skylight and the sun the room list gives the world as its light 1 (content/zones/src/maps/
// mp_testmap/mp_testmap.rooms): the sun's shadow map is drawn from the room's faces and crates,
// and the world's lit program reads it, so the floor the ceiling hides from the sun is darker
// than the floor the sun reaches through the opening.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bgame/bg_pmove.h"
#include "cgame/cg_active_frame.h"
#include "cgame/predict/cg_predict.h"
#include "cl_scene_floor.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/math/math_normal.h"
#include "core/math/math_vector.h"
#include "core/platform/com_frame.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_rendertarget.h"
#include "render/backend/r_scene_passes.h"
#include "render/backend/r_thread.h"
#include "render/draw/r_draw_lists.h"
#include "render/frontend/r_dlight.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_sun_override.h"
#include "render/frontend/r_world.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/engine_target_read.h"
#include "support/reference_picture.h"

#ifndef Q7_SOURCE_DIR
#error "the reference pictures are read from the source tree"
#endif

namespace {

using q7test::Brightness;
using q7test::Check;
using q7test::ClearListDraws;
using q7test::FloorPointOfPixel;
using q7test::Frame;
using q7test::JoinAndPlay;
using q7test::kCeiling;
using q7test::kRoomHalf;
using q7test::Median;
using q7test::ReadSceneFrame;
using q7test::ShrunkPicture;

// The room's skylight, as the room list gives it.
constexpr float kSkyLo[2] = {-448.0f, -224.0f}, kSkyHi[2] = {448.0f, 368.0f};
// The row of crates (32-unit boxes along y = -48): floor near it is left out, their shadows and
// the crates themselves lie there.
constexpr float kCrateRowY = -48.0f, kCrateRowReach = 72.0f;
// Floor points this near to a shadow's edge (or the walls) are left out: the shadow map's
// texels and the partition's snapping blur the edge over a few units.
constexpr float kEdgeMargin = 24.0f;

enum class Floor { kNone, kSunlit, kShadowed };

// What the sun does to the floor point (x, y): the ray from it towards the sun leaves the room
// through the skylight (sunlit) or meets the ceiling (shadowed); kNone near an edge, a wall or
// the crates.
Floor FloorUnderSun(float x, float y, const float* toSun) {
  if (std::fabs(x) > kRoomHalf - kEdgeMargin || std::fabs(y) > kRoomHalf - kEdgeMargin) return Floor::kNone;
  if (std::fabs(y - kCrateRowY) < kCrateRowReach) return Floor::kNone;
  const float t = kCeiling / toSun[2];
  const float at[2] = {x + toSun[0] * t, y + toSun[1] * t};
  bool inside = true, outside = false;
  for (int a = 0; a < 2; a++) {
    inside &= at[a] > kSkyLo[a] + kEdgeMargin && at[a] < kSkyHi[a] - kEdgeMargin;
    outside |= at[a] < kSkyLo[a] - kEdgeMargin || at[a] > kSkyHi[a] + kEdgeMargin;
  }
  return inside ? Floor::kSunlit : outside ? Floor::kShadowed : Floor::kNone;
}

struct FloorLight {
  std::vector<float> sunlit, shadowed;
};

FloorLight SortFloorPixels(const GfxSceneDef& scene, const Frame& frame, const float* toSun) {
  FloorLight out;
  for (int py = 0; py < frame.height; py++) {
    for (int px = 0; px < frame.width; px++) {
      float x, y;
      if (!FloorPointOfPixel(scene, frame, px, py, &x, &y)) continue;
      const Floor kind = FloorUnderSun(x, y, toSun);
      const size_t pixel = size_t(py) * frame.width + px;
      if (kind == Floor::kSunlit) out.sunlit.push_back(Brightness(frame, pixel));
      if (kind == Floor::kShadowed) out.shadowed.push_back(Brightness(frame, pixel));
    }
  }
  return out;
}

int SunShadowScenario() {
  uint16_t port = 0;
  // Armed with the knife, whose view model draws nothing: no view weapon hides what the view sees.
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_war_weapon", "q7_knife_mp"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (JoinAndPlay("q7sunshadow", port)) {
    // The world's light 1 is the sun, and the scene's default volume names it.
    std::vector<GfxLight> lights(GFX_MAX_PRIMARY_LIGHTS);
    const uint32_t count = R_CopyWorldPrimaryLights(lights.data());
    Check(count >= 2 && lights[1].type == GFX_LIGHT_DIRECTIONAL && R_GetSceneWorld()->sunLightCount == 1,
          "the world's light 1 is its one sun: " + std::to_string(count) + " lights");
    int settle = 0;
    q7test::RunEngineFramesUntil([&settle]() { return ++settle > 20; }, 20000);
    const float* toSun = R_GetFrameSun()->dir;
    Check(toSun[2] > 0.8f, "the frame's sun stands high: its direction's z is " + std::to_string(toSun[2]));
    // The frames the back end draws set up the sun's shadow: the scene's sun is light 1, the
    // frame marks it, and it has partitions to draw.
    R_PauseRenderThread();
    std::string seen;
    bool casting = true;
    for (int f = 0; f < GFX_BACKEND_FRAME_COUNT; f++) {
      const GfxBackEndData* data = R_GetBackEndFrame(f);
      uint32_t marked = 0;
      const bool any = data && R_FindFirstMarkedLight(data, &marked);
      casting &= data && data->sunLightIndex == 1 && any && marked == 1 && data->sunShadow.partitionCount >= 1;
      if (data) {
        seen += " (sun " + std::to_string(data->sunLightIndex) + ", marked " + std::to_string(marked) + ", " +
                  std::to_string(data->sunShadow.partitionCount) + " partitions)";
      }
    }
    R_ResumeRenderThread();
    Check(casting, "each frame casts the sun's shadow from light 1:" + seen);

    const Frame picture = q7test::ReadSettled(ReadSceneFrame);
    const GfxSceneDef scene = CG_GetActiveFrameState(0)->scene;
    Check(!picture.rgb.empty(), "the view's scene was read");
    const FloorLight floor = SortFloorPixels(scene, picture, toSun);
    const float sunlit = Median(floor.sunlit), shadowed = Median(floor.shadowed);
    if (getenv("Q7_KEEP_PICTURES") && !picture.rgb.empty()) {
      q7test::RgbPicture out;
      out.width = static_cast<uint32_t>(picture.width);
      out.height = static_cast<uint32_t>(picture.height);
      out.rgb.resize(picture.rgb.size());
      for (size_t i = 0; i < picture.rgb.size(); i++) {
        out.rgb[i] = static_cast<uint8_t>(std::lround(std::clamp(picture.rgb[i], 0.0f, 1.0f) * 255.0f));
      }
      q7test::WritePpm(std::filesystem::temp_directory_path() / "q7_sun_shadow_scene.ppm", out);
    }
    Check(floor.sunlit.size() >= 200 && floor.shadowed.size() >= 200,
          "the view sees the floor in the sun and under the ceiling: " + std::to_string(floor.sunlit.size()) + " and " +
              std::to_string(floor.shadowed.size()) + " pixels");
    Check(shadowed < 0.75f * sunlit, "the floor the ceiling hides from the sun is darker: median " +
                                         std::to_string(shadowed) + " against " + std::to_string(sunlit) + " in the sun");
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The crates' shadows: the sun stands across the row from the player, so that the row's shadow
// falls towards him on the floor he looks at. The crates are 32 high and stand side by side along
// the row: the floor up to 32 x |toSun.y| / toSun.z from the row's face is in their shadow, and
// the floor further out is in the sun.
constexpr float kCrateHalf = 16.0f, kCrateRowHalfLength = 240.0f;
// The settings: the shadow settings taken from the variables, their cascade count, and the sun's
// tile cache ("Disabled" by default).
constexpr uint32_t kDvarShadowSettingsOverride = 0xAA1BCCA0, kDvarSunCascades = 0xCD3D077C;
constexpr uint32_t kDvarSunShadowCache = 0x99435B40;

struct CrateFloor {
  std::vector<float> shadowed, sunlit;
};

// Floor pixels on the player's side of the row (side +1: north of it), by their distance from
// the row's face: within the crates' shadow, and in the sun past it.
CrateFloor SortCrateFloorPixels(const GfxSceneDef& scene, const Frame& frame, float side, float reach) {
  CrateFloor out;
  for (int py = 0; py < frame.height; py++) {
    for (int px = 0; px < frame.width; px++) {
      float x, y;
      if (!FloorPointOfPixel(scene, frame, px, py, &x, &y) || std::fabs(x) > kCrateRowHalfLength) continue;
      const float fromFace = (y - kCrateRowY) * side - kCrateHalf;
      const size_t pixel = size_t(py) * frame.width + px;
      if (fromFace > 4.0f && fromFace < reach - 4.0f) out.shadowed.push_back(Brightness(frame, pixel));
      if (fromFace > reach + 12.0f && fromFace < reach + 40.0f) out.sunlit.push_back(Brightness(frame, pixel));
    }
  }
  return out;
}

// What the drawers were asked since the log was cleared: the sun's partitions and its cached tiles.
struct SunDraws {
  int partitions = 0, cachedTiles = 0;
};
SunDraws ReadSunDraws() {
  SunDraws draws;
  R_PauseRenderThread();
  const GfxListDrawRecord* log;
  const int n = R_GetListDrawLog(&log);
  for (int i = 0; i < n; i++) {
    draws.partitions += log[i].drawer == R_DRAWER_SUN_CASCADE;
    draws.cachedTiles += log[i].drawer == R_DRAWER_SUN_CACHED_PARTITION;
  }
  R_ResumeRenderThread();
  return draws;
}
// The partition count each frame in flight draws.
std::string FramePartitions(uint32_t* fewest, uint32_t* most) {
  std::string seen;
  *fewest = ~0u;
  *most = 0;
  R_PauseRenderThread();
  for (int f = 0; f < GFX_BACKEND_FRAME_COUNT; f++) {
    const GfxBackEndData* data = R_GetBackEndFrame(f);
    const uint32_t n = data ? std::min(data->sunCascadeCount, data->sunShadow.partitionCount) : 0;
    *fewest = std::min(*fewest, n);
    *most = std::max(*most, n);
    uint32_t marked = 0;
    const bool any = data && R_FindFirstMarkedLight(data, &marked);
    seen += " " + std::to_string(n) + (any ? " marked " + std::to_string(marked) : " none marked");
  }
  R_ResumeRenderThread();
  return seen;
}

int CrateShadowScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  // The sun's tile cache on (it is off by default) from the renderer's start.
  Dvar_SetIntByHash(kDvarSunShadowCache, "", 1);
  if (JoinAndPlay("q7crateshadow", port)) {
    // The first player stands where every run puts him, across the row from the sun.
    const PlayerState* ps = CG_PredictedPlayerState(0);
    const float side = ps->origin[1] > kCrateRowY ? 1.0f : -1.0f;
    const float* toSun = R_GetFrameSun()->dir;
    Check(toSun[1] * side < -0.3f && toSun[2] > 0.5f,
          "the sun stands across the row from the player: its direction's y is " + std::to_string(toSun[1]));
    const float reach = 2.0f * kCrateHalf * std::fabs(toSun[1]) / std::max(toSun[2], 0.5f);
    Check(R_HaveCachedSunShadows(), "the renderer has the sun's cached tiles");
    // Down at the floor beside the row, from where the player stands, for every frame that
    // follows (the client's angles are the view's less the deltas).
    const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
    float look[3] = {-eye[0] * 0.5f, kCrateRowY + side * 40.0f - eye[1], -eye[2]};
    const q7test::LookAngles view = q7test::LookAnglesAlong(look);
    const auto lookDown = [&view]() { q7test::LookThere(view); };
    int settle = 0;
    q7test::RunEngineFramesUntil([&]() { lookDown(); return ++settle > 10; }, 20000);
    Dvar_SetBoolByHash(kDvarShadowSettingsOverride, "", true);

    int before = 2;  // the setting's default
    for (int cascades : {1, 3}) {
      Dvar_SetIntByHash(kDvarSunCascades, "", cascades);
      const std::string name = "sun_crates_" + std::to_string(cascades) + "_cascade";
      ClearListDraws();
      settle = 0;
      q7test::RunEngineFramesUntil([&]() { lookDown(); return ++settle > 20; }, 20000);
      uint32_t fewest, most;
      const std::string seen = FramePartitions(&fewest, &most);
      Check(fewest == static_cast<uint32_t>(cascades) && most == fewest,
            name + ": each frame in flight draws as many partitions as asked:" + seen);
      const SunDraws changed = ReadSunDraws();

      const Frame picture = q7test::ReadSettled(ReadSceneFrame);
      Check(!picture.rgb.empty(), name + ": the view's scene was read");
      if (picture.rgb.empty()) continue;
      const GfxSceneDef scene = CG_GetActiveFrameState(0)->scene;
      const CrateFloor floor = SortCrateFloorPixels(scene, picture, side, reach);
      Check(floor.shadowed.size() >= 200 && floor.sunlit.size() >= 200,
            name + ": the view sees the floor in the crates' shadow and past it: " +
                std::to_string(floor.shadowed.size()) + " and " + std::to_string(floor.sunlit.size()) + " pixels");
      const float shadowed = Median(floor.shadowed), sunlit = Median(floor.sunlit);
      Check(shadowed < 0.75f * sunlit, name + ": the floor in the crates' shadow is darker: median " +
                                           std::to_string(shadowed) + " against " + std::to_string(sunlit));
      // Past the first partition (which covers only the floor near the player) the later ones
      // hold the ceiling's shadow: the floor on the sun's side of the row, under the ceiling as
      // the sun sees it, is dark there, and the floor the sun reaches through the opening is not.
      if (cascades > 1) {
        const FloorLight far = SortFloorPixels(scene, picture, toSun);
        Check(far.shadowed.size() >= 200 && far.sunlit.size() >= 200,
              name + ": the view sees the floor under the ceiling and in the sun: " +
                  std::to_string(far.shadowed.size()) + " and " + std::to_string(far.sunlit.size()) + " pixels");
        const float underCeiling = Median(far.shadowed), inSun = Median(far.sunlit);
        Check(underCeiling < 0.75f * inSun, name + ": the floor the ceiling hides from the sun is darker: median " +
                                                std::to_string(underCeiling) + " against " + std::to_string(inSun));
      }
      const std::string difference = q7test::DifferenceFromReference(
          std::filesystem::path(Q7_SOURCE_DIR) / ("tests/client/engine/reference/" + name + ".ppm"), name,
          ShrunkPicture(picture));
      Check(difference.empty(), name + ": " + difference);

      // The same frame drawn again: the tiles cached while the view settled are copied, none is
      // drawn again, and the picture is the same to the last bit.
      ClearListDraws();
      for (int i = 0; i < 4; i++) Com_Frame();
      const SunDraws again = ReadSunDraws();
      const Frame second = ReadSceneFrame();
      // Fewer partitions than before keep the first ones' tiles; a new partition draws its own.
      Check((changed.cachedTiles > 0) == (cascades > before),
            name + ": " + std::to_string(changed.cachedTiles) + " cached tiles drawn after the change from " +
                std::to_string(before) + " partitions");
      before = cascades;
      Check(again.partitions > 0 && again.cachedTiles == 0,
            name + ": the frames drawn again draw the partitions (" + std::to_string(again.partitions) +
                " lists) and no cached tile (" + std::to_string(again.cachedTiles) + " lists)");
      q7test::CheckDrawnAgainAlike(name, picture, second);
    }

    // The sun turned by the direction override (lower, and round towards the east) still casts
    // from light 1: the light turns with the frame's sun.
    const float turned[3] = {toSun[0] + 0.2f, toSun[1], toSun[2] - 0.2f};
    float overridden[3] = {turned[0], turned[1], turned[2]};
    Math_NormalizeVec3(overridden);
    R_SetSunDirectionOverride(overridden, 0);
    settle = 0;
    q7test::RunEngineFramesUntil([&]() { lookDown(); return ++settle > 20; }, 20000);
    uint32_t fewest, most;
    const std::string seen = FramePartitions(&fewest, &most);
    bool fromLight1 = true;
    R_PauseRenderThread();
    for (int f = 0; f < GFX_BACKEND_FRAME_COUNT; f++) {
      const GfxBackEndData* data = R_GetBackEndFrame(f);
      uint32_t marked = 0;
      fromLight1 &= data && R_FindFirstMarkedLight(data, &marked) && marked == 1;
    }
    R_ResumeRenderThread();
    Check(fewest >= 1 && fromLight1, "with the sun's direction overridden each frame in flight casts from light 1:" + seen);
    const float* moved = R_GetFrameSun()->dir;
    Check(Vec3_Dot(moved, overridden) > 0.9999f, "the frame's sun takes the overridden direction");
    R_ClearSunDirectionOverride();
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineSunShadowRunTest, TheFloorTheCeilingHidesFromTheSunIsDarkerThanTheSunlitFloor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(SunShadowScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineSunShadowRunTest, TheCratesShadowTheFloorAtOneAndThreeCascadesAndAFrameDrawnAgainRedrawsNoCachedTile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(CrateShadowScenario), ::testing::ExitedWithCode(0), "");
}
