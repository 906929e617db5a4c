// Carried-object placement over a small world made of rules: flat ground, a ledge, a slope, a
// wall, a low entity, a standable entity and a dynamic entity; the same answers on both sides.

#include "bgame/bg_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Ground: z = 0 for x < 200 (the ledge), and in the quadrant x >= 200, y < 0 (a corner of ground
// past the ledge). y > 500: a 53-degree slope. -1000 < y < -500 the top of entity 50,
// y < -1000 the top of entity 300, y in -300..-250 a dynamic entity. A wall at x = 400.
struct Ground {
  bool hit;
  float normal[3];
  uint32_t hitType;
  uint16_t entity;
};

Ground GroundAt(float x, float y) {
  if (y > 500) return {true, {0.8f, 0, 0.6f}, TRACE_HIT_ENTITY, CM_ENTITY_WORLD};
  if (y < -1000) return {true, {0, 0, 1}, TRACE_HIT_ENTITY, 300};
  if (y < -500) return {true, {0, 0, 1}, TRACE_HIT_ENTITY, 50};
  if (y > -300 && y < -250) return {true, {0, 0, 1}, TRACE_HIT_DYNENT_MODEL, 0};
  if (x >= 200 && y >= 0) return {false, {0, 0, 0}, TRACE_HIT_NONE, CM_ENTITY_NONE};
  return {true, {0, 0, 1}, TRACE_HIT_ENTITY, CM_ENTITY_WORLD};
}

std::vector<Bounds> s_boxes;  // the boxes the traces were given

void RuleTrace(TraceResult* r, const float* start, const float* end, const Bounds* box, uint16_t, uint32_t mask,
               uint32_t) {
  EXPECT_EQ(mask, BG_PLACEMENT_CONTENTS);
  *r = TraceResult{};
  r->fraction = 1.0f;
  r->hitId = CM_ENTITY_NONE;
  if (box) s_boxes.push_back(*box);
  const bool vertical = start[0] == end[0] && start[1] == end[1];
  if (!vertical) {
    if ((start[0] < 400) != (end[0] < 400)) {
      r->fraction = (400 - start[0]) / (end[0] - start[0]);
      r->hitType = TRACE_HIT_ENTITY;
      r->hitId = CM_ENTITY_WORLD;
      r->normal[0] = -1;
    }
    return;
  }
  const Ground g = GroundAt(start[0], start[1]);
  const float half = box ? box->half[2] : 0.0f;
  const float from = start[2] - half, to = end[2] - half;
  if (!g.hit || from < 0.0f || to > 0.0f) return;
  r->fraction = from / (from - to);
  for (int k = 0; k < 3; k++) r->normal[k] = g.normal[k];
  r->hitType = g.hitType;
  r->hitId = g.hitType == TRACE_HIT_ENTITY ? g.entity : 0;
}

class PlacementTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    BG_OverridePlacementTrace(BG_PLACEMENT_CLIENT, RuleTrace);
    BG_OverridePlacementTrace(BG_PLACEMENT_SERVER, RuleTrace);
    s_boxes.clear();
  }
  void TearDown() override {
    BG_OverridePlacementTrace(BG_PLACEMENT_CLIENT, nullptr);
    BG_OverridePlacementTrace(BG_PLACEMENT_SERVER, nullptr);
  }
  // A carrier standing at (x, y, 0) facing +x, its eye at 60.
  int Place(float x, float y, int* entity = nullptr, float distance = -1.0f, float yaw = 0.0f) {
    const float origin[3] = {x, y, 0}, eye[3] = {x, y, 60}, angles[3] = {0, yaw, 0};
    return BG_TracePlacement(GetParam(), 5, origin, eye, angles, out, outAngles, entity, distance);
  }
  float out[3] = {};
  float outAngles[3] = {};
};

// The placement point lies 47 units ahead along a 20-degree downward pitch: 44.17 ahead.
constexpr float kAhead = 44.166f;

TEST_P(PlacementTest, FlatGroundPlacesTheObjectOnIt) {
  EXPECT_EQ(Place(0, 0), 1);
  EXPECT_NEAR(out[0], kAhead, 1e-2f);
  EXPECT_NEAR(out[1], 0, 1e-3f);
  EXPECT_NEAR(out[2], 0, 1e-3f);
  EXPECT_NEAR(outAngles[0], 0, 1e-3f);
  EXPECT_NEAR(outAngles[1], 0, 1e-3f);
  EXPECT_NEAR(outAngles[2], 0, 1e-3f);
}

