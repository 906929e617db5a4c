// The engine's own frames run in this process as a player in the test map's room, facing the
// column by the west wall (a script model whose surface carries a collision part from its zone),
// and fires: the client game's own bullet meets the column, never the player who fired it; the
// impact plays there with the column as its mark's target, the mark is cut from the column's
// collision triangles into the column's own mark list, and the column is drawn with the mark on
// it, where the bullet hit.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_trace.h"
#include "cl_mark_pixels.h"
#include "cl_scene_floor.h"
#include "collision/cm_trace.h"
#include "core/config/cmd_buffer.h"
#include "core/math/math_vector.h"
#include "fx/fx_system.h"
#include "fx/marks/fx_marks.h"
#include "platform/gpu_device.h"

namespace {

using q7test::Check;
using q7test::Frame;
using q7test::MarkPixelsAround;

// Where the map places the column (8 x 8, 64 high, content/zones/src/models/q7_bender.skin.json)
// and the point the view looks at: a little above its middle.
constexpr float kColumn[2] = {0.0f, 460.0f};
constexpr float kColumnHalf = 4.0f, kColumnHeight = 64.0f;
constexpr float kAim[3] = {0.0f, 460.0f, 40.0f};
// North of the crate and the pillar (content/zones/src/maps/mp_testmap/mp_testmap.map, y up to 192).
constexpr float kClearOfTheCrates = 260.0f;
// Close enough that the rifle's widest hip spread (2 degrees) stays within the column's half width.
constexpr float kNearTheColumn = 96.0f;
// Nearer than this the view may meet the column's top or miss it; backing off stops past the
// second figure, which leaves a slow frame's overshoot (a player runs under 100 units in one)
// inside the distance above.
constexpr float kTooNearTheColumn = 40.0f, kBackOffFromTheColumn = 48.0f;
// What a bullet's trace stops at.
constexpr uint32_t kBulletContents = 0x280E831;
// The impact effect (its mark: cl_mark_pixels.h).
constexpr const char* kImpactEffect = "vfx/weaponimpact/bullet_impact";
constexpr float kMarkRadius = q7test::kImpactMarkRadius;

// The marks on entities, and the nearest of them to a point.
struct EntityMarks {
  int count = 0;
  int entity = -1;
  float nearest = 1e9f;
  float origin[3] = {};
};
EntityMarks ReadEntityMarks(const float* point) {
  EntityMarks out;
  const MarkSystem* marks = FX_GetMarkSystem(0);
  for (uint32_t list = 0; list < MARK_ENTITY_LISTS; list++) {
    int guard = 0;
    for (uint32_t m = marks->entityListHeads[list]; m != MARK_NONE && guard++ < static_cast<int>(MARK_POOL_MARKS);
         m = marks->marks[m].next) {
      const Mark& mark = marks->marks[m];
      out.count++;
      float d = 0.0f;
      for (int k = 0; k < 3; k++) d += (mark.origin[k] - point[k]) * (mark.origin[k] - point[k]);
      if (std::sqrt(d) >= out.nearest) continue;
      out.nearest = std::sqrt(d);
      out.entity = static_cast<int>(list);
      for (int k = 0; k < 3; k++) out.origin[k] = mark.origin[k];
    }
  }
  return out;
}

// Where the view puts a point on the frame (false behind the eye or off the frame).
bool ProjectToFrame(const GfxSceneDef& scene, const float* point, const Frame& frame, int* x, int* y) {
  float d[3], v[3] = {};
  for (int k = 0; k < 3; k++) d[k] = point[k] - scene.viewOrigin[k];
  for (int a = 0; a < 3; a++)
    for (int k = 0; k < 3; k++) v[a] += d[k] * scene.viewAxis[a][k];
  if (v[0] < 1.0f) return false;
  *x = static_cast<int>(0.5f * frame.width * (1.0f - v[1] / (v[0] * scene.tanHalfFovX)));
  *y = static_cast<int>(0.5f * frame.height * (1.0f - v[2] / (v[0] * scene.tanHalfFovY)));
  return *x >= 0 && *y >= 0 && *x < frame.width && *y < frame.height;
}


// The impacts the client game played, with the entity each one's mark goes on.
struct Impact {
  int entity;
  float origin[3];
};
std::vector<Impact> s_impacts;
void Observe(const CgEventOutput& out) {
  if (out.kind != CG_OUT_EFFECT || !out.name || std::strcmp(out.name, kImpactEffect) != 0) return;
  if (s_impacts.size() < 64) s_impacts.push_back({out.entityNum, {out.origin[0], out.origin[1], out.origin[2]}});
}

bool OnTheColumn(const float* at) {
  return std::fabs(at[0] - kColumn[0]) <= kColumnHalf + 0.5f && std::fabs(at[1] - kColumn[1]) <= kColumnHalf + 0.5f &&
         at[2] >= 0.0f && at[2] <= kColumnHeight;
}

int ModelMarkScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  if (q7test::JoinAndPlay("q7modelmark", port, q7test::InProcessPicture::kSmall)) {
    const bool armed = q7test::RunEngineFramesUntil([]() { return CG_PredictedPlayerState(0)->weapon != 0; },
                                                    q7test::kEngineStartPatienceMs);
    Check(armed, "the player holds a weapon");
    // From either spawn point a crate or the pillar stands between the player and the column:
    // the player walks north past them first, then towards the column until the rifle's spread
    // is narrower there than the column.
    const bool walked = q7test::WalkNorthPast(kClearOfTheCrates);
    const auto towardsColumn = [](const float* from) {
      float d[3] = {kAim[0] - from[0], kAim[1] - from[1], kAim[2] - from[2]};
      return q7test::LookAnglesAlong(d);
    };
    const bool near = walked && q7test::RunEngineFramesUntil(
                                    [&]() {
                                      const float* at = CG_PredictedPlayerState(0)->origin;
                                      q7test::LookThere(towardsColumn(CG_GetActiveFrameState(0)->scene.viewOrigin));
                                      return std::hypot(at[0] - kColumn[0], at[1] - kColumn[1]) <= kNearTheColumn;
                                    },
                                    q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-forward\n");
    Check(walked && near, "the player walks north of the crate and the pillar and up to the column");
    // The release reaches the player in the next frame, which a loaded machine can make long:
    // the player comes to rest before its distance from the column is judged.
    const bool stopped = near && q7test::RunEngineFramesUntil(
                                     [&]() {
                                       q7test::LookThere(towardsColumn(CG_GetActiveFrameState(0)->scene.viewOrigin));
                                       const float* v = CG_PredictedPlayerState(0)->velocity;
                                       return std::hypot(v[0], v[1]) < 1.0f;
                                     },
                                     q7test::kEngineStartPatienceMs);
    Check(stopped || !near, "the player comes to rest by the column");
    // The column does not stop a player: on a loaded machine one slow frame can carry the walk
    // into it, where the view no longer meets its face. Step back out to a shooting distance.
    const auto fromColumn = []() {
      const float* at = CG_PredictedPlayerState(0)->origin;
      return std::hypot(at[0] - kColumn[0], at[1] - kColumn[1]);
    };
    if (near && fromColumn() < kTooNearTheColumn) {
      CmdBuf_AddText(0, "+back\n");
      const bool backed = q7test::RunEngineFramesUntil(
          [&]() {
            q7test::LookThere(towardsColumn(CG_GetActiveFrameState(0)->scene.viewOrigin));
            return fromColumn() >= kBackOffFromTheColumn;
          },
          q7test::kEngineStartPatienceMs);
      CmdBuf_AddText(0, "-back\n");
      Check(backed, "the player steps back from the column to a shooting distance");
      const bool rested = backed && q7test::RunEngineFramesUntil(
                                        [&]() {
                                          const float* v = CG_PredictedPlayerState(0)->velocity;
                                          return std::hypot(v[0], v[1]) < 1.0f;
                                        },
                                        q7test::kEngineStartPatienceMs);
      Check(rested || !backed, "the player comes to rest at the shooting distance");
    }
    float eye[3];
    for (int k = 0; k < 3; k++) eye[k] = CG_GetActiveFrameState(0)->scene.viewOrigin[k];
    q7test::LookAngles look = towardsColumn(eye);
    auto frames = [&](int n) {
      int done = 0;
      q7test::RunEngineFramesUntil(
          [&]() {
            q7test::LookThere(look);
            return ++done > n;
          },
          q7test::kEngineStartPatienceMs);
    };
    frames(20);
    for (int k = 0; k < 3; k++) eye[k] = CG_GetActiveFrameState(0)->scene.viewOrigin[k];
    look = towardsColumn(eye);
    frames(5);
    for (int k = 0; k < 3; k++) eye[k] = CG_GetActiveFrameState(0)->scene.viewOrigin[k];
    Check(ReadEntityMarks(kAim).count == 0, "no mark lies on an entity before the shot");
    // The view meets the column's collision part: the column's entity number, for the shot.
    const int self = CG_GetLocalClientGlobals(0)->clientNum;
    float end[3];
    for (int k = 0; k < 3; k++) end[k] = eye[k] + 2.0f * (kAim[k] - eye[k]);
    TraceResult tr;
    float at[3];
    CG_TracePoint(&tr, eye, end, self, kBulletContents);
    for (int k = 0; k < 3; k++) at[k] = eye[k] + (end[k] - eye[k]) * tr.fraction;
    const bool onColumn = tr.hitType == TRACE_HIT_ENTITY && OnTheColumn(at);
    const int column = onColumn ? static_cast<int>(tr.hitId) : -1;
    Check(onColumn, "the view meets the column: at " + std::to_string(at[0]) + " " + std::to_string(at[1]) + " " +
                        std::to_string(at[2]) + ", hit type " + std::to_string(tr.hitType) + ", seen from " +
                        std::to_string(eye[0]) + " " + std::to_string(eye[1]) + " " + std::to_string(eye[2]));
    // Before the shot the column shows nothing of the mark's colour there: the first of a few
    // frames read back that shows the point counts.
    int beforeX = 0, beforeY = 0, beforePixels = -1;
    bool beforeOnFrame = false;
    for (int i = 0; i < 10 && !beforeOnFrame; i++) {
      if (i > 0) frames(1);
      const Frame before = q7test::ReadSceneFrame();
      beforeOnFrame = !before.rgb.empty() &&
                      ProjectToFrame(CG_GetActiveFrameState(0)->scene, at, before, &beforeX, &beforeY);
      if (beforeOnFrame) beforePixels = MarkPixelsAround(before, beforeX, beforeY, 8);
    }
    Check(beforeOnFrame && beforePixels == 0, "the column holds none of the mark's colour before the shot: " +
                                                  std::to_string(beforePixels) + " pixels of it around (" +
                                                  std::to_string(beforeX) + ", " + std::to_string(beforeY) + ")");
    // A real shot: the client game's own bullet meets the column and its impact plays there,
    // with the column as the entity its mark goes on.
    s_impacts.clear();
    CG_SetEventObserver(Observe);
    CmdBuf_AddText(0, "+attack\n");
    const bool impacted = q7test::RunEngineFramesUntil(
        [&]() {
          q7test::LookThere(look);
          return !s_impacts.empty();
        },
        q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-attack\n");
    frames(10);
    CG_SetEventObserver(nullptr);
    Check(impacted, "the shot played the impact effect");
    const Impact first = impacted ? s_impacts[0] : Impact{-1, {}};
    Check(first.entity == column && OnTheColumn(first.origin),
          "the bullet's first impact is on the column, with the column as its entity: at " +
              std::to_string(first.origin[0]) + " " + std::to_string(first.origin[1]) + " " +
              std::to_string(first.origin[2]) + " on entity " + std::to_string(first.entity) + " (the column is " +
              std::to_string(column) + ")");
    bool selfHit = false;
    for (const Impact& i : s_impacts) selfHit |= i.entity == self;
    Check(!selfHit, "no impact of the player's own shots lies on the player");
    for (int k = 0; k < 3; k++) at[k] = first.origin[k];
    // A mark on an animated model lies in its bone's bind-pose space: the column's root bone
    // stands at the model's origin, so the mark lies where the bullet hit less the origin.
    const float onModel[3] = {at[0] - kColumn[0], at[1] - kColumn[1], at[2]};
    const EntityMarks marks = ReadEntityMarks(onModel);
    Check(marks.count > 0 && marks.entity == column && marks.nearest < 0.5f,
          "the impact left a mark on the column's list where it hit: " + std::to_string(marks.count) +
              " marks on entities, the nearest " + std::to_string(marks.nearest) + " away on entity " +
              std::to_string(marks.entity) + " (the column is " + std::to_string(column) + ")");
    // The column took the impact's mark, not the floor or the wall behind it.
    int worldMarksThere = 0;
    const MarkSystem* markSystem = FX_GetMarkSystem(0);
    int guard = 0;
    for (uint32_t m = markSystem->worldListHead; m != MARK_NONE && guard++ < static_cast<int>(MARK_POOL_MARKS);
         m = markSystem->marks[m].next) {
      float d = 0.0f;
      for (int k = 0; k < 3; k++) d += (markSystem->marks[m].origin[k] - at[k]) * (markSystem->marks[m].origin[k] - at[k]);
      worldMarksThere += std::sqrt(d) < kMarkRadius ? 1 : 0;
    }
    Check(worldMarksThere == 0, "no mark on the world lies where the bullet hit the column: " +
                                    std::to_string(worldMarksThere));
    // Drawn on the posed column: the mark's colour within its radius of where the bullet hit.
    int atMark = 0, x = 0, y = 0, radius = 0;
    bool onFrame = false;
    for (int i = 0; i < 20 && first.entity == column && atMark < 9; i++) {
      frames(1);
      const Frame f = q7test::ReadSceneFrame();
      const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
      onFrame = !f.rgb.empty() && ProjectToFrame(scene, at, f, &x, &y);
      float forward = 0.0f;
      for (int k = 0; k < 3; k++) forward += (at[k] - scene.viewOrigin[k]) * scene.viewAxis[0][k];
      radius = forward > 1.0f ? static_cast<int>(std::ceil(0.5f * f.width * kMarkRadius / (forward * scene.tanHalfFovX))) : 0;
      atMark = onFrame ? MarkPixelsAround(f, x, y, radius + 2) : 0;
    }
    Check(onFrame && atMark >= 9, "the mark is drawn on the column where the bullet hit: " + std::to_string(atMark) +
                                      " pixels of its colour within " + std::to_string(radius + 2) + " of (" +
                                      std::to_string(x) + ", " + std::to_string(y) + ")");
    Check(Gpu_GetValidationMessageCount() == 0,
          std::string("the validation layers stay quiet: ") + Gpu_GetLastValidationMessage());
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineModelMarkRunTest, AShotAtTheColumnHitsItAndItsImpactMarkIsDrawnOnIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ModelMarkScenario), ::testing::ExitedWithCode(0), "");
}
