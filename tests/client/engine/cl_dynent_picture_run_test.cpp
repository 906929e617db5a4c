// The engine's own frames run in this process as a player on the test map, who looks at the
// map's two dynamic barrels (dark red, a colour nothing else in the room has): each is drawn
// where its pose stands, the clutter barrel again where the player's shots carried it, and the
// destructible one no more once the shots break it. Likewise the map's brush entity, a cube of
// the brush models' brick red by the east wall: drawn where its pose stands until shots break it.
// And the clutter barrel set down on open floor casts the sun's shadow there.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "cgame/cg_active_frame.h"
#include "cgame/dynent/cg_dynent.h"
#include "client/engine/cl_scene_floor.h"
#include "core/config/cmd_buffer.h"
#include "core/math/math_quat.h"
#include "render/frontend/r_sun_override.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/reference_picture.h"

#ifndef Q7_SOURCE_DIR
#error "the reference pictures are read from the source tree"
#endif

namespace {

using q7test::Check;
using q7test::Frame;
using q7test::Median;

constexpr uint16_t kDestructible = 0, kClutter = 1;
// The barrel model's box about its pose: centre (0, 0, 48), half extents (32, 32, 48).
constexpr float kBoxCentre[3] = {0, 0, 48}, kBoxHalf[3] = {32, 32, 48};
// The brush entity's cube (brush model 2) about its pose.
constexpr uint16_t kBrushCube = 0;
constexpr float kCubeCentre[3] = {0, 0, 12}, kCubeHalf[3] = {12, 12, 12};

// An entity of one of the two lists with its box about its pose.
struct Placed {
  int list;
  uint16_t index;
  const float* centre;
  const float* half;
};
constexpr Placed Barrel(uint16_t index) { return {0, index, kBoxCentre, kBoxHalf}; }
constexpr Placed kCube = {1, kBrushCube, kCubeCentre, kCubeHalf};

// A pixel of the barrel's dark red: red well above green, blue near green, however the room
// lights it (the block the level script moves is a browner red, with less blue).
bool IsBarrelRed(const Frame& f, size_t pixel) {
  const float r = f.rgb[pixel * 3], g = f.rgb[pixel * 3 + 1], b = f.rgb[pixel * 3 + 2];
  return r > 0.08f && r > 1.8f * g && b > 0.7f * g && b < 1.4f * g;
}

// A pixel of the brush models' brick red: as red, with less blue than green.
bool IsBrickRed(const Frame& f, size_t pixel) {
  const float r = f.rgb[pixel * 3], g = f.rgb[pixel * 3 + 1], b = f.rgb[pixel * 3 + 2];
  return r > 0.08f && r > 1.8f * g && b < 0.7f * g;
}


// The barrel's box placed by its pose, as a rectangle of the frame.
struct ScreenBox {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  int Area() const { return x1 < x0 ? 0 : (x1 - x0 + 1) * (y1 - y0 + 1); }
  bool Holds(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  std::string Text() const {
    return "(" + std::to_string(x0) + ", " + std::to_string(y0) + ") - (" + std::to_string(x1) + ", " + std::to_string(y1) + ")";
  }
};
ScreenBox BoxOnScreen(const GfxSceneDef& scene, const Frame& f, const DynEntityPose& pose, const Placed& what) {
  Mat33 axis;
  Quat_ToAxis(pose.quat, axis);
  float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
  for (int corner = 0; corner < 8; corner++) {
    float p[3];
    for (int k = 0; k < 3; k++) p[k] = pose.origin[k];
    for (int j = 0; j < 3; j++) {
      const float local = what.centre[j] + ((corner >> j) & 1 ? what.half[j] : -what.half[j]);
      for (int k = 0; k < 3; k++) p[k] += local * axis[j][k];
    }
    float px, py;
    if (!q7test::ProjectToFrame(scene, f, p, &px, &py)) return {};
    lo[0] = std::min(lo[0], px), lo[1] = std::min(lo[1], py), hi[0] = std::max(hi[0], px), hi[1] = std::max(hi[1], py);
  }
  ScreenBox b;
  b.x0 = std::max(0, static_cast<int>(std::floor(lo[0])));
  b.y0 = std::max(0, static_cast<int>(std::floor(lo[1])));
  b.x1 = std::min(f.width - 1, static_cast<int>(std::ceil(hi[0])));
  b.y1 = std::min(f.height - 1, static_cast<int>(std::ceil(hi[1])));
  return b;
}

// The entity's red pixels inside and outside its box on the screen.
struct RedPixels {
  int inside = 0, outside = 0;
};
RedPixels CountRed(const Frame& f, const ScreenBox& box, bool (*isRed)(const Frame&, size_t)) {
  RedPixels n;
  for (int y = 0; y < f.height; y++) {
    for (int x = 0; x < f.width; x++) {
      if (!isRed(f, size_t(y) * f.width + x)) continue;
      (box.Holds(x, y) ? n.inside : n.outside)++;
    }
  }
  return n;
}

// The middle of the entity's box in the world.
void BoxMiddle(const DynEntityPose& pose, const Placed& what, float* out) {
  Mat33 axis;
  Quat_ToAxis(pose.quat, axis);
  for (int k = 0; k < 3; k++) {
    out[k] = pose.origin[k] + what.centre[0] * axis[0][k] + what.centre[1] * axis[1][k] + what.centre[2] * axis[2][k];
  }
}

// The view turned to the middle of the entity's box for the coming frame.
void LookAtEntity(const Placed& what) {
  float middle[3];
  BoxMiddle(*DynEnt_GetPose(what.list, what.index), what, middle);
  const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
  float to[3] = {middle[0] - eye[0], middle[1] - eye[1], middle[2] - eye[2]};
  q7test::LookThere(q7test::LookAnglesAlong(to));
}

// What the player sees looking at an entity once the view is at rest, with the entity's box on
// the screen.
struct EntityView {
  Frame frame;
  ScreenBox box;
  RedPixels red;
};
EntityView SeeEntity(const Placed& what, bool (*isRed)(const Frame&, size_t)) {
  int settle = 0;
  q7test::RunEngineFramesUntil([&]() { LookAtEntity(what); return ++settle > 10; }, 20000);
  EntityView v;
  v.frame = q7test::ReadSettled([&]() { LookAtEntity(what); return q7test::ReadSceneFrame(); });
  if (v.frame.rgb.empty()) return v;
  v.box = BoxOnScreen(CG_GetActiveFrameState(0)->scene, v.frame, *DynEnt_GetPose(what.list, what.index), what);
  v.red = CountRed(v.frame, v.box, isRed);
  return v;
}
EntityView SeeBarrel(uint16_t index) { return SeeEntity(Barrel(index), IsBarrelRed); }

// The entity is drawn where its pose stands: its red fills much of its box on the screen and
// little lies outside it.
void CheckDrawnInItsBox(const std::string& what, const EntityView& v) {
  Check(!v.frame.rgb.empty() && v.box.Area() > 0, what + ": the scene was read and its box is ahead");
  Check(v.red.inside * 2 > v.box.Area() && v.red.outside * 20 < v.box.Area(),
        what + ": " + std::to_string(v.red.inside) + " red pixels in its box " + v.box.Text() + " of " +
            std::to_string(v.box.Area()) + ", " + std::to_string(v.red.outside) + " outside it");
}

float MovedSq(uint16_t index, int list = 0) {
  const float* at = DynEnt_GetPose(list, index)->origin;
  const float* rest = DynEnt_GetDef(list, index)->restOrigin;
  float d = 0;
  for (int k = 0; k < 3; k++) d += (at[k] - rest[k]) * (at[k] - rest[k]);
  return d;
}

// Fires at the middle of the entity, following it, until done (or the patience runs out).
bool FireAt(const Placed& what, const std::function<bool()>& done) {
  for (int i = 0; i < 5; i++) {
    LookAtEntity(what);
    Com_Frame();
  }
  CmdBuf_AddText(0, "+attack\n");
  const bool seen = q7test::RunEngineFramesUntil(
      [&]() {
        LookAtEntity(what);
        return done();
      },
      q7test::kEngineStartPatienceMs);
  CmdBuf_AddText(0, "-attack\n");
  return seen;
}

int BarrelPictureScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7dynentpicture", port)) {
    Check(DynEnt_GetCount(0) == 2 && DynEnt_GetClient(0, kClutter)->model &&
              DynEnt_GetClient(0, kDestructible)->model,
          "the map's two barrels, each with its model");
    const EntityView atRest = SeeBarrel(kClutter);
    CheckDrawnInItsBox("the clutter barrel at rest", atRest);
    const std::string difference = q7test::DifferenceFromReference(
        std::filesystem::path(Q7_SOURCE_DIR) / "tests/client/engine/reference/dynent_barrel.ppm", "dynent_barrel",
        q7test::ShrunkPicture(atRest.frame));
    Check(difference.empty(), "the clutter barrel in its corner: " + difference);

