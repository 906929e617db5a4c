/*
 * Runs the server's traces, sight tests and point contents against small scenes whose answers can
 * be worked out by hand, then against a brute-force reference. A scene is made by SvWorld::Build
 * followed by spawned and linked entities, and brushes or volumes have to be added before Build.
 * Most traces run along x at height 40, so that a fraction converts directly into a distance. The
 * model-part tests also read the counters and recorded arguments of the doubles, to show which
 * path gave an answer.
 */
#include "collision/sv_world_trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "sv_world_doubles.h"
#include "sv_world_reference.h"
#include "sv_world_scene.h"

namespace {

const Bounds kPoint = {};
const Bounds kSmallBox = {{0, 0, 0}, {8, 8, 8}};
const float kStart[3] = {0, 0, 40};
// The segment is 400 long and starts at x 0, so fraction times 400 is the x reached: a face at x
// 100 gives 0.25 to a point.
const float kEnd[3] = {400, 0, 40};
constexpr uint32_t kAll = 0xFFFFFFFFu;

class ServerTrace : public ::testing::Test {
 protected:
  void SetUp() override { world.Build(); }

  TraceResult Trace(const Bounds& shape, const TraceSkip* skip, bool parts = false,
                    const void* filter = nullptr, const float* start = kStart,
                    const float* end = kEnd, uint32_t mask = kAll) {
    TraceResult r;
    SV_TraceWorldAndEntities(&r, start, end, &shape, skip, mask, parts, filter, false, nullptr);
    return r;
  }