TEST_P(PlacementTest, ThreeGroundedCornersPlaceTwoDoNot) {
  // The object's centre at x = 195: its front corners reach x = 211, past the ledge. At y = 0
  // the front-left corner hangs over it and the front-right stands on the corner of ground past
  // it; at y = 100 both front corners hang over.
  EXPECT_EQ(Place(195 - kAhead, 0), 1);
  EXPECT_NEAR(out[2], 0, 1e-3f);
  EXPECT_EQ(Place(195 - kAhead, 100), 0) << "both front corners over the ledge";
}

TEST_P(PlacementTest, GroundSteeperThanTheMinimumNormalFails) {
  EXPECT_EQ(Place(0, 600), 0);
  EXPECT_EQ(out[2], 0.0f);  // the carrier's height
}

TEST_P(PlacementTest, ABlockedEyeLineFailsAtTheCarriersHeight) {
  // The far point lies 30 past the placement point: 374 + 44 + 30 crosses the wall at 400.
  EXPECT_EQ(Place(340, -100), 0);
  EXPECT_NEAR(out[0], 340 + kAhead, 1e-2f);
  EXPECT_NEAR(out[1], -100, 1e-3f);
  EXPECT_EQ(out[2], 0.0f);
}

TEST_P(PlacementTest, EntitiesUnderneathNeedAnEntityOutputAndANumberFrom116) {
  int entity = 0;
  EXPECT_EQ(Place(0, -2000), 0) << "without an entity output";
  EXPECT_EQ(Place(0, -2000, &entity), 1);
  EXPECT_EQ(entity, 300);
  EXPECT_EQ(Place(0, -700, &entity), 0) << "entity 50 is below 116";
  EXPECT_EQ(Place(0, -280, &entity), 0) << "a dynamic entity";
  EXPECT_EQ(Place(300, 100, &entity), 0) << "the box trace hit nothing";
  EXPECT_EQ(entity, CM_ENTITY_NONE);
  EXPECT_EQ(Place(0, 0, &entity), 1);
  EXPECT_EQ(entity, CM_ENTITY_NONE) << "the world underneath";
}

TEST_P(PlacementTest, ANegativeDistanceProbesWithTheDefaultThirty) {
  for (const float distance : {-1.0f, 30.0f, 12.0f}) {
    s_boxes.clear();
    EXPECT_EQ(Place(0, 0, nullptr, distance), 1);
    ASSERT_EQ(s_boxes.size(), 1u);
    const float expected = distance < 0 ? 30.0f : distance;
    for (float h : s_boxes[0].half) EXPECT_EQ(h, expected);
    EXPECT_NEAR(out[2], 0, 1e-3f);  // the box bottom's stop, lowered by the distance
  }
}

INSTANTIATE_TEST_SUITE_P(BothSides, PlacementTest, ::testing::Values(BG_PLACEMENT_CLIENT, BG_PLACEMENT_SERVER));

// A tilted ground: the fitted axis follows the corners.
TEST(PlacementFitTest, CornersOnASlopeTiltTheAxis) {
  BG_OverridePlacementTrace(BG_PLACEMENT_CLIENT, [](TraceResult* r, const float* start, const float* end,
                                                    const Bounds*, uint16_t, uint32_t, uint32_t) {
    // Ground z = 0.5 x.
    *r = TraceResult{};
    r->hitType = TRACE_HIT_ENTITY;
    r->hitId = CM_ENTITY_WORLD;
    const float g = 0.5f * start[0];
    r->fraction = start[2] <= g ? 0.0f : std::fmin(1.0f, (start[2] - g) / (start[2] - end[2]));
  });
  float origin[3] = {0, 0, 0};
  float axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_EQ(BG_FitPlacementToGround(BG_PLACEMENT_CLIENT, 5, nullptr, origin, axis), 1);
  // up = (-0.5, 0, 1) normalised.
  EXPECT_NEAR(axis[2][0], -0.4472f, 1e-3f);
  EXPECT_NEAR(axis[2][2], 0.8944f, 1e-3f);
  EXPECT_NEAR(axis[0][2] / axis[0][0], 0.5f, 1e-3f);  // forward runs up the slope
  BG_OverridePlacementTrace(BG_PLACEMENT_CLIENT, nullptr);
}

}  // namespace

