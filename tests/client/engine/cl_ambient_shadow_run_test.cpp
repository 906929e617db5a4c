// The engine's own frames run in this process as a player in the test map's room. Each crate of
// the row carries an occlusion volume reaching 16 units past its sides: under the light set
// "mp_testmap_mdao" (content/zones/src/maps/createart/mp_testmap_lightsets_hdr.csv: the map's own
// with "mdao" on and no easing of the occlusion on bright pixels) the crates' volumes darken the
// floor beside the row and leave the floor further out as it was; under the map's own light set
// ("mdao" off) nothing changes. The column's volume hangs on a bone: its shadow comes from the
// posed skeleton the view's occluders ask the client game for. Without ambient shadows the
// level's screen-space occlusion alone darkens the crates' creases and feet ("mp_testmap_ssao").

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cgame/art/cg_light_sets.h"
#include "cgame/cg_active_frame.h"
#include "cgame/predict/cg_predict.h"
#include "cl_scene_floor.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_thread.h"
#include "render/frontend/r_mdao_gather.h"
#include "render/frontend/r_scene.h"
#include "render/resources/post/r_occlusion.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Brightness;
using q7test::Check;
using q7test::FloorPointOfPixel;
using q7test::Frame;
using q7test::JoinAndPlay;
using q7test::Median;
using q7test::ReadSceneFrame;

// The row of crates (32-unit boxes along y = -48, x from -272 to 272).
constexpr float kCrateRowY = -48.0f, kCrateHalf = 16.0f, kCrateRowHalfLength = 240.0f;
// Where the map places the column (8 x 8, 64 high) whose volume hangs on its first bend bone
// (content/zones/src/models/q7_bender.json, 16 units past its sides).
constexpr float kColumn[2] = {0.0f, 460.0f};
constexpr float kColumnHalf = 4.0f;
// North of the crates and the pillar, which stand between the spawns and the column.
constexpr float kClearOfTheCrates = 260.0f;
constexpr float kNearTheColumn = 110.0f;
// The screen-space technique, off here so that only the ambient shadows darken.
constexpr uint32_t kDvarAoTechnique = 0x100AC508;
// Whether the renderer leaves out the targets of features its settings turn off.
constexpr uint32_t kDvarFeatureChoice = 0x603E4785;

// Floor pixels inside an occluder's volumes and past their reach.
struct ShadowFloor {
  std::vector<float> beside, further;
};

// On the player's side of the row, by the distance from the row's face.
ShadowFloor SortRowFloorPixels(const GfxSceneDef& scene, const Frame& frame) {
  const float side = scene.viewOrigin[1] > kCrateRowY ? 1.0f : -1.0f;
  ShadowFloor out;
  for (int py = 0; py < frame.height; py++) {
    for (int px = 0; px < frame.width; px++) {
      float x, y;
      if (!FloorPointOfPixel(scene, frame, px, py, &x, &y) || std::fabs(x) > kCrateRowHalfLength) continue;
      const float fromFace = (y - kCrateRowY) * side - kCrateHalf;
      const size_t pixel = size_t(py) * frame.width + px;
      if (fromFace > 1.0f && fromFace < 8.0f) out.beside.push_back(Brightness(frame, pixel));
      if (fromFace > 28.0f && fromFace < 60.0f) out.further.push_back(Brightness(frame, pixel));
    }
  }
  return out;
}

// Nearer the eye than the column's face (which hides none of it), by the distance from its axis.
ShadowFloor SortColumnFloorPixels(const GfxSceneDef& scene, const Frame& frame) {
  const float toEye[2] = {scene.viewOrigin[0] - kColumn[0], scene.viewOrigin[1] - kColumn[1]};
  const float eyeDistance = std::hypot(toEye[0], toEye[1]);
  ShadowFloor out;
  for (int py = 0; py < frame.height; py++) {
    for (int px = 0; px < frame.width; px++) {
      float x, y;
      if (!FloorPointOfPixel(scene, frame, px, py, &x, &y)) continue;
      const float dx = x - kColumn[0], dy = y - kColumn[1];
      if ((dx * toEye[0] + dy * toEye[1]) / eyeDistance < kColumnHalf + 1.0f) continue;
      const float fromAxis = std::hypot(dx, dy);
      const size_t pixel = size_t(py) * frame.width + px;
      if (fromAxis > 6.0f && fromAxis < 12.0f) out.beside.push_back(Brightness(frame, pixel));
      if (fromAxis > 30.0f && fromAxis < 60.0f) out.further.push_back(Brightness(frame, pixel));
    }
  }
  return out;
}