  SvWorld world;
};

// The door is 16 thick and centred on x 108, so its near face is at 100, like the brush's. The
// entity would have to be strictly nearer to take the hit.
TEST(ServerTraceWorld, AnEntityAsNearAsTheWorldLeavesTheWorldHit) {
  SvWorld w;
  // A world brush where the door entity stands, face for face.
  w.builder.AddBox(100, -32, 0, 116, 32, 96);
  w.Build();
  SvDoor(200, w.doorModel, 108, 0, 0);
  for (const Bounds& shape : {kPoint, kSmallBox}) {
    TraceResult r;
    SV_TraceWorldAndEntities(&r, kStart, kEnd, &shape, nullptr, kAll, false, nullptr, false,
                             nullptr);
    EXPECT_LT(r.fraction, 0.3f);
    EXPECT_EQ(r.hitId, CM_ENTITY_WORLD) << shape.half[0];
  }
}

// Door 201 is linked first and yet 200 must answer, in agreement with the number order that
// SvReferenceTrace follows.
TEST_F(ServerTrace, AmongEntitiesAtOneFractionTheFirstInWalkOrderStays) {
  SvDoor(201, world.doorModel, 108, 0, 0);
  SvDoor(200, world.doorModel, 108, 0, 0);
  for (const Bounds& shape : {kPoint, kSmallBox}) {
    const TraceResult r = Trace(shape, nullptr);
    EXPECT_LT(r.fraction, 0.3f);
    EXPECT_EQ(r.hitId, 200) << shape.half[0];
    EXPECT_EQ(r.hitType, TRACE_HIT_ENTITY);
  }
}

TEST_F(ServerTrace, NearestEntityAlongTheSegmentIsHitWherePartsOfTheTreeDiffer) {
  // Spread over both sides of the root split and down the tree.
  SvPlayer(30, 350, 0, 0);
  SvPlayer(31, 250, 0, 0);
  // Players 32 and 33 stand 3000 to either side of the first trace, so only 30 and 31 are in its
  // way, and 31 is the nearer.
  SvPlayer(32, 250, 3000, 0);
  SvPlayer(33, 250, -3000, 0);
  const TraceResult r = Trace(kSmallBox, nullptr);
  EXPECT_EQ(r.hitId, 31);
  // The skin stops the box 0.125 before the capsule of radius 15.
  EXPECT_NEAR(r.fraction * 400.0f, 250 - 15 - 8 - 0.125f, 0.01f);
  const float far[3] = {250, 2900, 40};
  const float back[3] = {250, 3200, 40};
  // This segment runs along y from 2900 to 3200, wholly on one side of the root split, and meets
  // only player 32 at y 3000.
  EXPECT_EQ(Trace(kPoint, nullptr, false, nullptr, far, back).hitId, 32);
}

TEST_F(ServerTrace, BoxTracesPassThePlayerItsOwnEntitiesAndItsOwnersOthers) {
  GameEntity* player = SvPlayer(5, -500, 500, 0);
  // The owner is stored as its number plus one, which leaves 0 for no owner: 8 here means entity
  // 7. It must be set before SV_SetupTraceSkip, which works out passOwner from it.
  player->owner.number = 7 + 1;
  TraceSkip skip;
  SV_SetupTraceSkip(&skip, 5);
  EXPECT_EQ(skip.passOwner, 7);
  struct Case {
    int number;
    int owner;  // -1 none
    bool hit;
  } cases[] = {
      {5, 7, false},   // the player
      {20, 5, false},  // its grenade
      {21, 7, false},  // another entity of its owner
      {7, -1, true},   // the owner itself
      {22, -1, true},  // a stranger
      {23, 22, true},  // what the stranger owns
  };
  for (const Case& c : cases) {
    GameEntity* e = c.number == 5 ? player : SvPlayer(c.number, 200, 0, 0);
    if (c.number == 5) {
      e->currentOrigin[0] = 200;
      e->currentOrigin[1] = 0;
      // A moved entity has to be linked again, since its bounds and its place in the tree date
      // from the last link.
      SV_LinkEntity(e);
    }
    e->owner.number = static_cast<uint16_t>(c.owner + 1);
    for (const Bounds& shape : {kSmallBox, kPoint}) {
      const TraceResult r = Trace(shape, &skip);
      EXPECT_EQ(r.fraction < 1.0f, c.hit) << c.number << " shape " << shape.half[0];
    }
    // Leaves the path free for the next case. The player may stay at x 200 because the skip passes
    // it in all of them.
    if (c.number != 5) SV_UnlinkEntity(e);
  }
}

TEST_F(ServerTrace, PointTraceSkipRulesCoverTheOwnerAndTagChildrenWhenAsked) {
  GameEntity* player = SvPlayer(5, -500, 500, 0);
  player->owner.number = 7 + 1;
  SvPlayer(7, 150, 0, 0);
  GameEntity* child = SvPlayer(24, 250, 0, 0);
  // The child keeps the address of this link, so it must outlive the traces below.
  TagLink link{};
  link.parent = player;
  child->tagLink = &link;
  TraceSkip skip;
  SV_SetupTraceSkip(&skip, 5);
  // The owner at x 150 hides the tag child at 250. Each flag set below takes away the nearest
  // remaining obstacle: first 7 answers, then 24, then nothing.
  EXPECT_EQ(Trace(kPoint, &skip).hitId, 7);
  skip.skipOwner = 1;
  EXPECT_EQ(Trace(kPoint, &skip).hitId, 24);
  skip.skipTagChildren = 1;
  EXPECT_EQ(Trace(kPoint, &skip).fraction, 1.0f);
  // A pass entity of 2047 excludes nothing.
  SV_SetupTraceSkip(&skip, CM_ENTITY_NONE);
  // With no owner to pass, the owner at x 150 is the nearest hit again.
  EXPECT_EQ(skip.passOwner, -1);
  EXPECT_EQ(Trace(kPoint, &skip).hitId, 7);
}

TEST_F(ServerTrace, HitsNameTheEntityAndMarkTheFlaggedOnes) {
  GameEntity* e = SvPlayer(40, 200, 0, 0);
  e->s.eFlags = SV_ENTITY_FLAG_MARK_HITS;
  TraceResult r = Trace(kPoint, nullptr);
  EXPECT_EQ(r.hitId, 40);
  EXPECT_EQ(r.hitType, TRACE_HIT_ENTITY);
  EXPECT_EQ(r.contents, kSvPlayerContents);
  // 0xFF says that the capsule was hit and not a model part; the part tests below get 7 here.
  EXPECT_EQ(r.partIndex, 0xFF);
  EXPECT_TRUE(r.surfaceFlags & SURF_ENTITY_MARKED);
  // The flag is changed without a new link, so the mark must be taken from the entity at trace
  // time.
  e->s.eFlags = 0;
  r = Trace(kSmallBox, nullptr);
  EXPECT_FALSE(r.surfaceFlags & SURF_ENTITY_MARKED);
  EXPECT_NEAR(r.normal[0], -1.0f, 1e-5f);
}

TEST_F(ServerTrace, TheServerModuleRowTracesTheLinkedEntities) {
  BG_OverrideGameModuleCallbacks(GAME_MODULE_GAME, nullptr);
  SvPlayer(3, 100, 0, 0);
  SvPlayer(4, 300, 0, 0);
  TraceResult r;
  // Player 3 is nearer but is the pass entity, so the hit must be player 4 behind it.
  BG_TraceForModule(GAME_MODULE_GAME, &r, kStart, kEnd, &kSmallBox, 3, kAll, 0);
  EXPECT_EQ(r.hitId, 4);
}

TEST_F(ServerTrace, TraceJobsClipTheLinkedEntitiesWhenAsked) {
  SvPlayer(3, 200, 0, 0);
  TraceJobOutput out{};
  TraceJobRequest request{};
  request.output = &out;
  memcpy(request.start, kStart, sizeof(kStart));
  memcpy(request.end, kEnd, sizeof(kEnd));
  request.shape = kSmallBox;
  request.contents = kAll;
  request.entity = -1;
  struct Case {
    uint32_t flags;
    // For the box, 200 - 15 - 8 - 0.125 = 176.875 gives about 0.442. For the point, 184.875 gives
    // about 0.462.
    float fraction;
  } cases[] = {
      {TRACE_JOB_WORLD, 1.0f},
      {TRACE_JOB_WORLD | TRACE_JOB_LINKED_BOX, (200 - 15 - 8 - 0.125f) / 400.0f},
      // The point form traces a point at the shape's centre.
      {TRACE_JOB_LINKED_POINT, (200 - 15 - 0.125f) / 400.0f},
  };
  for (const Case& c : cases) {
    request.traceFlags = c.flags;
    CM_RunTraceJob(&request);
    EXPECT_NEAR(out.result.fraction, c.fraction, 1e-4f) << c.flags;
    EXPECT_EQ(out.state, TRACE_JOB_STATE_DONE);
  }
  // The output is reused by the cases, so this reads the hit of the last one, the point form.
  EXPECT_EQ(out.result.hitId, 3);
}

// ---------------------------------------------------------------------------------------------
// Model parts of point traces: a thin column in the model frame of a player turned to yaw 90.

class ModelParts : public ServerTrace {
 protected:
  void SetUp() override {
    // The world has to be built first: Build calls SvResetDoubles, which would drop an instance
    // added before it.
    ServerTrace::SetUp();
    instance.entityNum = 6;
    instance.radius = 60;
    instance.partIndex = 7;
    instance.parts.push_back({{-4, -4, 0}, {4, 4, 80}, kSvPlayerContents});
    SvAddInstance(&instance);
    player = SvSpawn(6);
    player->box = kSvPlayerBox;
    player->contents = kSvPlayerContents;
    player->currentOrigin[0] = 200;
    player->currentAngles[1] = 90;
  }
  // Each test chooses the flags that decide how its player may be hit, then links; SetUp leaves
  // the player unlinked for that reason.
  void Link(uint8_t svFlags) {
    player->svFlags = svFlags;
    SV_LinkEntity(player);
  }
  DObjDouble instance;
  GameEntity* player = nullptr;
  // Its value does not matter; its address serves as the part filter and is compared with the one
  // the double received.
  const int filter = 1;
};

// Capsule: radius 15 in front of x = 200; the column: its face 4 in front.
constexpr float kCapsuleFraction = (185.0f - 0.125f) / 400.0f;
// Parts are hit without the skin, so the column gives exactly 0.49 and the capsule about 0.462,
// far enough apart to tell which one answered.
constexpr float kColumnFraction = 196.0f / 400.0f;

TEST_F(ModelParts, HitBoxesNeedAFilterElseTheCapsuleAnswers) {
  Link(SVF_HITBOX_SQUARE);
  TraceResult r = Trace(kPoint, nullptr, true);
  EXPECT_NEAR(r.fraction, kCapsuleFraction, 1e-4f);
  EXPECT_EQ(r.partIndex, 0xFF);
  // Without a filter the model instance is not even asked.
  EXPECT_EQ(instance.traces, 0);
  r = Trace(kPoint, nullptr, true, &filter);
  EXPECT_NEAR(r.fraction, kColumnFraction, 1e-5f);
  EXPECT_EQ(r.partIndex, 7);
  EXPECT_EQ(r.boneIndex, 3);
  EXPECT_EQ(r.hitId, 6);
  EXPECT_EQ(r.contents, kSvPlayerContents);
  // The model-frame face normal, turned back into the world: it faces the tracer.
  EXPECT_NEAR(r.normal[0], -1.0f, 1e-5f);
  // At yaw 90 the trace runs along -y in the model frame and enters the +y face. Turning (0, 1) by
  // 90 degrees gives (-1, 0); a normal left in the model frame would fail here.
  EXPECT_NEAR(r.normal[1], 0.0f, 1e-5f);
  EXPECT_FALSE(r.walkable);
  EXPECT_EQ(instance.lastFilter, &filter);
  EXPECT_FALSE(instance.lastPoseGiven);
  // One update for the two traces: the trace that the capsule answered did not need the skeleton.
  EXPECT_EQ(SvDoubles()->skeletonUpdates, 1);
}

TEST_F(ModelParts, CollisionPartsAnswerForTheirContentsOnly) {
  Link(SVF_COLLISION_PARTS);
  TraceResult r = Trace(kPoint, nullptr, true);
  EXPECT_NEAR(r.fraction, kColumnFraction, 1e-5f);
  // No part of the mask: the entity is passed, its capsule too.
  instance.parts[0].contents = 0x8;
  // The entity's own contents still match this mask, so falling back to the capsule would give
  // about 0.462 and not a clear trace.
  r = Trace(kPoint, nullptr, true, nullptr, kStart, kEnd, kSvPlayerContents | kSvSolid);
  EXPECT_EQ(r.fraction, 1.0f);
}

TEST_F(ModelParts, WithoutPartsAskedOrInBoxTracesTheCapsuleAnswers) {
  Link(SVF_HITBOX_SQUARE);
  EXPECT_NEAR(Trace(kPoint, nullptr, false, &filter).fraction, kCapsuleFraction, 1e-4f);
  // A box trace keeps to the capsule even with parts asked for and a filter given.
  const TraceResult box = Trace(kSmallBox, nullptr, true, &filter);
  EXPECT_NEAR(box.fraction * 400.0f, 200 - 15 - 8 - 0.125f, 0.01f);
  EXPECT_EQ(instance.traces, 0);
}

TEST_F(ModelParts, HitBoxesAboveTheirCullBoxAreNotTraced) {
  Link(SVF_HITBOX_SQUARE);
  // The hit boxes are culled by origin + (0, 0, 20) +- (64, 64, 52): at z 73 the segment passes.
  const float high[3] = {0, 0, 73}, highEnd[3] = {400, 0, 73};
  EXPECT_EQ(Trace(kPoint, nullptr, true, &filter, high, highEnd).fraction, 1.0f);
  // The column reaches z 80 and would be hit at 73, so the count shows that the cull box, whose
  // top is 20 + 52 = 72, ended the trace and not a miss of the part.
  EXPECT_EQ(instance.traces, 0);
  const float low[3] = {0, 0, 71}, lowEnd[3] = {400, 0, 71};
  EXPECT_NEAR(Trace(kPoint, nullptr, true, &filter, low, lowEnd).fraction, kColumnFraction, 1e-5f);
}

// ---------------------------------------------------------------------------------------------
// Sight.

TEST_F(ServerTrace, SightAnswersTheBlockingEntityOrWorldAndPassesItsEntities) {
  int32_t hint = 0;
  EXPECT_EQ(SV_SightTrace(&hint, kStart, kEnd, &kPoint, CM_ENTITY_NONE, CM_ENTITY_NONE, kAll), 0);
  GameEntity* blocker = SvPlayer(9, 200, 0, 0);
  for (const Bounds& shape : {kPoint, kSmallBox}) {
    hint = 0;
    // A blocking entity answers as the complement of its number, ~9 being -10. Even entity 0 gives
    // a negative value, which leaves 0 for a clear sight and positive values for the world.
    EXPECT_EQ(SV_SightTrace(&hint, kStart, kEnd, &shape, CM_ENTITY_NONE, CM_ENTITY_NONE, kAll), ~9);
    EXPECT_EQ(hint, ~9);
    // The hint of an entity does not confuse the next world test.
    EXPECT_EQ(SV_SightTrace(&hint, kStart, kEnd, &shape, 9, CM_ENTITY_NONE, kAll), 0);
    EXPECT_EQ(SV_SightTrace(&hint, kStart, kEnd, &shape, CM_ENTITY_NONE, 9, kAll), 0);
    // The player's contents are not in this mask, so it does not block although it is in the way.
    EXPECT_EQ(SV_SightTrace(&hint, kStart, kEnd, &shape, CM_ENTITY_NONE, CM_ENTITY_NONE,
                            kSvSolid),
              0);
  }
  // Passing entity 3 now passes player 9 as well, because 3 owns it; passing 4 below does not.
  // SV_IsPathClear answers 1 for clear, the reverse of the 0 from SV_SightTrace.
  blocker->owner.number = 3 + 1;
  EXPECT_EQ(SV_SightTrace(&hint, kStart, kEnd, &kPoint, 3, CM_ENTITY_NONE, kAll), 0);
  EXPECT_EQ(SV_IsPathClear(kStart, kEnd, &kPoint, 3, CM_ENTITY_NONE, kAll, false, nullptr, false),
            1);
  EXPECT_EQ(SV_IsPathClear(kStart, kEnd, &kPoint, 4, CM_ENTITY_NONE, kAll, false, nullptr, false),
            0);
  // The ground blocks a sight below it with a brush answer.
  const float under[3] = {400, 0, -8};
  hint = 0;
  // Player 9 is on this line too, at z 16 where x is 200. The positive answer therefore shows that
  // the world is tested before the entities.
  EXPECT_GT(SV_SightTrace(&hint, kStart, under, &kPoint, CM_ENTITY_NONE, CM_ENTITY_NONE, kAll), 0);
}

TEST_F(ServerTrace, SightTestsEachShapeKind) {
  SvDoor(200, world.doorModel, 200, 0, 0);
  int32_t hint = 0;
  EXPECT_EQ(SV_SightTrace(&hint, kStart, kEnd, &kPoint, CM_ENTITY_NONE, CM_ENTITY_NONE, kAll), ~200);
  // Tests the one entity named, with no walk over the others.
  EXPECT_EQ(SV_SightEntityBox(kStart, kEnd, 200, kAll), ~200);
  const float aside[3] = {0, 100, 40}, asideEnd[3] = {400, 100, 40};
  EXPECT_EQ(SV_SightEntityBox(aside, asideEnd, 200, kAll), 0);
  // The swept box of half 70 reaches the door from 100 to the side.
  const Bounds wide = {{0, 0, 0}, {70, 70, 8}};
  EXPECT_EQ(SV_SightEntitySweptBox(aside, asideEnd, &wide, 200, kAll), ~200);
  // The door reaches y 32. From y 100 the wide box gets down to 30 and touches it, while a half of
  // 8 only gets to 92.
  EXPECT_EQ(SV_SightEntitySweptBox(aside, asideEnd, &kSmallBox, 200, kAll), 0);
}

TEST(ServerSightVolumes, TriggerVolumesBlockSightButNotTraces) {
  SvWorld w;
  VolumeHull hull{};
  hull.half[0] = hull.half[1] = hull.half[2] = 20;
  hull.contents = 0x10;
  // The volume must be added before Build; the returned index becomes the entity's modelIndex,
  // which selects its hulls.
  const uint32_t volume = w.builder.AddVolume(0x10, {hull}, {});
  w.Build();
  GameEntity* e = SvSpawn(210);
  e->shapeKind = SV_SHAPE_VOLUME;
  e->modelIndex = static_cast<uint16_t>(volume);
  e->box = {{0, 0, 0}, {20, 20, 20}};
  e->contents = 0x10;
  e->currentOrigin[0] = 200;
  e->currentOrigin[2] = 40;
  SV_LinkEntity(e);
  int32_t hint = 0;
  EXPECT_EQ(SV_SightTrace(&hint, kStart, kEnd, &kPoint, CM_ENTITY_NONE, CM_ENTITY_NONE, kAll), ~210);
  TraceResult r;
  SV_TraceWorldAndEntities(&r, kStart, kEnd, &kSmallBox, nullptr, kAll, false, nullptr, false,
                           nullptr);
  // The box passes straight through the middle of the volume, so only the shape kind can explain
  // the clear trace.
  EXPECT_EQ(r.fraction, 1.0f);
  const float inside[3] = {205, 0, 45};
  // The point is 5 off the centre in x and z, well within the half size of 20.
  EXPECT_EQ(SV_PointContents(inside, CM_ENTITY_NONE, kAll), 0x10u);
}

// The expected fractions fall in a line from 1 at a detour of 64 to 0 at 200, that is 1 - (d - 64)
// / 136. A detour of 132 gives 0.5, and one of 100 gives about 0.735.
TEST(ServerSightFraction, DetoursAroundAPillarBySide) {
  // Sight along x at z 50 through a pillar 40 wide; widened by 30, its sides lie at maxY + 30
  // (left) and 30 - minY (right).
  struct Case {
    float minY, maxY;
    bool leftWall;  // a wall across the left detour
    float fraction;
  } cases[] = {
      {-100, 34, false, 1.0f},          // left at exactly 64
      {-1000, 10, false, 1.0f},         // left at 40, pushed out to 64
      {-1000, 102, false, 0.5f},        // left at 132
      {-1000, 170, false, 0.0f},        // left at exactly 200
      {-34, 171, false, 1.0f},          // left at 201 is too far: right at 64
      {-300, 300, false, 0.0f},         // beyond 200 on both sides
      {-70, 34, true, 1.0f - 36.0f / 136.0f},  // left blocked: right at 100
  };
  for (const Case& c : cases) {
    SvWorld w;
    w.builder.AddBox(-20, c.minY, 0, 20, c.maxY, 200);
    // The wall fills y 60 to 70 and so crosses the left detour at 64, while the right side stays
    // open.
    if (c.leftWall) w.builder.AddBox(-100, 60, 0, 100, 70, 200);
    w.Build();
    // The sight runs along y 0, which lies inside the pillar in each case, so the direct line is
    // always blocked and a detour has to answer.
    const float start[3] = {-500, 0, 50}, end[3] = {500, 0, 50};
    EXPECT_NEAR(SV_SightFraction(start, end, &kPoint, CM_ENTITY_NONE, CM_ENTITY_NONE, kSvSolid),
                c.fraction, 1e-5f)
        << c.minY << " " << c.maxY;
  }
}

TEST(ServerSightFraction, ClearSightAndEntityObstacles) {
  SvWorld w;
  w.Build();
  const float start[3] = {-500, 0, 50}, end[3] = {500, 0, 50};
  EXPECT_EQ(SV_SightFraction(start, end, &kPoint, CM_ENTITY_NONE, CM_ENTITY_NONE, kAll), 1.0f);
  // A player's absolute bounds reach 16 to each side: the detour at 46 is pushed out to 64.
  SvPlayer(3, 0, 0, 0);
  EXPECT_EQ(SV_SightFraction(start, end, &kPoint, CM_ENTITY_NONE, CM_ENTITY_NONE, kAll), 1.0f);
  // A vertical sight has no side to go round by: blocked by the floor it answers 0.
  const float above[3] = {300, 300, 50}, below[3] = {300, 300, -50};
  EXPECT_EQ(SV_SightFraction(above, below, &kPoint, CM_ENTITY_NONE, CM_ENTITY_NONE, kAll), 0.0f);
  Bounds b;
  SV_GetSightHitBounds(~3, &b);
  // The capsule's radius of 15 and one unit of margin that linking adds.
  EXPECT_FLOAT_EQ(b.half[1], 16.0f);
  // A door turned by 90 degrees: its model bounds turned with it.
  SvDoor(200, w.doorModel, 100, 0, 0, 90);
  SV_GetSightHitBounds(~200, &b);
  // The door's half sizes 8 and 32 change places at yaw 90. Its height from 0 to 96 puts the
  // centre at 48.
  EXPECT_NEAR(b.half[0], 32.0f, 1e-4f);
  EXPECT_NEAR(b.half[1], 8.0f, 1e-4f);
  EXPECT_NEAR(b.centre[2], 48.0f, 1e-4f);
}

TEST(CmDetourPoints, PointsFollowTheSlopeAndKeepTheirDistance) {
  struct Case {
    float halfY;
    float left[3], right[3];
    float leftDist, rightDist;
  } cases[] = {
      // The box widened by 30: corners at x 10 and 90; the first corner of each side wins.
      {10, {10, 64, 5}, {10, -64, 5}, 64, 64},
      {100, {10, 130, 5}, {10, -130, 5}, 130, 130},
  };
  for (const Case& c : cases) {
    const float start[3] = {0, 0, 0}, delta[3] = {100, 0, 50};
    const Bounds obstacle = {{50, 0, 0}, {10, c.halfY, 10}};
    float points[2][3], dist[2];
    // Index 0 is the left side and 1 the right. The points take their height from the sight line:
    // at x 10 a slope of 50 in 100 gives z 5. A half width of 10 widened by 30 is only 40, so it
    // is pushed out to 64, while 100 gives 130.
    CM_CalcDetourPoints(start, delta, &obstacle, 64, points, dist);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(points[0][i], c.left[i], 1e-4f) << c.halfY << " " << i;
      EXPECT_NEAR(points[1][i], c.right[i], 1e-4f) << c.halfY << " " << i;
    }
    EXPECT_FLOAT_EQ(dist[0], c.leftDist);
    EXPECT_FLOAT_EQ(dist[1], c.rightDist);
  }
}