    // The shots give it a body that carries it off; once its body sleeps it is let go, and it is
    // drawn where it came to rest, not where it stood.
    const bool pushed = FireAt(Barrel(kClutter), []() { return MovedSq(kClutter) > 16.0f * 16.0f; });
    Check(pushed, "the shots push the clutter barrel away: moved " + std::to_string(std::sqrt(MovedSq(kClutter))));
    const bool rested = q7test::RunEngineFramesUntil([]() { return DynEnt_GetClient(0, kClutter)->body == 0; },
                                                     q7test::kEngineStartPatienceMs);
    Check(rested, "the clutter barrel comes to rest");
    const EntityView moved = SeeBarrel(kClutter);
    CheckDrawnInItsBox("the clutter barrel where the shots left it", moved);
    Check(std::abs((moved.box.x0 + moved.box.x1) - (atRest.box.x0 + atRest.box.x1)) > 2 ||
              std::abs((moved.box.y0 + moved.box.y1) - (atRest.box.y0 + atRest.box.y1)) > 2 ||
              moved.box.Area() != atRest.box.Area(),
          "seen from the same eye, its box on the screen moved: " + atRest.box.Text() + " then " + moved.box.Text());

    // The destructible barrel stands in its corner until the shots break it; then nothing is
    // drawn there.
    const EntityView whole = SeeBarrel(kDestructible);
    CheckDrawnInItsBox("the destructible barrel", whole);
    const DynEntityClient* client = DynEnt_GetClient(0, kDestructible);
    const bool broken = FireAt(Barrel(kDestructible), [client]() { return !(client->flags & DYNENT_CLIENT_PRESENT); });
    Check(broken, "the shots break the destructible barrel: health " + std::to_string(client->health));
    const EntityView gone = SeeBarrel(kDestructible);
    Check(!gone.frame.rgb.empty() && gone.red.inside == 0,
          "the broken barrel is drawn no more: " + std::to_string(gone.red.inside) + " red pixels in its box " +
              gone.box.Text());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

int BrushPictureScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7dynentbrush", port)) {
    const DynEntityClient* client = DynEnt_GetClient(1, kBrushCube);
    Check(DynEnt_GetCount(1) == 1 && client && (client->flags & DYNENT_CLIENT_PRESENT),
          "the map's one brush entity, present");
    const EntityView whole = SeeEntity(kCube, IsBrickRed);
    CheckDrawnInItsBox("the brush entity's cube", whole);
    const std::string difference = q7test::DifferenceFromReference(
        std::filesystem::path(Q7_SOURCE_DIR) / "tests/client/engine/reference/dynent_brush.ppm", "dynent_brush",
        q7test::ShrunkPicture(whole.frame));
    Check(difference.empty(), "the brush entity by the east wall: " + difference);

