/*
 * Sweeps points and boxes through small maps built in memory and compares what the collision
 * queries report with values worked out by hand. A test fills a CmMapBuilder, passes it to
 * CmInstall and then runs traces, sight tests or contents queries on the installed map, so the
 * geometry has to be complete before the install. A hit on the way is expected at the distance to
 * the face, less the shape's reach towards it, less a skin of 0.125, divided by the length of the
 * path. The builder stays alive, as a local or a fixture member, while the queries run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "cm_builder.h"
#include "collision/cm_brush.h"
#include "collision/cm_load.h"
#include "collision/cm_local.h"
#include "collision/cm_trace.h"

namespace {

const Bounds kPoint = CmShape(0, 0, 0);
// Half sizes, so the box is 30 by 30 by 70 and its centre rests 35 above the ground it stands on.
const Bounds kPlayer = CmShape(15, 15, 35);
constexpr uint32_t kSolid = 1;

// The result goes in uninitialised, so CM_TraceWorld has to set it up itself; no CM_ClearTrace is
// needed before it. The defaults give a trace against solid contents with no glass filter and no
// options.
TraceResult Trace(const float* s, const float* e, const Bounds& shape, uint32_t mask = kSolid,
                  const GlassFilter* glass = nullptr, const TraceOptions* opt = nullptr) {
  TraceResult r;
  CM_TraceWorld(&r, s, e, &shape, mask, glass, opt);
  return r;
}

// ---------------------------------------------------------------------------------------------
// A room with stairs, ramps, a mantle wall, a ladder and glass.

constexpr uint32_t kLadderFlags = 0x8;
// Differs from kLadderFlags so that a test can tell which of the two faces was crossed.
constexpr uint32_t kLadderBackFlags = 0x40;
// Glass numbers count from one: a hit reports number 3, while the filter callback is asked about
// index 2.
constexpr uint16_t kGlass = 3;

// The order in which the brushes are added is part of the fixture. The sight test relies on the
// ceiling being brush 1 and the mantle wall brush 7, so new brushes belong after the wall.
class RoomScene : public ::testing::Test {
 protected:
  void SetUp() override {
    b.AddBox(-1024, -1024, -16, 1024, 1024, 0);  // floor
    b.AddBox(-1024, -1024, 256, 1024, 1024, 272);  // ceiling
    b.AddBox(-1040, -1024, 0, -1024, 1024, 256);  // walls
    b.AddBox(1024, -1024, 0, 1040, 1024, 256);
    // Stairs of 16, 17 and 19 units at y = 100, 200, 300 with their front at x = 0.
    b.AddBox(0, 80, 0, 64, 120, 16);
    b.AddBox(0, 180, 0, 64, 220, 17);
    b.AddBox(0, 280, 0, 64, 320, 19);
    // A wall of 48 for mantling at y = -300.
    b.AddBox(64, -320, 0, 80, -280, 48);
    // Ramps: the top face cut by a plane of normal z 0.70 (y = -100) and 0.69 (y = -200).
    AddRamp(-120, -80, 0.70f);
    AddRamp(-220, -180, 0.69f);
    // A ladder: its +x-crossed face carries the ladder flags.
    const uint16_t ladder = b.AddMaterial(kLadderFlags, kSolid);
    const uint16_t back = b.AddMaterial(kLadderBackFlags, kSolid);
    CmBrushDesc l{};
    l.mins[0] = 300; l.mins[1] = -20; l.mins[2] = 0;
    l.maxs[0] = 304; l.maxs[1] = 20; l.maxs[2] = 200;
    // Entry 0 is the face at the low x end, met when moving towards +x; entry 3 is the face at the
    // high x end.
    l.axialMaterial[0] = ladder;
    l.axialMaterial[3] = back;
    b.AddBrush(l);
    // Glass number 3 (glass index 2) at x = 500.
    CmBrushDesc g{};
    g.mins[0] = 500; g.mins[1] = -50; g.mins[2] = 0;
    g.maxs[0] = 502; g.maxs[1] = 50; g.maxs[2] = 100;
    g.glassNumber = kGlass;
    b.AddBrush(g);
    // Comes last, once the whole room has been added.
    CmInstall(&b);
  }

  // Adds a box from x -400 to -300 whose top is cut by a slope with the given normal z. At x =
  // -350 the slope for 0.70 is about 51 high, well under the box top of 100, so a point dropped
  // there meets the slope and not the flat top.
  void AddRamp(float y0, float y1, float nz) {
    CmBrushDesc r{};
    r.mins[0] = -400; r.mins[1] = y0; r.mins[2] = 0;
    r.maxs[0] = -300; r.maxs[1] = y1; r.maxs[2] = 100;
    // Rising towards +x from the line (-400, y, 0).
    const float nx = -std::sqrt(1.0f - nz * nz);
    // The plane's distance is its normal dotted with a point on it. The line (-400, y, 0) has z =
    // 0 and the normal has y = 0, which leaves nx * -400.
    r.sides.push_back({{nx, 0.0f, nz}, nx * -400.0f, 0});
    b.AddBrush(r);
  }

  CmMapBuilder b;
};

TEST_F(RoomScene, PointFallsOntoTheFloorAndStopsTheSkinShort) {
  const float s[3] = {0, -500, 100}, e[3] = {0, -500, -100};
  const TraceResult r = Trace(s, e, kPoint);
  // The floor is 100 below the start on a path of 200, so the stop is at 99.875 / 200 = 0.499375.
  EXPECT_FLOAT_EQ(r.fraction, (100.0f - 0.125f) / 200.0f);
  EXPECT_EQ(r.normal[2], 1.0f);
  EXPECT_EQ(r.walkable, 1);
  EXPECT_EQ(r.hitType, TRACE_HIT_ENTITY);
  EXPECT_EQ(r.hitId, CM_ENTITY_WORLD);
  EXPECT_EQ(r.contents, kSolid);
  EXPECT_EQ(Trace_GetEntityHitId(&r), CM_ENTITY_WORLD);
}

TEST_F(RoomScene, PlayerBoxStandsOnEachStepTop) {
  struct Case {
    float y, top;
  } cases[] = {{100, 16}, {200, 17}, {300, 19}};
  for (const Case& c : cases) {
    const float s[3] = {32, c.y, 200}, e[3] = {32, c.y, 0};
    const TraceResult r = Trace(s, e, kPlayer);
    // Turns the fraction back into a height. On the 16 step the centre stops at 16 + 35 + 0.125 =
    // 51.125, a fraction of 0.744375.
    const float stopZ = 200.0f - r.fraction * 200.0f;
    EXPECT_NEAR(stopZ, c.top + 35.0f + 0.125f, 1e-3f) << "step " << c.top;
    EXPECT_EQ(r.walkable, 1);
  }
}

// The vertical reach of the player is 35, so the centre at 53 clears a step whose top plus 35 is
// lower. Step 17 gives 52 and is passed by one unit; step 19 gives 54 and blocks.
TEST_F(RoomScene, RaisedByEighteenThePlayerClearsStepsOf16And17NotOf19) {
  struct Case {
    float y;
    bool blocked;
  } cases[] = {{100, false}, {200, false}, {300, true}};
  for (const Case& c : cases) {
    // Box bottom at 18: centre 53.
    const float s[3] = {-100, c.y, 53}, e[3] = {100, c.y, 53};
    const TraceResult r = Trace(s, e, kPlayer);
    if (c.blocked) {
      // The face at x = 0 is met with the full radius, at x = -15, which is 85 from the start,
      // although the step rises only one unit above the bottom of the box. Brush edges are not
      // rounded for the capsule.
      EXPECT_FLOAT_EQ(r.fraction, (85.0f - 0.125f) / 200.0f);
      EXPECT_EQ(r.normal[0], -1.0f);
      EXPECT_EQ(r.walkable, 0);
    } else {
      EXPECT_EQ(r.fraction, 1.0f) << "y " << c.y;
    }
  }
}

// The two slopes enclose the walkable limit from both sides: a normal z of exactly 0.70f has to
// count as walkable. The normal is compared exactly, so it must be the stored plane's own and not
// a recomputed one.
TEST_F(RoomScene, RampOfNormalZ070IsWalkableAnd069IsNot) {
  struct Case {
    float y, nz;
    uint8_t walkable;
  } cases[] = {{-100, 0.70f, 1}, {-200, 0.69f, 0}};
  for (const Case& c : cases) {
    const float s[3] = {-350, c.y, 200}, e[3] = {-350, c.y, -50};
    const TraceResult r = Trace(s, e, kPoint);
    // The later checks mean nothing without a hit, so a miss ends the test here.
    ASSERT_LT(r.fraction, 1.0f);
    EXPECT_EQ(r.normal[2], c.nz);
    EXPECT_EQ(r.walkable, c.walkable);
  }
}

TEST_F(RoomScene, MantleWallBlocksBelowItsTopAndNotAbove) {
  // Chest height: blocked at the wall face x = 64 with the player radius and skin.
  const float s[3] = {0, -300, 40}, e[3] = {100, -300, 40};
  TraceResult r = Trace(s, e, kPlayer);
  EXPECT_FLOAT_EQ(r.fraction, (64.0f - 15.0f - 0.125f) / 100.0f);
  EXPECT_EQ(r.normal[0], -1.0f);
  // Box bottom at 49 passes over the 48 wall.
  const float s2[3] = {0, -300, 49 + 35}, e2[3] = {100, -300, 49 + 35};
  r = Trace(s2, e2, kPlayer);
  EXPECT_EQ(r.fraction, 1.0f);
}

TEST_F(RoomScene, LadderFaceGivesTheMaterialOfTheFaceCrossed) {
  const float s[3] = {250, 0, 50}, e[3] = {350, 0, 50};
  TraceResult r = Trace(s, e, kPoint);
  EXPECT_EQ(r.surfaceFlags, kLadderFlags);
  EXPECT_EQ(r.normal[0], -1.0f);
  // The same path reversed enters through the opposite face, so both the flags and the sign of the
  // normal change.
  r = Trace(e, s, kPoint);
  EXPECT_EQ(r.surfaceFlags, kLadderBackFlags);
  EXPECT_EQ(r.normal[0], 1.0f);
}

// Reports no pane as blocking, whatever index it is given.
bool GlassBroken(uint32_t) { return false; }
// Accepts the index and not the number: if the trace passed 3 instead of 2, the pane would let the
// path through and the checks with this filter would fail.
bool GlassWhole(uint32_t index) { return index == kGlass - 1; }

TEST_F(RoomScene, GlassFollowsItsFilterForTracesSightAndStationaryTests) {
  const float s[3] = {450, 0, 50}, e[3] = {550, 0, 50};
  const GlassFilter broken = {GlassBroken, nullptr};
  const GlassFilter whole = {GlassWhole, nullptr};
  TraceResult r = Trace(s, e, kPoint, kSolid, &broken);
  EXPECT_EQ(r.fraction, 1.0f);
  // A sight trace returns 0 for a clear path and a non-zero id for a blocked one.
  EXPECT_EQ(CM_SightTrace(0, s, e, &kPoint, 0, kSolid, &broken), 0u);
  r = Trace(s, e, kPoint, kSolid, &whole);
  EXPECT_LT(r.fraction, 1.0f);
  EXPECT_EQ(r.hitType, TRACE_HIT_GLASS);
  EXPECT_EQ(r.hitId, kGlass);
  EXPECT_EQ(Trace_GetGlassHitId(&r), kGlass);
  // A glass hit is no entity's, so the entity accessor answers with the world while hitId holds
  // the glass number.
  EXPECT_EQ(Trace_GetEntityHitId(&r), CM_ENTITY_WORLD);
  EXPECT_NE(CM_SightTrace(0, s, e, &kPoint, 0, kSolid, &whole), 0u);
  // Stationary inside the pane.
  const float in[3] = {501, 0, 50};
  r = Trace(in, in, kPoint, kSolid, &broken);
  EXPECT_EQ(r.startSolid, 0);
  r = Trace(in, in, kPoint, kSolid, &whole);
  EXPECT_EQ(r.allSolid, 1);
  // No filter: glass is solid.
  r = Trace(s, e, kPoint, kSolid, nullptr);
  // Without a filter nothing is asked about the pane, and it still reports itself as glass and not
  // as the world.
  EXPECT_EQ(r.hitType, TRACE_HIT_GLASS);
}

TEST_F(RoomScene, ContentsMaskThatMissesLeavesTheResultClear) {
  const float s[3] = {0, -500, 100}, e[3] = {0, -500, -100};
  // The path would hit the floor under kSolid. The mask 0x100 shares no bit with the floor's
  // contents, so the result stays as a cleared one.
  const TraceResult r = Trace(s, e, kPoint, 0x100);
  EXPECT_EQ(r.fraction, 1.0f);
  EXPECT_EQ(r.hitType, TRACE_HIT_NONE);
}

TEST_F(RoomScene, SkipWorldOptionLeavesOnlyTheCopiedOptions) {
  const float s[3] = {0, -500, 100}, e[3] = {0, -500, -100};
  const TraceOptions opt = {1, 1, 1, 1, 0};
  const TraceResult r = Trace(s, e, kPoint, kSolid, nullptr, &opt);
  // Starts from zero and sets only what a skipped trace may leave: the full fraction and three of
  // the option flags.
  TraceResult expected{};
  expected.fraction = 1.0f;
  expected.optStationary = 1;
  expected.optUprightCapsule = 1;
  expected.optParallelTriangles = 1;
  // Compares the whole record byte by byte, so a field left unset by the skipped trace, or a hit
  // written by it, shows up here.
  EXPECT_EQ(memcmp(&r, &expected, sizeof(r)), 0);
}

TEST_F(RoomScene, StationaryQueriesAreUntouchedOrStartSolid) {
  // The first option makes the query treat the whole path as one stationary box instead of a
  // moving shape. From z 100 to -100 that box holds part of the floor, so the answer is solid at
  // fraction 0 and not a hit at 0.499375.
  const TraceOptions stationary = {1, 0, 0, 0, 0};
  struct Case {
    float s[3], e[3];
    bool useOption;
    bool solid;
  } cases[] = {
      {{0, -500, 100}, {0, -500, 100}, false, false},  // zero length in the air
      {{0, -500, -8}, {0, -500, -8}, false, true},     // zero length in the floor
      {{0, -500, 100}, {0, -500, 50}, true, false},    // option: the swept box stays clear
      {{0, -500, 100}, {0, -500, -100}, true, true},   // option: the swept box meets the floor
      {{0, -500, 20}, {0, -500, -100}, true, true},    // player box reaching into the floor
  };
  for (const Case& c : cases) {
    // The case table has no column for the shape: a start height of 20 picks the player box, whose
    // bottom is then at -15 inside the floor. Another case starting at 20 would get the player box
    // too.
    const Bounds& shape = c.s[2] == 20 ? kPlayer : kPoint;
    const TraceResult r = Trace(c.s, c.e, shape, kSolid, nullptr, c.useOption ? &stationary : nullptr);
    if (c.solid) {
      EXPECT_EQ(r.fraction, 0.0f);
      EXPECT_EQ(r.startSolid, 1);
      EXPECT_EQ(r.allSolid, 1);
      EXPECT_EQ(r.walkable, 0);
    } else {
      EXPECT_EQ(r.fraction, 1.0f);
      EXPECT_EQ(r.startSolid, 0);
    }
  }
}

// The start at z = -8 lies inside the floor, and the path leaves through its top. Leaving a brush
// is no hit, so the fraction stays 1 and no contents are recorded, but startSolid tells the caller
// where the path began.
TEST_F(RoomScene, StartInsideLeavingOnlyMarksStartSolidAndIsNeverWalkable) {
  const float s[3] = {0, -500, -8}, e[3] = {0, -500, 100};
  const TraceResult r = Trace(s, e, kPoint);
  EXPECT_EQ(r.startSolid, 1);
  EXPECT_EQ(r.allSolid, 0);
  EXPECT_EQ(r.fraction, 1.0f);
  EXPECT_EQ(r.walkable, 0);
  EXPECT_EQ(r.contents, 0u);
}

TEST_F(RoomScene, SightIdsNameTheBrushAndHintsAreRetriedFirst) {
  const float s[3] = {0, -300, 20}, e[3] = {100, -300, 20};
  const uint32_t wallBrush = 7;  // the mantle wall was the eighth brush added
  const uint32_t id = CM_SightTrace(0, s, e, &kPoint, 0, kSolid, nullptr);
  // Ids are the brush index plus one, which keeps 0 free to mean a clear path.
  EXPECT_EQ(id, wallBrush + 1);
  Bounds hit;
  CM_GetSightHitBounds(id, &hit);
  // The wall runs from x 64 to 80 and from z 0 to 48, hence a centre of 72 and a half height of
  // 24.
  EXPECT_EQ(hit.centre[0], 72.0f);
  EXPECT_EQ(hit.half[2], 24.0f);
  // A stale hint (the ceiling) that does not block still answers from the descent.
  EXPECT_EQ(CM_SightTrace(2, s, e, &kPoint, 0, kSolid, nullptr), wallBrush + 1);
  const float clear[3] = {0, -300, 100}, clearEnd[3] = {100, -300, 100};
  // The hint names the wall, but this path passes 52 above it. A hint has to be tested against the
  // new path and not taken as the answer.
  EXPECT_EQ(CM_SightTrace(id, clear, clearEnd, &kPoint, 0, kSolid, nullptr), 0u);
}

TEST_F(RoomScene, StationaryOptionGivesThePushOutVector) {
  // A point 3 units inside the mantle wall's +x face (x = 80), everything else deeper.
  const TraceOptions stationary = {1, 0, 0, 0, 0};
  const float p[3] = {77, -300, 24};
  const TraceResult r = Trace(p, p, kPoint, kSolid, nullptr, &stationary);
  EXPECT_EQ(r.allSolid, 1);
  // With the stationary option normal holds a push-out vector, not a unit direction: 3 units to
  // the nearest face plus the skin of 0.125. The next nearest face is 13 away, at x = 64.
  EXPECT_FLOAT_EQ(r.normal[0], 3.125f);
  EXPECT_EQ(r.normal[1], 0.0f);
  EXPECT_EQ(r.normal[2], 0.0f);
}

TEST_F(RoomScene, PointContentsIncludeBrushFaces) {
  // The first point lies exactly on the top of the 16 step and counts as inside; 0.01 higher it is
  // out. Model 0 in the queries below is the world.
  const float onTop[3] = {32, 100, 16}, above[3] = {32, 100, 16.01f}, inside[3] = {72, -300, 10};
  EXPECT_EQ(CM_PointContentsOfModel(0, onTop), kSolid);
  EXPECT_EQ(CM_PointContentsOfModel(0, above), 0u);
  EXPECT_EQ(CM_PointContentsOfModel(0, inside), kSolid);
}

// ---------------------------------------------------------------------------------------------
// The capsule of a box.

TEST(CmTraceWork, BoxBecomesAVerticalCapsule) {
  CmMapBuilder b;
  CmInstall(&b);
  struct Case {
    Bounds shape;
    // h is the half height less the radius, and boundZ is the size of h plus the radius. The
    // player box gives 35 - 15 = 20 and 20 + 15 = 35. The flat box 4, 8, 2 gives h = 2 - 4 = -2
    // and a bound of 2 + 4 = 6, larger than its own half height.
    float radius, h, boundZ;
  } cases[] = {
      {CmShape(15, 15, 35), 15, 20, 35},
      {CmShape(4, 8, 2), 4, -2, 6},
      {CmShape(0, 0, 0), 0, 0, 0},
  };
  for (const Case& c : cases) {
    const float s[3] = {0, 0, 0}, e[3] = {10, 0, 0};
    TraceWork tw;
    CM_InitTrace(&tw, s, e, &c.shape, kSolid, nullptr);
    EXPECT_EQ(tw.radius, c.radius);
    EXPECT_EQ(tw.capsuleHalfAxis[2], c.h);
    EXPECT_EQ(tw.capsuleBoundHalf[0], c.radius);
    EXPECT_EQ(tw.capsuleBoundHalf[2], c.boundZ);
    EXPECT_EQ(tw.isPoint, c.radius == 0);
  }
}

TEST(CmTraceWork, TinyAxesGetTheLargeInverse) {
  CmMapBuilder b;
  CmInstall(&b);
  // Only x really moves: y changes by 1e-7 and z not at all, and both must be flagged as tiny.
  const float s[3] = {0, 0, 0}, e[3] = {10, 1e-7f, 0};
  TraceWork tw;
  CM_InitTrace(&tw, s, e, &kPoint, kSolid, nullptr);
  EXPECT_EQ(tw.axisTiny[0], 0);
  EXPECT_EQ(tw.axisTiny[1], 1);
  EXPECT_EQ(tw.axisTiny[2], 1);
  // A fixed value stands in for the inverse of a tiny axis; 1 / 1e-7 would be 1e7, and the zero
  // axis would have none. The x axis keeps its true inverse, 1 / 10.
  EXPECT_EQ(tw.invDeltaAbs[1], 1e6f);
  EXPECT_EQ(tw.invDeltaAbs[0], 0.1f);
}

// ---------------------------------------------------------------------------------------------

TEST(CmTrace, BrushFaceJustAheadIsRecordedAtFractionZero) {
  CmMapBuilder b;
  b.AddBox(0, -50, -50, 50, 50, 50);
  CmInstall(&b);
  // Player radius 15: the expanded face is at x = -15; start 0.1 in front of it.
  const float s[3] = {-15.1f, 0, 0}, e[3] = {10, 0, 0};
  const TraceResult r = Trace(s, e, kPlayer);
  // The face is 0.1 away, less than the skin of 0.125, so the plain formula would give a negative
  // fraction. It is held at 0, and the start still does not count as solid.
  EXPECT_EQ(r.fraction, 0.0f);
  EXPECT_EQ(r.normal[0], -1.0f);
  EXPECT_EQ(r.startSolid, 0);
}

TEST(CmTrace, MovingParallelOutsideASideMisses) {
  CmMapBuilder b;
  CmBrushDesc d{};
  d.mins[0] = -50; d.mins[1] = -50; d.mins[2] = -50;
  d.maxs[0] = 50; d.maxs[1] = 50; d.maxs[2] = 50;
  const float k = std::sqrt(0.5f);
  // The path below has a distance of 21 along this normal at both ends, against the plane's 20. It
  // lies within the box's own bounds, so only this side can keep it clear.
  d.sides.push_back({{k, 0, k}, 20.0f, 0});  // cuts the +x+z corner
  b.AddBrush(d);
  CmInstall(&b);
  // Along the side plane's direction, 1 unit outside it, inside the box bounds.
  const float s[3] = {20 * k + k - 30 * k, 0, 20 * k + k + 30 * k};
  const float e[3] = {20 * k + k + 30 * k, 0, 20 * k + k - 30 * k};
  TraceResult r = Trace(s, e, kPoint);
  EXPECT_EQ(r.fraction, 1.0f);
  // The same path 1 unit inside the cut is blocked at once (start inside, end inside).
  const float s2[3] = {s[0] - 2 * k, 0, s[2] - 2 * k}, e2[3] = {e[0] - 2 * k, 0, e[2] - 2 * k};
  r = Trace(s2, e2, kPoint);
  // Subtracting 2k from x and z moves the path 2 units along the normal, to a distance of 19. Both
  // ends are then inside every side, which makes it solid throughout.
  EXPECT_EQ(r.allSolid, 1);
}

TEST(CmTrace, SegmentOnASplitPlaneReachesBothSides) {
  CmMapBuilder b;
  // Set before the install so that two brushes are enough to split the tree; the asserts on node 0
  // confirm the split at x = 0.
  b.SetLeafLimits(1, 24);
  b.AddBox(-10, -20, -20, -2, 20, 20);  // behind the root plane x = 0
  b.AddBox(100, -20, -20, 120, 20, 20);  // in front of it
  CmInstall(&b);
  ASSERT_EQ(CM_GetCollisionMap()->nodes[0].plane->type, 0);
  ASSERT_EQ(CM_GetCollisionMap()->nodes[0].plane->dist, 0.0f);
  const Bounds shape = CmShape(4, 4, 4);
  // The path runs exactly in the split plane. The box it has to hit ends at x = -2, on the back
  // side and within the shape's reach of 4, so following only the front side would miss it.
  const float s[3] = {0, -100, 0}, e[3] = {0, 100, 0};
  const TraceResult r = Trace(s, e, shape);
  EXPECT_FLOAT_EQ(r.fraction, (100.0f - 20 - 4 - 0.125f) / 200.0f);
  EXPECT_EQ(r.normal[1], -1.0f);
}

TEST(CmTrace, StationaryTestSkipsListedBrushesOutsideTheMask) {
  CmMapBuilder b;
  b.AddBox(-10, -10, -10, 10, 10, 10, 0x10);
  b.AddBox(100, -10, -10, 120, 10, 10, kSolid);
  CmInstall(&b);
  const float p[3] = {0, 0, 0};
  // The point is inside the 0x10 brush alone, and the solid brush is 90 units or more away. A
  // solid answer here could only come from ignoring that brush's contents.
  EXPECT_EQ(Trace(p, p, kPoint, kSolid).allSolid, 0);
  EXPECT_EQ(Trace(p, p, kPoint, 0x10).allSolid, 1);
}

TEST(CmTrace, EmptyMapAndRefusedMapCollideWithNothing) {
  CmMapBuilder b;
  CmInstall(&b);
  const float s[3] = {0, 0, 100}, e[3] = {0, 0, -100};
  EXPECT_EQ(Trace(s, e, kPlayer).fraction, 1.0f);
  EXPECT_EQ(CM_SightTrace(0, s, e, &kPlayer, 0, kSolid, nullptr), 0u);
}

// ---------------------------------------------------------------------------------------------
// Inline models, translated and rotated.

class InlineModelScene : public ::testing::Test {
 protected:
  void SetUp() override {
    CmBrushDesc d{};
    d.mins[0] = -8; d.mins[1] = -32; d.mins[2] = -64;
    d.maxs[0] = 8; d.maxs[1] = 32; d.maxs[2] = 64;
    // The slab is built about its own origin, with half sizes 8, 32 and 64. Its place and rotation
    // are given with each query, so one installed model serves all the tests.
    model = b.AddInlineModel({d});
    CmInstall(&b);
  }
  CmMapBuilder b;
  uint32_t model = 0;
};

TEST_F(InlineModelScene, TranslatedModelIsHitAtItsOrigin) {
  const float origin[3] = {200, 0, 0}, angles[3] = {0, 0, 0};
  const float s[3] = {0, 0, 0}, e[3] = {400, 0, 0};
  TraceResult r;
  // Like the world trace, this one fills the result itself, so r needs no clearing first.
  CM_TraceTransformedModel(&r, s, e, &kPoint, model, kSolid, origin, angles, nullptr, nullptr);
  EXPECT_FLOAT_EQ(r.fraction, (192.0f - 0.125f) / 400.0f);
  EXPECT_EQ(r.normal[0], -1.0f);
  // The world alone does not hold the model.
  EXPECT_EQ(Trace(s, e, kPoint).fraction, 1.0f);
  // A blocked sight test against a placed model returns this one constant and not a brush id.
  EXPECT_EQ(CM_SightTransformedModel(0, s, e, &kPoint, model, kSolid, origin, angles, nullptr),
            CM_SIGHT_HIT_MODEL);
}

TEST_F(InlineModelScene, YawedModelTurnsItsFaceAndTheNormalBack) {
  // Turned by 90 degrees of yaw the slab is 64 wide along x and 16 along y.
  const float origin[3] = {200, 0, 0}, angles[3] = {0, 90, 0};
  const float s[3] = {0, 0, 0}, e[3] = {400, 0, 0};
  TraceResult r;
  CM_TraceTransformedModel(&r, s, e, &kPoint, model, kSolid, origin, angles, nullptr, nullptr);
  // The half size of 32 now faces the path, so the face is at 200 - 32 = 168. The rotation costs
  // some precision, hence the tolerance.
  EXPECT_NEAR(r.fraction, (168.0f - 0.125f) / 400.0f, 1e-5f);
  EXPECT_NEAR(r.normal[0], -1.0f, 1e-5f);
  EXPECT_NEAR(r.normal[1], 0.0f, 1e-5f);
  EXPECT_EQ(CM_IsValidInlineModel(model), true);
  EXPECT_EQ(CM_IsValidInlineModel(model + 1), false);
  EXPECT_EQ(CM_GetInlineModelContents(model), kSolid);
  Bounds bounds;
  CM_GetInlineModelBounds(model, &bounds);
  // The bounds are those of the model as built; the yaw given to the trace does not affect them.
  EXPECT_EQ(bounds.half[2], 64.0f);
}

TEST_F(InlineModelScene, RotatedModelAgainstPointsAndCapsules) {
  // The slab (16 x 64 x 128) placed at x = 200. Yawed 90 its 64 side faces the trace; pitched
  // 90 its 128 side lies along world x (from 136 to 264) and its 16 side along z.
  struct Case {
    float angles[3];
    Bounds shape;
    float faceX;  // where the shape's centre stops, before the skin
  } cases[] = {
      {{0, 90, 0}, CmShape(0, 0, 0), 168},
      {{0, 90, 0}, CmShape(15, 15, 35), 168 - 15},
      {{90, 0, 0}, CmShape(0, 0, 0), 136},
      {{90, 0, 0}, CmShape(15, 15, 35), 136 - 15},
  };
  for (const Case& c : cases) {
    const float origin[3] = {200, 0, 0};
    const float s[3] = {0, 0, 0}, e[3] = {400, 0, 0};
    TraceResult r;
    CM_TraceTransformedModel(&r, s, e, &c.shape, model, kSolid, origin, c.angles, nullptr,
                             nullptr);
    EXPECT_NEAR(r.fraction, (c.faceX - 0.125f) / 400.0f, 1e-5f) << c.angles[0] << " " << c.faceX;
    EXPECT_NEAR(r.normal[0], -1.0f, 1e-5f);
    // Each case ends on an upright face, which is not walkable however the model is turned.
    EXPECT_EQ(r.walkable, 0);
  }
  // Standing on the pitched slab (its top at z = 8).
  const float origin[3] = {200, 0, 0}, pitch[3] = {90, 0, 0};
  const float s[3] = {200, 0, 100}, e[3] = {200, 0, 0};
  TraceResult r;
  CM_TraceTransformedModel(&r, s, e, &kPlayer, model, kSolid, origin, pitch, nullptr, nullptr);
  // The pitched slab has its 16 side along z, so its top is at 8 and the player's centre stops at
  // 43.125. The walkable flag has to follow the normal in the world frame, not the one in the
  // model's.
  EXPECT_NEAR(100.0f - r.fraction * 100.0f, 8.0f + 35.0f + 0.125f, 1e-3f);
  EXPECT_NEAR(r.normal[2], 1.0f, 1e-5f);
  EXPECT_EQ(r.walkable, 1);
  // A stationary box inside it.
  const float inside[3] = {150, 0, 0};
  // The point x = 150 is inside the pitched slab, which reaches from 136 to 264, but outside an
  // unpitched one, which starts at 192.
  CM_TraceTransformedModel(&r, inside, inside, &kPoint, model, kSolid, origin, pitch, nullptr,
                           nullptr);
  EXPECT_EQ(r.allSolid, 1);
}

TEST_F(InlineModelScene, UprightCapsulePivotsAboutTheBottomOfItsBox) {
  // Pitched 90, the model frame's x is world -z. With the upright option the player's box
  // bottom (z = -35) is what turns: the capsule runs at model x = 35, clear of the slab's
  // 8 + 15; without it the capsule turns about its centre and hits.
  const float origin[3] = {200, 0, 0}, pitch[3] = {90, 0, 0};
  const float s[3] = {0, 0, 0}, e[3] = {400, 0, 0};
  const TraceOptions upright = {0, 1, 0, 0, 0};
  TraceResult r;
  CM_TraceTransformedModel(&r, s, e, &kPlayer, model, kSolid, origin, pitch, &upright, nullptr);
  EXPECT_EQ(r.fraction, 1.0f);
  CM_TraceTransformedModel(&r, s, e, &kPlayer, model, kSolid, origin, pitch, nullptr, nullptr);
  EXPECT_LT(r.fraction, 1.0f);
  EXPECT_EQ(CM_SightTransformedModel(0, s, e, &kPoint, model, kSolid, origin, pitch, nullptr),
            CM_SIGHT_HIT_MODEL);
}

TEST_F(InlineModelScene, PointInRotatedModelFrame) {
  const float origin[3] = {10, 20, 30}, angles[3] = {0, 90, 0}, zero[3] = {0, 0, 0};
  const float p[3] = {10, 21, 30};
  float out[3];
  CM_TransformPointToModel(p, origin, zero, out);
  // With zero angles only the origin is subtracted: (10, 21, 30) becomes (0, 1, 0).
  EXPECT_EQ(out[1], 1.0f);
  CM_TransformPointToModel(p, origin, angles, out);
  // The model's forward is world +y: one unit along it.
  EXPECT_NEAR(out[0], 1.0f, 1e-6f);
  EXPECT_NEAR(out[1], 0.0f, 1e-6f);
  // The point is given in the model's own frame, so zero is the centre of the slab and not the
  // world's origin.
  EXPECT_EQ(CM_PointContentsOfModel(model, zero), kSolid);
}

// ---------------------------------------------------------------------------------------------
// Threads: every thread has its own query record.

TEST(CmThreads, ConcurrentTracesAgreeWithTheMainThread) {
  CmMapBuilder b;
  for (int i = 0; i < 40; ++i) {
    b.AddBox(i * 40.0f - 800, -20, 0, i * 40.0f - 780, 20, 10.0f + i);
  }
  CmMeshDesc mesh;
  mesh.triangles.push_back({{{-900, -900, -5}, {-900, 900, -5}, {900, -900, -5}}, 0});
  mesh.triangles.push_back({{{900, -900, -5}, {-900, 900, -5}, {900, 900, -5}}, 0});
  // Keeps the two floor triangles in separate partitions, so that the mesh holds more than one.
  mesh.trianglesPerPartition = 1;
  b.AddMesh(mesh);
  CmInstall(&b);
  std::vector<float> expected;
  for (int i = 0; i < 200; ++i) {
    const float s[3] = {i * 8.0f - 800, 0, 100}, e[3] = {i * 8.0f - 790, 0, -100};
    // The reference values are complete before a thread starts, so the threads only read this
    // vector.
    expected.push_back(Trace(s, e, kPlayer).fraction);
  }
  std::vector<std::thread> threads;
  // Sized up front with one slot per thread: no two threads write the same element and the vector
  // does not grow, so no lock is needed.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop goes on changing it; the rest is captured by reference and
    // stays valid until the joins below.
    threads.emplace_back([&, t] {
      for (int rep = 0; rep < 20; ++rep) {
        for (int i = 0; i < 200; ++i) {
          const float s[3] = {i * 8.0f - 800, 0, 100}, e[3] = {i * 8.0f - 790, 0, -100};
          // An exact comparison is right here: the same path on the same map has to give the same
          // bits on whichever thread it runs.
          if (Trace(s, e, kPlayer).fraction != expected[i]) {
            ++mismatches[t];
          }
        }
      }
    });
  }
  // The joins come before the counts are read and before the map and the vectors go out of scope.
  for (std::thread& th : threads) {
    th.join();
  }
  for (int m : mismatches) {
    EXPECT_EQ(m, 0);
  }
}

TEST(CmThreads, ReloadResetsTheMainThreadsCheckCount) {
  CmMapBuilder b;
  CmMeshDesc mesh;
  mesh.triangles.push_back({{{-100, -100, 0}, {-100, 100, 0}, {100, -100, 0}}, 0});
  b.AddMesh(mesh);
  CmInstall(&b);
  const float s[3] = {0, 0, 100}, e[3] = {-10, -10, -100};
  Trace(s, e, kPlayer);
  Trace(s, e, kPlayer);
  TraceWork tw;
  CM_InitTrace(&tw, s, e, &kPlayer, kSolid, nullptr);
  // Two traces and this CM_InitTrace make three. The count is exact, whatever tests ran earlier on
  // this thread, because the install starts it afresh.
  EXPECT_EQ(tw.checkCount, 3u);
  ASSERT_NE(tw.stamps, nullptr);
  EXPECT_EQ(tw.stampCount, 1u);
  CmMapBuilder again;
  again.AddMesh(mesh);
  CmInstall(&again);
  CM_InitTrace(&tw, s, e, &kPlayer, kSolid, nullptr);
  // The second install puts the count back, so the first query after it is number 1 again and not
  // 4.
  EXPECT_EQ(tw.checkCount, 1u);
}

TEST(CmTraceResult, AccessorsByHitType) {
  struct Case {
    uint32_t hitType;
    uint16_t entity, glass, dynent;
    int brush;
  } cases[] = {
      {TRACE_HIT_NONE, CM_ENTITY_NONE, 0, 0xFFFF, -1},
      {TRACE_HIT_ENTITY, 77, 0, 0xFFFF, -1},
      {TRACE_HIT_DYNENT_MODEL, CM_ENTITY_WORLD, 0, 77, 0},
      {TRACE_HIT_DYNENT_BRUSH, CM_ENTITY_WORLD, 0, 77, 1},
      {TRACE_HIT_GLASS, CM_ENTITY_WORLD, 77, 0xFFFF, -1},
  };
  for (const Case& c : cases) {
    TraceResult r{};
    r.hitType = c.hitType;
    // The same id is used for every type, so a different answer can come only from hitType.
    r.hitId = 77;
    EXPECT_EQ(Trace_GetEntityHitId(&r), c.entity);
    EXPECT_EQ(Trace_GetGlassHitId(&r), c.glass);
    // Starts at -1, the value expected for hits that are not dynamic entities; a model hit sets it
    // to 0 and a brush hit to 1.
    int brush = -1;
    EXPECT_EQ(Trace_GetDynamicEntityHit(&r, &brush), c.dynent);
    EXPECT_EQ(brush, c.brush);
  }
}

}  // namespace

namespace {

TEST(CmTraceJob, WorldBitTracesAndTheOutputIsMarkedDone) {
  CmMapBuilder b;
  b.AddBox(-100, -100, -16, 100, 100, 0);
  CmInstall(&b);
  TraceJobOutput out{};
  // Fields not set below stay zero, which makes this a point falling along the z axis.
  TraceJobRequest request{};
  request.output = &out;
  request.start[2] = 100;
  request.end[2] = -100;
  request.contents = 1;
  request.entity = -1;
  // The world bit is left out, so the floor in the path is ignored, yet the job still has to
  // report itself done.
  request.traceFlags = TRACE_JOB_STATIC_MODELS;
  CM_RunTraceJob(&request);
  EXPECT_EQ(out.state, TRACE_JOB_STATE_DONE);
  EXPECT_EQ(out.result.fraction, 1.0f);
  // The same request runs again with the world bit. The map has no dynamic entities, so the floor
  // hit stands.
  request.traceFlags = TRACE_JOB_WORLD | TRACE_JOB_DYNAMIC_ENTITIES;
  CM_RunTraceJob(&request);
  EXPECT_FLOAT_EQ(out.result.fraction, (100.0f - 0.125f) / 200.0f);
  // The job also copies the ends of the path into its output, beside the result.
  EXPECT_EQ(out.start[2], 100.0f);
  EXPECT_EQ(out.end[2], -100.0f);
}

}  // namespace