// ---------------------------------------------------------------------------------------------

TEST_F(ServerTrace, PointContentsAddTheEntitiesThatHoldThePoint) {
  SvDoor(200, world.doorModel, 300, 0, 0, 30);
  SvPlayer(3, -300, 0, 0);
  struct Case {
    float p[3];
    int skip;
    uint32_t mask;
    uint32_t contents;
  } cases[] = {
      {{300, 0, 40}, CM_ENTITY_NONE, kAll, kSvSolid},
      {{300, 0, 40}, 200, kAll, 0},
      {{300, 0, 100}, CM_ENTITY_NONE, kAll, 0},
      {{-300, 0, 35}, CM_ENTITY_NONE, kAll, kSvPlayerContents},
      {{-300, 14, 60}, CM_ENTITY_NONE, kAll, kSvPlayerContents},
      {{-300, 16, 35}, CM_ENTITY_NONE, kAll, 0},
      {{-300, 0, 35}, CM_ENTITY_NONE, kSvSolid, 0},
      {{0, 0, -8}, CM_ENTITY_NONE, kAll, kSvSolid},
  };
  // The points near the capsule test its real shape. At (14, 60) the offset from the upper
  // sphere's centre at z 55 is 14 and 5, and 196 + 25 is below 225, so it is inside. At 16 to the
  // side the point is outside the radius of 15.
  for (const Case& c : cases) {
    EXPECT_EQ(SV_PointContents(c.p, c.skip, c.mask), c.contents)
        << c.p[0] << " " << c.p[1] << " " << c.p[2] << " skip " << c.skip;
  }
}

}  // namespace