    // Shots break it (pushing it about first, perhaps): then it is drawn nowhere.
    const bool broken = FireAt(kCube, [client]() { return !(client->flags & DYNENT_CLIENT_PRESENT); });
    Check(broken, "the shots break the brush entity: health " + std::to_string(client->health));
    const EntityView gone = SeeEntity(kCube, IsBrickRed);
    Check(!gone.frame.rgb.empty() && gone.red.inside + gone.red.outside == 0,
          "the broken brush entity is drawn no more: " + std::to_string(gone.red.inside) + " brick pixels in its box " +
              gone.box.Text() + ", " + std::to_string(gone.red.outside) + " outside it");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// Where the clutter barrel is set down for its shadow: open floor on the players' side of the
// crate row, in the sun through the skylight, out of the spot lights' cones.
constexpr float kShadowPlace[3] = {-150.0f, 150.0f, 0.0f};
// Floor whose ray towards the sun meets the barrel's box shrunk by this much is hidden by the
// octagon itself; floor whose ray passes the box grown by kShadowClear is not hidden at all.
constexpr float kShadowInset = -12.0f, kShadowClear = 16.0f;

// The barrel's box in the world at a pose turned by no angle.
void BarrelBoxAt(const float* origin, float* centre) {
  for (int k = 0; k < 3; k++) centre[k] = origin[k] + kBoxCentre[k];
}

struct ShadowFloor {
  std::vector<float> hiddenBefore, hiddenAfter, clearBefore, clearAfter;
};

// The floor pixels of two frames from one eye, the barrel at `from` in the first and at `to` in
// the second: those the barrel at `to` hides from the sun and those beside its shadow. Pixels
// through which either barrel is seen, or which the barrel at `from` may shade, are left out.
ShadowFloor SortBarrelShadowFloor(const GfxSceneDef& scene, const Frame& before, const Frame& after, const float* toSun,
                                  const float* from, const float* to) {
  ShadowFloor out;
  float boxFrom[3], boxTo[3];
  BarrelBoxAt(from, boxFrom);
  BarrelBoxAt(to, boxTo);
  for (int py = 0; py < after.height; py++) {
    for (int px = 0; px < after.width; px++) {
      float x, y;
      if (!q7test::FloorPointOfPixel(scene, after, px, py, &x, &y)) continue;
      if (std::fabs(x) > q7test::kRoomHalf - 24.0f || std::fabs(y) > q7test::kRoomHalf - 24.0f) continue;
      const float p[3] = {x, y, 0.0f};
      const float sun[3] = {x + toSun[0] * 400.0f, y + toSun[1] * 400.0f, toSun[2] * 400.0f};
      bool seenThrough = false;
      for (const float* box : {boxFrom, boxTo})
        seenThrough |= q7test::SegmentMeetsBox(scene.viewOrigin, p, box, kBoxHalf, 8.0f);
      if (seenThrough || q7test::SegmentMeetsBox(p, sun, boxFrom, kBoxHalf, kShadowClear)) continue;
      const size_t pixel = size_t(py) * after.width + px;
      if (q7test::SegmentMeetsBox(p, sun, boxTo, kBoxHalf, kShadowInset)) {
        out.hiddenBefore.push_back(q7test::Brightness(before, pixel));
        out.hiddenAfter.push_back(q7test::Brightness(after, pixel));
      } else if (!q7test::SegmentMeetsBox(p, sun, boxTo, kBoxHalf, kShadowClear)) {
        out.clearBefore.push_back(q7test::Brightness(before, pixel));
        out.clearAfter.push_back(q7test::Brightness(after, pixel));
      }
    }
  }
  return out;
}

int BarrelShadowScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7dynentshadow", port)) {
    const float* toSun = R_GetFrameSun()->dir;
    Check(toSun[2] > 0.5f, "the sun stands high: its direction's z is " + std::to_string(toSun[2]));
    // Down at the floor where the shadow will fall: behind the barrel's middle from the sun.
    float middle[3];
    BarrelBoxAt(kShadowPlace, middle);
    const float reach = middle[2] / std::max(toSun[2], 0.5f);
    const float shadow[3] = {middle[0] - toSun[0] * reach, middle[1] - toSun[1] * reach, 0.0f};
    const float* eye = CG_GetActiveFrameState(0)->scene.viewOrigin;
    float look[3] = {shadow[0] - eye[0], shadow[1] - eye[1], shadow[2] - eye[2]};
    const q7test::LookAngles view = q7test::LookAnglesAlong(look);
    const auto lookDown = [&view]() { q7test::LookThere(view); };
    int settle = 0;
    q7test::RunEngineFramesUntil([&]() { lookDown(); return ++settle > 20; }, 20000);
    float rest[3];
    std::memcpy(rest, DynEnt_GetPose(0, kClutter)->origin, sizeof(rest));
    const Frame before = q7test::ReadSettled([&]() { lookDown(); return q7test::ReadSceneFrame(); });