#include "bgame/bg_callbacks.h"
#include "bgame/bg_state.h"
#include "game/g_placement.h"

namespace {

// The server's player trace: the eye at the player's view height, its view's yaw.
TEST(PlayerPlacementTest, TheServerTracesFromThePlayersEyeAlongItsView) {
  static std::vector<float> starts;
  starts.clear();
  BG_OverridePlacementTrace(BG_PLACEMENT_SERVER, [](TraceResult* r, const float* start, const float* end,
                                                    const Bounds* box, uint16_t skip, uint32_t mask, uint32_t extra) {
    if (!box && (start[0] != end[0] || start[1] != end[1])) starts.push_back(start[2]);
    EXPECT_EQ(skip, 3);
    RuleTrace(r, start, end, box, skip, mask, extra);
  });
  PlayerState ps{};
  ps.clientNum = 3;
  ps.viewHeightCurrent = 40.0f;
  ps.viewAngles[1] = 90.0f;
  float origin[3], angles[3];
  int entity = 0;
  EXPECT_EQ(G_PlayerPlacementTrace(&ps, origin, angles, &entity, -1.0f), 1);
  ASSERT_FALSE(starts.empty());
  EXPECT_EQ(starts[0], 40.0f);
  EXPECT_NEAR(origin[1], kAhead, 1e-2f);
  EXPECT_NEAR(angles[1], 90.0f, 1e-2f);
  EXPECT_EQ(entity, CM_ENTITY_NONE);
  BG_OverridePlacementTrace(BG_PLACEMENT_SERVER, nullptr);
}

}  // namespace