namespace {

TEST(ServerTraceReference, RandomScenesTraceLikeEveryEntityInTurn) {
  SvWorld w;
  w.Build();
  // The seed is fixed, so a failing index names the same scene when the test is run again.
  std::mt19937 rng(23);
  // The ranges stay inside the floor's 2048 by 4096 half extents, so entities are spread over the
  // whole tree without leaving the world.
  std::uniform_real_distribution<float> x(-1900, 1900), y(-3900, 3900), yaw(0, 360);
  const int count = 400;
  for (int n = 0; n < count; ++n) {
    if (n % 4 == 3) {
      SvDoor(n, w.doorModel, x(rng), y(rng), 0, std::round(yaw(rng)));
    } else {
      SvPlayer(n, x(rng), y(rng), 0);
    }
  }
  std::uniform_real_distribution<float> step(-600, 600), z(5, 90);
  int hits = 0;
  for (int i = 0; i < 600; ++i) {
    const float start[3] = {x(rng), y(rng), z(rng)};
    const float end[3] = {start[0] + step(rng), start[1] + step(rng), z(rng)};
    // Alternates between a point and a box, since the two kinds of trace are handled differently.
    const Bounds shape = i % 2 ? Bounds{{0, 0, 0}, {30, 30, 20}} : Bounds{};
    TraceResult tree, reference;
    SV_TraceWorldAndEntities(&tree, start, end, &shape, nullptr, kAll, false, nullptr, false,
                             nullptr);
    SvReferenceTrace(&reference, start, end, &shape, kAll, count);
    // Compared exactly, with no tolerance: the tree may only change which entities are tried, not
    // the result. Comparing the hit number below also checks that ties are settled alike.
    ASSERT_EQ(tree.fraction, reference.fraction) << i;
    if (reference.fraction < 1.0f) {
      ASSERT_EQ(tree.hitId, reference.hitId) << i;
      ++hits;
    }
  }
  // Guards the comparison itself, which would prove little if nearly all traces ran clear.
  EXPECT_GT(hits, 50);
}

TEST(ServerTraceReference, BoxTracesFromEverySideReachAnEntityTheyJustTouch) {
  SvWorld w;
  w.Build();
  SvPlayer(5, 200, 100, 0);
  // The player's capsule and the trace box meet 15 + 10 units from the player's axis: the
  // sweep ends a unit before that or a unit past it, coming in along +x, -x, +y and -y.
  const Bounds box = {{0, 0, 0}, {10, 10, 10}};
  const float dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& d : dirs) {
    for (const float stop : {26.0f, 24.0f}) {
      const float start[3] = {200 - d[0] * 80, 100 - d[1] * 80, 40};
      // Coming along +x, the sweep runs from x 120 to 174 or 176. The box front ends at 184, one
      // short of the capsule at 185, or at 186, one past it.
      const float end[3] = {200 - d[0] * stop, 100 - d[1] * stop, 40};
      TraceResult tree, reference;
      SV_TraceWorldAndEntities(&tree, start, end, &box, nullptr, kAll, false, nullptr, false, nullptr);
      // The count is one more than the player's number, so that the reference loop includes entity
      // 5.
      SvReferenceTrace(&reference, start, end, &box, kAll, 6);
      // Checks the reference against the arithmetic first; otherwise the tree and the reference
      // could agree on a wrong answer.
      EXPECT_EQ(reference.fraction < 1.0f, stop < 25.0f) << d[0] << " " << d[1] << " " << stop;
      EXPECT_EQ(tree.fraction, reference.fraction) << d[0] << " " << d[1] << " " << stop;
    }
  }
}