    const float level[3] = {0, 0, 0};
    DynEnt_SetPose(0, kClutter, kShadowPlace, level);
    settle = 0;
    q7test::RunEngineFramesUntil([&]() { lookDown(); return ++settle > 20; }, 20000);
    const Frame after = q7test::ReadSettled([&]() { lookDown(); return q7test::ReadSceneFrame(); });
    Check(!before.rgb.empty() && !after.rgb.empty(), "the view's scene was read with and without the barrel");
    if (!before.rgb.empty() && !after.rgb.empty()) {
      const ShadowFloor floor =
          SortBarrelShadowFloor(CG_GetActiveFrameState(0)->scene, before, after, toSun, rest, kShadowPlace);
      Check(floor.hiddenAfter.size() >= 200 && floor.clearAfter.size() >= 200,
            "the view sees the floor the barrel hides from the sun and the floor beside it: " +
                std::to_string(floor.hiddenAfter.size()) + " and " + std::to_string(floor.clearAfter.size()) +
                " pixels");
      const float hiddenBefore = Median(floor.hiddenBefore), hiddenAfter = Median(floor.hiddenAfter);
      Check(hiddenAfter < 0.75f * hiddenBefore, "the floor the barrel hides from the sun darkens: median " +
                                                    std::to_string(hiddenAfter) + " against " +
                                                    std::to_string(hiddenBefore));
      const float clearBefore = Median(floor.clearBefore), clearAfter = Median(floor.clearAfter);
      Check(std::fabs(clearAfter - clearBefore) < 0.05f * clearBefore,
            "the floor beside its shadow stays as it was: median " + std::to_string(clearAfter) + " against " +
                std::to_string(clearBefore));
    }
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineDynEntPictureRunTest, TheMapsBrushEntityIsDrawnWhereItsPoseStandsAndNoMoreOnceBroken) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(BrushPictureScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineDynEntPictureRunTest, TheMapsBarrelsAreDrawnWhereTheirPosesStandAndNoMoreOnceBroken) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(BarrelPictureScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineDynEntPictureRunTest, TheClutterBarrelSetDownInTheSunShadowsTheFloorBehindIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(BarrelShadowScenario), ::testing::ExitedWithCode(0), "");
}