// Down at the floor beside the row, from where the player stands.
q7test::LookAngles LookAtTheRow() {
  const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
  const float side = eye[1] > kCrateRowY ? 1.0f : -1.0f;
  float look[3] = {-eye[0] * 0.5f, kCrateRowY + side * 40.0f - eye[1], -eye[2]};
  return q7test::LookAnglesAlong(look);
}

q7test::LookAngles LookAtTheColumnsFoot() {
  const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
  float d[3] = {kColumn[0] - eye[0], kColumn[1] - eye[1], -eye[2]};
  return q7test::LookAnglesAlong(d);
}

// From either spawn a crate or the pillar stands between the player and the column: north past
// them first, then towards the column.
q7test::LookAngles WalkUpToTheColumn() {
  const bool walked = q7test::WalkNorthPast(kClearOfTheCrates);
  const bool near = walked && q7test::RunEngineFramesUntil(
                                  []() {
                                    const float* at = CG_PredictedPlayerState(0)->origin;
                                    q7test::LookThere(LookAtTheColumnsFoot());
                                    return std::hypot(at[0] - kColumn[0], at[1] - kColumn[1]) <= kNearTheColumn;
                                  },
                                  15000);
  CmdBuf_AddText(0, "-forward\n");
  Check(walked && near, "the player walks north of the crates and up to the column");
  int frames = 0;
  q7test::RunEngineFramesUntil([&]() { q7test::LookThere(LookAtTheColumnsFoot()); return ++frames > 10; }, 20000);
  return LookAtTheColumnsFoot();
}

// Whether every frame in flight asks for ambient shadows in its first view; `occluders` (when
// given) counts the volumes each frame gathered, as "ellipsoids+boxes" per frame.
bool FramesAskForAmbientShadows(bool* all, std::string* occluders = nullptr) {
  R_PauseRenderThread();
  bool any = false;
  *all = true;
  for (int f = 0; f < GFX_BACKEND_FRAME_COUNT; f++) {
    const GfxBackEndData* data = R_GetBackEndFrame(f);
    const bool on = data && (data->views[0].flags & GFX_VIEW_MODEL_AO) && data->views[0].post.occlusion.ambientShadows;
    any |= on;
    *all &= on;
    if (occluders && data && data->occluders)
      *occluders += " " + std::to_string(data->occluders->ellipsoidCount.load()) + "+" +
                    std::to_string(data->occluders->boxCount.load());
  }
  R_ResumeRenderThread();
  return any;
}

// Frames run until every frame in flight asks for ambient shadows, so that the next read is of
// a frame drawn with them (two equal reads of older frames would look settled too).
bool RunUntilFramesAskForAmbientShadows() {
  return q7test::RunEngineFramesUntil(
      []() {
        bool all = false;
        FramesAskForAmbientShadows(&all);
        return all;
      },
      20000);
}

// The view's scene once 20 frames have looked there.
Frame SettledLookingAt(const q7test::LookAngles& view) {
  int frames = 0;
  q7test::RunEngineFramesUntil([&]() { q7test::LookThere(view); return ++frames > 20; }, 20000);
  return q7test::ReadSettled(ReadSceneFrame);
}

// The view's technique in the frame the back end draws next.
uint32_t DrawnTechnique() {
  R_PauseRenderThread();
  const GfxBackEndData* data = R_GetBackEndFrame(0);
  const uint32_t technique = data ? data->views[0].ambientOcclusion : 0;
  R_ResumeRenderThread();
  return technique;
}

// Pixels the first frame draws darker than the second, as the occlusion darkens them.
size_t DarkerPixels(const Frame& a, const Frame& b) {
  size_t darker = 0;
  for (size_t i = 0; i < a.rgb.size() / 3; i++) darker += Brightness(a, i) < 0.95f * Brightness(b, i) - 0.01f;
  return darker;
}

// A scene the player looks at under the map's own light set and under "mp_testmap_mdao".
struct ShadowScene {
  const char* player;
  const char* occluder;  // as the checks name it
  q7test::LookAngles (*place)();  // where the player looks from, once it has joined
  ShadowFloor (*sort)(const GfxSceneDef&, const Frame&);
  size_t pixels;  // the fewest the view sees of each part of the floor
};