namespace {

// The ground under the spot ahead of a player's feet, one surface per case.
struct FeetGround {
  float height;
  float normal[3];
  uint32_t hitType;
  uint16_t entity;
  uint8_t startSolidBox;  // the box trace starts inside something
};
FeetGround s_feetGround;
EntityState s_feetEntities[2];  // 120: a script mover set placeable, 121: one that is not
std::vector<uint32_t> s_feetMasks;

void FeetTrace(TraceResult* r, const float* start, const float* end, const Bounds* box, uint16_t skip, uint32_t mask,
               uint32_t) {
  EXPECT_EQ(skip, 3) << "the player's own entity is skipped";
  s_feetMasks.push_back(mask);
  *r = TraceResult{};
  r->fraction = 1.0f;
  r->hitId = CM_ENTITY_NONE;
  const FeetGround& g = s_feetGround;
  const float half = box ? box->half[2] : 0.0f;
  if (box && g.startSolidBox) {
    r->startSolid = 1;
    r->fraction = 0.0f;
    return;
  }
  // As the collision model does, a trace that ends on the surface hits it, stopping a hair above.
  constexpr float kHair = 0.125f;
  const float from = start[2] - half, to = end[2] - half;
  if (from < g.height || to > g.height + kHair) return;
  r->fraction = (from - g.height - kHair) / (from - to);
  for (int k = 0; k < 3; k++) r->normal[k] = g.normal[k];
  r->hitType = g.hitType;
  r->hitId = g.entity;
}

EntityState* FeetEntity(int, int n) { return n == 120 || n == 121 ? &s_feetEntities[n - 120] : nullptr; }

// Ahead of the player's feet: the ground it finds, whether it may be placed on, and what of it
// the caller sees; the player stands at the origin, facing along +x or +y.
TEST(FeetPlacementTest, TheGroundAheadOfTheFeetDecides) {
  GameModuleCallbacks row{};
  row.boxTrace = FeetTrace;
  row.entityState = FeetEntity;
  BG_OverrideGameModuleCallbacks(GAME_MODULE_GAME, &row);
  s_feetEntities[0].eType = 6;
  s_feetEntities[0].typeData[0] = 0x4;
  s_feetEntities[1].eType = 6;
  // Ground tilted by deg towards the player (about y) or sideways (about x).
  const auto along = [](float deg) {
    const float a = deg * 3.14159265f / 180.0f;
    return FeetGround{0, {std::sin(a), 0, std::cos(a)}, TRACE_HIT_ENTITY, CM_ENTITY_WORLD, 0};
  };
  const auto sideways = [](float deg) {
    const float a = deg * 3.14159265f / 180.0f;
    return FeetGround{0, {0, std::sin(a), std::cos(a)}, TRACE_HIT_ENTITY, CM_ENTITY_WORLD, 0};
  };
  const struct {
    const char* what;
    float yaw;
    FeetGround ground;
    bool placeable;
    int entity;
    float z;  // where the point lands
  } cases[] = {
      {"flat floor ahead", 0, {0, {0, 0, 1}, TRACE_HIT_ENTITY, CM_ENTITY_WORLD, 0}, true, CM_ENTITY_WORLD, 0},
      {"flat floor, facing +y", 90, {0, {0, 0, 1}, TRACE_HIT_ENTITY, CM_ENTITY_WORLD, 0}, true, CM_ENTITY_WORLD, 0},
      {"a step up of 15", 0, {15, {0, 0, 1}, TRACE_HIT_ENTITY, CM_ENTITY_WORLD, 0}, true, CM_ENTITY_WORLD, 15},
      {"nothing within the eye height", 0, {-20, {0, 0, 1}, TRACE_HIT_ENTITY, CM_ENTITY_WORLD, 0}, false,
       CM_ENTITY_NONE, 0},
      {"glass", 0, {0, {0, 0, 1}, TRACE_HIT_GLASS, CM_ENTITY_WORLD, 0}, false, CM_ENTITY_NONE, 0},
      {"the box starts in solid", 0, {0, {0, 0, 1}, TRACE_HIT_ENTITY, CM_ENTITY_WORLD, 1}, false, CM_ENTITY_NONE,
       0},
      {"steeper than the walkable normal", 0, {0, {0.75f, 0, 0.66f}, TRACE_HIT_ENTITY, CM_ENTITY_WORLD, 0}, false,
       CM_ENTITY_NONE, 0},
      {"sloping 18 degrees along the view", 0, along(18), true, CM_ENTITY_WORLD, 0},
      {"sloping 22 degrees along the view: past the pitch", 0, along(22), false, CM_ENTITY_WORLD, 0},
      {"sloping 22 degrees sideways: within the roll", 0, sideways(22), true, CM_ENTITY_WORLD, 0},
      {"sloping 28 degrees sideways: past the roll", 0, sideways(28), false, CM_ENTITY_WORLD, 0},
      {"a script mover set placeable", 0, {0, {0, 0, 1}, TRACE_HIT_ENTITY, 120, 0}, true, 120, 0},
      {"a script mover not set placeable", 0, {0, {0, 0, 1}, TRACE_HIT_ENTITY, 121, 0}, false, 121, 0},
      {"an entity the module has no state for", 0, {0, {0, 0, 1}, TRACE_HIT_ENTITY, 400, 0}, false, 400, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s_feetGround = c.ground;
    s_feetMasks.clear();
    PlayerState ps{};
    ps.clientNum = 3;
    ps.viewAngles[0] = 40.0f;  // looking down changes nothing: only the yaw counts
    ps.viewAngles[1] = c.yaw;
    float point[3] = {}, angles[3] = {};
    int entity = 0;
    EXPECT_EQ(BG_FindPlacementGround(&ps, point, angles, &entity, GAME_MODULE_GAME), c.placeable);
    EXPECT_EQ(entity, c.entity);
    for (uint32_t mask : s_feetMasks) EXPECT_EQ(mask, 0x2814091u);
    EXPECT_FLOAT_EQ(angles[0], 0.0f);
    EXPECT_FLOAT_EQ(angles[1], c.yaw);
    EXPECT_FLOAT_EQ(angles[2], 0.0f);
    if (c.placeable) {
      const float yaw = c.yaw * 3.14159265f / 180.0f;
      EXPECT_NEAR(point[0], 26.0f * std::cos(yaw), 1e-3f);
      EXPECT_NEAR(point[1], 26.0f * std::sin(yaw), 1e-3f);
      EXPECT_NEAR(point[2], c.z + 0.125f, 1e-3f);
    }
  }
  BG_OverrideGameModuleCallbacks(GAME_MODULE_GAME, nullptr);
}

}  // namespace