TEST(ServerTraceReference, ABoxAboveASplitReachesTheEntitiesJustBelowIt) {
  SvWorld w;
  w.Build();
  // The root splits y at 0; this player's link (y -33 to -1) lies wholly below it, its capsule
  // reaches y -2.
  SvPlayer(3, 200, -17, 0);
  // Confirms that the scene is the intended one: if the player were kept at the root, the traces
  // below would find it without having to go down the far side.
  ASSERT_EQ(CM_GetAreaNode(1)->child[1], CM_GetEntityLink(3)->node);
  const float start[3] = {0, 6, 40}, end[3] = {400, 6, 40};
  const Bounds box = {{0, 0, 0}, {10, 10, 10}};
  TraceResult r;
  SV_TraceWorldAndEntities(&r, start, end, &box, nullptr, kAll, false, nullptr, false, nullptr);
  // The segment stays at y 6, above the split, but the box reaches down to -4 and the capsule up
  // to -2. A walk that followed the bare line would miss the player.
  EXPECT_EQ(r.hitId, 3);
  int32_t hint = 0;
  // The sight walk must allow for the size of the box in the same way.
  EXPECT_EQ(SV_SightTrace(&hint, start, end, &box, CM_ENTITY_NONE, CM_ENTITY_NONE, kAll), ~3);
}

}  // namespace