int AmbientShadowScenario(const ShadowScene& s) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  // Without a depth prepass the renderer's feature choice makes no ambient-shadow targets (they
  // come with the depth-of-field features): every feature's targets, from the renderer's start.
  Dvar_SetBoolByHash(kDvarFeatureChoice, "", false);
  if (JoinAndPlay(s.player, port)) {
    Check(R_AmbientShadowTargetsMade(), "the renderer made the ambient shadows' targets");
    const q7test::LookAngles view = s.place();
    const auto settle = [&view]() { return SettledLookingAt(view); };
    Dvar_SetIntByHash(kDvarAoTechnique, "", 0);

    const Frame off = settle();
    bool all = false;
    Check(!FramesAskForAmbientShadows(&all), "without the light set's mdao no frame asks for ambient shadows");
    CG_ForceLightSet(0, "mp_testmap_mdao", 0);
    Check(RunUntilFramesAskForAmbientShadows(), "with it every frame in flight asks for ambient shadows");
    const Frame on = settle();
    std::string occluders;
    FramesAskForAmbientShadows(&all, &occluders);
    Check(all, "with it every frame in flight still asks for ambient shadows");
    CG_ReleaseForcedLightSet(0, 0);
    const Frame offAgain = settle();
    Check(!off.rgb.empty() && !on.rgb.empty() && off.rgb.size() == on.rgb.size(), "the view's scene was read");
    if (!off.rgb.empty() && off.rgb.size() == on.rgb.size()) {
      const GfxSceneDef scene = CG_GetActiveFrameState(0)->scene;
      const ShadowFloor a = s.sort(scene, off), b = s.sort(scene, on);
      Check(a.beside.size() >= s.pixels && a.further.size() >= s.pixels,
            std::string("the view sees the floor beside ") + s.occluder + " and further out: " +
                std::to_string(a.beside.size()) + " and " + std::to_string(a.further.size()) + " pixels");
      const float besideOff = Median(a.beside), besideOn = Median(b.beside);
      const float furtherOff = Median(a.further), furtherOn = Median(b.further);
      Check(besideOn < 0.8f * besideOff, std::string("the ambient shadow of ") + s.occluder +
                                             " darkens the floor beside it: median " + std::to_string(besideOn) +
                                             " against " + std::to_string(besideOff) +
                                             "; occluders gathered by the frames in flight:" + occluders);
      Check(std::fabs(furtherOn - furtherOff) <= 0.03f * furtherOff,
            "the floor past the volumes' reach keeps its light: median " + std::to_string(furtherOn) + " against " +
                std::to_string(furtherOff));
      q7test::CheckDrawnAgainAlike(std::string(s.player) + "_off", off, offAgain);
    }
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The level's own screen-space occlusion under a light set whose "mdao" is off and which does
// not ease the occlusion on bright pixels ("mp_testmap_ssao"): the renderer's own technique
// darkens corners and contacts and brightens nothing, and the open floor keeps its light.
int ScreenSpaceOcclusionScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (JoinAndPlay("q7screenocclusion", port)) {
    const q7test::LookAngles view = LookAtTheRow();
    const auto settle = [&view]() { return SettledLookingAt(view); };
    CG_ForceLightSet(0, "mp_testmap_ssao", 0);
    const Frame on = settle();
    bool all = false;
    Check(!FramesAskForAmbientShadows(&all), "the light set asks for no ambient shadows");
    const uint32_t technique = DrawnTechnique();
    Check(technique == 2, "the view runs the renderer's own high technique: " + std::to_string(technique));
    Dvar_SetIntByHash(kDvarAoTechnique, "", 0);
    const Frame off = settle();
    Check(!off.rgb.empty() && off.rgb.size() == on.rgb.size(), "the view's scene was read");
    if (!off.rgb.empty() && off.rgb.size() == on.rgb.size()) {
      const GfxSceneDef scene = CG_GetActiveFrameState(0)->scene;
      const ShadowFloor a = SortRowFloorPixels(scene, off), b = SortRowFloorPixels(scene, on);
      Check(a.beside.size() >= 100 && a.further.size() >= 100,
            "the view sees the floor beside the crates and further out: " + std::to_string(a.beside.size()) +
                " and " + std::to_string(a.further.size()) + " pixels");
      // Occlusion only darkens: pixels it touches get darker, none brighter.
      size_t darker = 0, brighter = 0;
      for (size_t i = 0; i < on.rgb.size() / 3; i++) {
        const float with = Brightness(on, i), without = Brightness(off, i);
        darker += with < 0.95f * without - 0.01f;
        brighter += with > 1.02f * without + 0.01f;
      }
      const float besideOff = Median(a.beside), besideOn = Median(b.beside);
      const float furtherOff = Median(a.further), furtherOn = Median(b.further);
      fprintf(stderr, "occlusion: %zu darker %zu brighter; beside %f / %f further %f / %f\n", darker, brighter,
              besideOn, besideOff, furtherOn, furtherOff);
      Check(darker >= 50, "the occlusion darkens the scene's corners: " + std::to_string(darker) + " pixels");
      Check(brighter == 0, "the occlusion brightens nothing: " + std::to_string(brighter) + " pixels");
      Check(besideOn < 0.99f * besideOff, "the occlusion darkens the crates' contact corner: median " +
                                              std::to_string(besideOn) + " against " + std::to_string(besideOff));
      Check(std::fabs(furtherOn - furtherOff) <= 0.03f * furtherOff,
            "the open floor keeps its light: median " + std::to_string(furtherOn) + " against " +
                std::to_string(furtherOff));
    }
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The occlusion lock under the same light set: a strength of 0 set alone leaves the level's
// occlusion; with the lock on it turns the occlusion off, and the crates' feet are drawn as with
// the technique off.
int OcclusionOverrideScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (JoinAndPlay("q7occlusionlock", port)) {
    const q7test::LookAngles view = LookAtTheRow();
    const auto settle = [&view]() { return SettledLookingAt(view); };
    CG_ForceLightSet(0, "mp_testmap_ssao", 0);
    Dvar_SetFloatByHash(R_DVAR_HASH_AO_OVERRIDE_STRENGTH, "", 0.0f);
    const Frame unlocked = settle();
    Check(DrawnTechnique() == 2, "without the lock the level's strength keeps the high technique: " +
                                     std::to_string(DrawnTechnique()));
    Dvar_SetBoolByHash(R_DVAR_HASH_AO_OVERRIDE, "", true);
    const Frame locked = settle();
    Check(DrawnTechnique() == 0, "under the lock the strength setting's 0 turns the occlusion off: " +
                                     std::to_string(DrawnTechnique()));
    Dvar_SetBoolByHash(R_DVAR_HASH_AO_OVERRIDE, "", false);
    Dvar_SetIntByHash(kDvarAoTechnique, "", 0);
    const Frame off = settle();
    const bool read = !off.rgb.empty() && off.rgb.size() == unlocked.rgb.size() && off.rgb.size() == locked.rgb.size();
    Check(read, "the view's scene was read");
    if (read) {
      const GfxSceneDef scene = CG_GetActiveFrameState(0)->scene;
      const ShadowFloor a = SortRowFloorPixels(scene, off), b = SortRowFloorPixels(scene, unlocked),
                        c = SortRowFloorPixels(scene, locked);
      Check(a.beside.size() >= 100, "the view sees the floor beside the crates: " + std::to_string(a.beside.size()));
      const size_t before = DarkerPixels(unlocked, off), after = DarkerPixels(locked, off);
      const float besideOff = Median(a.beside), besideUnlocked = Median(b.beside), besideLocked = Median(c.beside);
      fprintf(stderr, "override: %zu darker unlocked, %zu locked; beside %f / %f / %f\n", before, after,
              besideUnlocked, besideLocked, besideOff);
      Check(before >= 50, "without the lock the occlusion darkens the corners: " + std::to_string(before) + " pixels");
      Check(besideUnlocked < 0.99f * besideOff, "without the lock the crates' feet are darker: median " +
                                                    std::to_string(besideUnlocked) + " against " +
                                                    std::to_string(besideOff));
      Check(after == 0, "under the lock nothing is darkened: " + std::to_string(after) + " pixels");
      Check(std::fabs(besideLocked - besideOff) <= 0.005f * besideOff,
            "under the lock the crates' feet keep their light: median " + std::to_string(besideLocked) + " against " +
                std::to_string(besideOff));
    }
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

const ShadowScene kCrateRow = {"q7ambientshadow", "the crates", LookAtTheRow, SortRowFloorPixels, 100};
const ShadowScene kColumnOnItsBone = {"q7columnshadow", "the column's volume on its bone", WalkUpToTheColumn,
                                      SortColumnFloorPixels, 50};

}  // namespace

TEST(EngineAmbientShadowRunTest, TheCratesVolumesDarkenTheFloorBesideThemWithTheLightSetsMdao) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario([] { return AmbientShadowScenario(kCrateRow); }),
              ::testing::ExitedWithCode(0), "");
}

TEST(EngineAmbientShadowRunTest, TheColumnsVolumeFollowsItsBoneAndDarkensTheFloorAroundIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario([] { return AmbientShadowScenario(kColumnOnItsBone); }),
              ::testing::ExitedWithCode(0), "");
}

TEST(EngineAmbientShadowRunTest, TheLevelsScreenSpaceOcclusionDarkensTheCratesFootWithoutAmbientShadows) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ScreenSpaceOcclusionScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineAmbientShadowRunTest, TheOcclusionLockWithAZeroStrengthSettingTakesTheCratesFootDarkeningAway) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(OcclusionOverrideScenario), ::testing::ExitedWithCode(0), "");
}
