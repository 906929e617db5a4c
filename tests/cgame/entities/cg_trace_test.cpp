// The client game's traces through the world and the entities linked into the client link
// tree, and the links and physics bodies those entities get: a wall of the world and brush and
// box entities on a collision map built in code.

#include "cgame/entities/cg_trace.h"
#include "cgame/view/cg_view_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cg_event_fixture.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_module.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/entities/cg_entity_tree.h"
#include "cgame/entities/cg_impact.h"
#include "cgame/entities/cg_pose.h"
#include "client/cl_main.h"
#include "collision/cm_builder.h"
#include "collision/cm_trace.h"
#include "physics/phys_body.h"
#include "physics/phys_entity_body.h"
#include "physics/phys_world.h"
#include "render/frontend/r_workers.h"
#include "script/scr_stringlist.h"

namespace {

constexpr uint32_t kSolid = 1;
// x = 11, zd = 2, zu = 53: a box 10 wide on each side, from 0 to 20 above the origin.
constexpr uint32_t kSmallBox = 53u << 16 | 2u << 8 | 11u;

class ClientTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    // The world: a wall across x = 200..216 and, far away, two brushes for the detours.
    builder.AddBox(200, -1000, -100, 216, 1000, 100, kSolid);
    builder.AddBox(-1000, 5000 - 170, -100, -984, 5000 + 170, 100, kSolid);
    builder.AddBox(-1000, 7000 - 70, -100, -984, 7000 + 70, 100, kSolid);
    CmBrushDesc slab;
    const float mins[3] = {0, -50, -50}, maxs[3] = {16, 50, 50};
    memcpy(slab.mins, mins, sizeof(mins));
    memcpy(slab.maxs, maxs, sizeof(maxs));
    brushModel = builder.AddInlineModel({slab});
    CM_InstallMap(builder.Build(), &checksum);
    CG_InitEntitySectorTree(0);
  }
  void TearDown() override { CG_InitEntitySectorTree(0); }

  static ClientEntity* Entity(int n, uint8_t eType, uint32_t packed, float x, float y = 0.0f, float z = 0.0f) {
    ClientEntity* cent = &g_cgEntities[0][n];
    cent->currentState.number = static_cast<uint16_t>(n);
    cent->currentState.eType = eType;
    cent->currentState.esMember13 = static_cast<int32_t>(packed);
    cent->lerpOrigin[0] = x;
    cent->lerpOrigin[1] = y;
    cent->lerpOrigin[2] = z;
    return cent;
  }
  ClientEntity* Brush(int n, float x, float y = 0.0f) {
    ClientEntity* cent = Entity(n, ET_GENERAL, CG_PACKED_BOX_BRUSH, x, y);
    cent->currentState.esMember14 = brushModel;
    CG_LinkEntity(0, n);
    return cent;
  }
  static ClientEntity* Player(int n, float x, float y = 0.0f, float z = 0.0f) {
    ClientEntity* cent = Entity(n, ET_PLAYER, kSmallBox, x, y, z);
    CG_LinkEntity(0, n);
    return cent;
  }
  static TraceResult Trace(float x0, float x1, int skip = CG_ENTITY_NONE, uint32_t mask = kSolid | CG_CONTENTS_CHARACTER) {
    const float start[3] = {x0, 0, 10}, end[3] = {x1, 0, 10};
    TraceResult tr;
    CG_TracePoint(&tr, start, end, skip, mask);
    return tr;
  }
  CmMapBuilder builder;
  uint32_t checksum = 0;
  uint32_t brushModel = 0;
};

TEST_F(ClientTraceTest, OnlyAStrictlyNearerEntityReplacesTheWorldHit) {
  const TraceResult world = Trace(0, 400);
  ASSERT_LT(world.fraction, 1.0f);
  ASSERT_EQ(world.hitId, CM_ENTITY_WORLD);
  struct Case {
    float x;
    bool entityHit;
  };
  // The brush's near face at the wall's face gives the same fraction: the world's hit stays.
  for (const Case c : {Case{150, true}, Case{200, false}, Case{300, false}}) {
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    CG_InitEntitySectorTree(0);
    Brush(70, c.x);
    const TraceResult tr = Trace(0, 400);
    EXPECT_EQ(tr.hitId, c.entityHit ? 70 : CM_ENTITY_WORLD) << c.x;
    if (c.entityHit) {
      EXPECT_LT(tr.fraction, world.fraction);
    } else {
      EXPECT_EQ(tr.fraction, world.fraction) << c.x;
    }
  }
}

TEST_F(ClientTraceTest, ATraceStartingInTheWorldsSolidTestsNoEntities) {
  // Along the inside of the wall, through a player standing in it.
  Player(3, 208);
  const float start[3] = {208, -500, 10}, end[3] = {208, 500, 10};
  TraceResult tr;
  CG_TracePoint(&tr, start, end, CG_ENTITY_NONE, kSolid | CG_CONTENTS_CHARACTER);
  EXPECT_EQ(tr.fraction, 0.0f);
  EXPECT_NE(tr.hitId, 3);
  Player(3, 100, 0);
  EXPECT_EQ(Trace(0, 190).hitId, 3);  // the same player in the open is hit
}

TEST_F(ClientTraceTest, SkippedNonSolidAndUnmaskedEntitiesAreNeverHit) {
  ClientEntity* brush = Brush(70, 100);
  Player(5, 50);
  struct Case {
    int skip;
    int32_t brushFlags;
    uint32_t mask;
    int expected;  // -1: no entity
  };
  const Case cases[] = {
      {CG_ENTITY_NONE, 0, kSolid | CG_CONTENTS_CHARACTER, 5},
      {5, 0, kSolid | CG_CONTENTS_CHARACTER, 70},
      {5, 0x1, kSolid | CG_CONTENTS_CHARACTER, -1},   // a brush with client flag bit 0 is not solid
      {CG_ENTITY_NONE, 0, kSolid, 70},                // a player's contents are the character bit
      {CG_ENTITY_NONE, 0, CG_CONTENTS_CHARACTER, 5},  // the brush's are its model's
  };
  for (const Case& c : cases) {
    brush->currentState.eFlags = c.brushFlags;
    const TraceResult tr = Trace(0, 190, c.skip, c.mask);
    EXPECT_EQ(tr.hitType == TRACE_HIT_ENTITY && tr.hitId != CM_ENTITY_WORLD ? tr.hitId : -1, c.expected)
        << c.skip << " " << c.mask;
    if (c.expected == 5) {
      EXPECT_EQ(tr.contents, CG_CONTENTS_CHARACTER);
    }
  }
}

TEST_F(ClientTraceTest, AHitOnAMarkedEntityCarriesTheMarkAndTheWalkableFlag) {
  ClientEntity* cent = Brush(70, 100);
  cent->currentState.eFlags = 0x10;
  const float start[3] = {108, 0, 100}, end[3] = {108, 0, 0};
  TraceResult tr;
  CG_TracePoint(&tr, start, end, CG_ENTITY_NONE, kSolid);
  ASSERT_EQ(tr.hitType, TRACE_HIT_ENTITY);
  EXPECT_TRUE(tr.surfaceFlags & CG_SURF_ENTITY_MARKED);
  EXPECT_EQ(tr.walkable, 1);
  EXPECT_FLOAT_EQ(tr.normal[2], 1.0f);
}

TEST_F(ClientTraceTest, BoxTracesReachEntitiesBesideTheSegment) {
  Player(9, 100, 25);
  const float start[3] = {0, 0, 10}, end[3] = {190, 0, 10};
  const Bounds thin = {{0, 0, 0}, {4, 4, 4}}, wide = {{0, 0, 0}, {20, 20, 4}};
  TraceResult tr;
  CG_TraceBox(&tr, start, end, &thin, CG_ENTITY_NONE, CG_CONTENTS_CHARACTER, 0);
  EXPECT_NE(tr.hitType, TRACE_HIT_ENTITY);
  CG_TraceBox(&tr, start, end, &wide, CG_ENTITY_NONE, CG_CONTENTS_CHARACTER, 0);
  EXPECT_EQ(tr.hitType, TRACE_HIT_ENTITY);
  EXPECT_EQ(tr.hitId, 9);
}

TEST_F(ClientTraceTest, ACameraWantedInsideAWallEndsOnItsNearSideAndSlidesAlongIt) {
  struct Case {
    const char* what;
    float start[3], wanted[3];
    float x, y;  // where it ends; the wall's near face is x = 200, the box half-size 5
  };
  const Case cases[] = {
      {"a free move keeps the wanted point", {0, 0, 0}, {150, 40, 0}, 150, 40},
      {"into the wall: stopped short of it, held 0.1 off", {0, 0, 0}, {300, 0, 0}, 194.8f, 0},
      {"along the wall: the rest slides sideways", {150, 0, 0}, {250, 100, 0}, 194.8f, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    float out[3];
    CG_ClipCameraPosition(0, c.start, c.wanted, CG_ENTITY_NONE, out);
    EXPECT_NEAR(out[0], c.x, 0.2f);
    EXPECT_NEAR(out[1], c.y, 0.2f);
    EXPECT_LT(out[0], 195.01f) << "never in the wall";
  }
  // Starting inside the wall: pushed out by the 6-unit steps, at most three.
  const float inside[3] = {208, 0, 0}, wanted[3] = {208, 0, 0};
  float out[3];
  CG_ClipCameraPosition(0, inside, wanted, CG_ENTITY_NONE, out);
  EXPECT_LE(std::fabs(out[0] - 208) + std::fabs(out[2]), 18.01f);
}

TEST_F(ClientTraceTest, SightAnswersEntitiesByTheirComplement) {
  const float start[3] = {0, 0, 10}, end[3] = {190, 0, 10}, through[3] = {400, 0, 10};
  EXPECT_EQ(CG_TraceSight(start, end, nullptr, CG_ENTITY_NONE, kSolid | CG_CONTENTS_CHARACTER), 0);
  EXPECT_GT(CG_TraceSight(start, through, nullptr, CG_ENTITY_NONE, kSolid), 0);
  Player(0, 100);
  EXPECT_EQ(CG_TraceSight(start, end, nullptr, CG_ENTITY_NONE, kSolid | CG_CONTENTS_CHARACTER), -1);
  EXPECT_EQ(CG_TraceSight(start, end, nullptr, 0, kSolid | CG_CONTENTS_CHARACTER), 0);
  Player(12, 50);
  EXPECT_EQ(CG_TraceSight(start, end, nullptr, 0, kSolid | CG_CONTENTS_CHARACTER), ~12);
  EXPECT_EQ(CG_TraceEntityBounds(start, end, 0, kSolid | CG_CONTENTS_CHARACTER), 12);
  // Both players block and share a node, whose list runs in entity-number order: entity 0 is met
  // first, and answers as its number + 1.
  EXPECT_EQ(CG_TraceFirstHit(0, start, end, CG_CONTENTS_CHARACTER), 1);
}

// The walk finds an entity whatever way the segment crosses its link box, and passes over one
// it only comes near: along each axis, both diagonals, reversed, straight down.
TEST_F(ClientTraceTest, TheWalkFindsAnEntityFromEveryDirection) {
  Player(9, 100, 100);
  struct Case {
    const char* what;
    float start[3], end[3];
    int32_t expected;
  };
  const Case cases[] = {
      {"along x", {0, 100, 10}, {190, 100, 10}, ~9},
      {"along y", {100, 0, 10}, {100, 190, 10}, ~9},
      {"diagonal", {10, 10, 10}, {190, 190, 10}, ~9},
      {"diagonal reversed", {190, 190, 10}, {10, 10, 10}, ~9},
      {"the other diagonal", {10, 190, 10}, {190, 10, 10}, ~9},
      {"straight down through it", {100, 100, 100}, {100, 100, -50}, ~9},
      {"down beside it", {100, 130, 100}, {100, 130, -50}, 0},
      {"through its link box, past its body", {0, 40, 10}, {150, 190, 10}, 0},
      {"beside its link box", {130, 0, 10}, {130, 190, 10}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CG_TraceSight(c.start, c.end, nullptr, CG_ENTITY_NONE, CG_CONTENTS_CHARACTER), c.expected);
    TraceResult tr;
    CG_TraceEntitiesOnly(&tr, c.start, c.end, CG_ENTITY_NONE, CG_CONTENTS_CHARACTER);
    EXPECT_EQ(tr.hitType == TRACE_HIT_ENTITY, c.expected != 0);
  }
}

// The visibility check's one walk answers as the sight trace and the entity-only trace of the
// same segment: the sight by the first blocker in walk order (not the nearest), the trace by the
// nearest hit, and no entity at all once the world blocks.
TEST_F(ClientTraceTest, OneWalkAnswersAsTheSightAndTheEntityTraceOfTheSegment) {
  Player(0, 100);
  Player(12, 50);
  Brush(30, 150, 40);
  Player(31, 120, 60);
  const uint32_t chars = kSolid | CG_CONTENTS_CHARACTER;
  struct Case {
    const char* name;
    float start[3];
    float end[3];
    int skip;
    uint32_t mask;
    int target = -1;  // passed over as the skipped one is
  };
  const Case cases[] = {
      {"two players share a node: the first listed and the nearest differ", {0, 0, 10}, {190, 0, 10}, CG_ENTITY_NONE,
       chars},
      {"the nearer one skipped", {0, 0, 10}, {190, 0, 10}, 12, chars},
      {"the nearer one the target", {0, 0, 10}, {190, 0, 10}, CG_ENTITY_NONE, chars, 12},
      {"ending inside the target", {0, 0, 10}, {100, 0, 10}, CG_ENTITY_NONE, chars, 0},
      {"ending inside the first player", {0, 0, 10}, {100, 0, 10}, CG_ENTITY_NONE, chars},
      {"starting inside a player", {50, 0, 10}, {190, 0, 10}, CG_ENTITY_NONE, chars},
      {"from above a player's top", {50, 0, 200}, {50, 0, 20}, CG_ENTITY_NONE, chars},
      {"players outside the mask", {0, 0, 10}, {190, 0, 10}, CG_ENTITY_NONE, kSolid},
      {"through the wall", {0, 0, 10}, {400, 0, 10}, CG_ENTITY_NONE, chars},
      {"past the brush and a player aside", {0, 0, 10}, {190, 70, 10}, CG_ENTITY_NONE, chars},
      {"nothing on the way", {0, 0, 10}, {0, -190, 10}, CG_ENTITY_NONE, chars},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool worldBlocked = true;
    TraceResult one;
    const int32_t sight = CG_TraceSightAndEntities(&one, c.start, c.end, c.skip, c.mask, &worldBlocked, c.target);
    const int skip = c.target >= 0 ? c.target : c.skip;
    bool expectedBlocked = false;
    EXPECT_EQ(sight, CG_TraceSight(c.start, c.end, nullptr, skip, c.mask, &expectedBlocked));
    EXPECT_EQ(worldBlocked, expectedBlocked);
    TraceResult apart;
    CG_TraceEntitiesOnly(&apart, c.start, c.end, skip, c.mask);
    if (worldBlocked) {
      EXPECT_EQ(one.fraction, 1.0f) << "no entity is traced behind the world";
      continue;
    }
    // The whole result, not only what was hit: the normal, contents and flags the clip left.
    EXPECT_EQ(one.fraction, apart.fraction);
    EXPECT_EQ(Trace_GetEntityHitId(&one), Trace_GetEntityHitId(&apart));
    EXPECT_EQ(one.hitType, apart.hitType);
    for (int a = 0; a < 3; a++) EXPECT_EQ(one.normal[a], apart.normal[a]);
    EXPECT_EQ(one.contents, apart.contents);
    EXPECT_EQ(one.surfaceFlags, apart.surfaceFlags);
    EXPECT_EQ(one.startSolid, apart.startSolid);
    EXPECT_EQ(one.allSolid, apart.allSolid);
    EXPECT_EQ(one.walkable, apart.walkable);
    EXPECT_EQ(one.partIndex, apart.partIndex);
  }
  // The first case is the one that tells the two answers apart.
  bool worldBlocked = false;
  TraceResult one;
  const float start[3] = {0, 0, 10};
  const float end[3] = {190, 0, 10};
  EXPECT_EQ(CG_TraceSightAndEntities(&one, start, end, CG_ENTITY_NONE, chars, &worldBlocked), ~0);
  EXPECT_EQ(Trace_GetEntityHitId(&one), 12);
}

TEST_F(ClientTraceTest, TheVisibilityFractionFollowsTheDetourAroundTheBlocker) {
  struct Case {
    const char* what;
    float y;            // the sight runs along x at this y
    bool smallBlocker;  // a player box on the line
    float expected;
  };
  // A player's link box (half 24.5, widened by 30) gives the 64-unit detour; the far brush is
  // 170 to each side, 200 with the widening; the near one 70, 100 with it.
  const Case cases[] = {
      {"clear", 3000, false, 1.0f},
      {"64-unit detour", 3000, true, 1.0f},
      {"100-unit detour", 7000, false, 1.0f - 36.0f / 136.0f},
      {"200-unit detour", 5000, false, 0.0f},
  };
  for (const Case& c : cases) {
    memset(g_cgEntities, 0, sizeof(g_cgEntities));
    CG_InitEntitySectorTree(0);
    if (c.smallBlocker) Player(4, -1000, c.y);
    const float start[3] = {-1400, c.y, 10}, end[3] = {-600, c.y, 10};
    EXPECT_FLOAT_EQ(CG_SightVisibilityFraction(start, end, nullptr, CG_ENTITY_NONE, kSolid | CG_CONTENTS_CHARACTER),
                    c.expected)
        << c.what;
  }
}

TEST_F(ClientTraceTest, EntitiesInBoxNeedAStrictOverlapAndTheMask) {
  Player(1, 0);    // link box -24.5..24.5 on each axis
  Player(2, 60);   // 35.5..84.5 on x
  Brush(70, -80);  // its model reaches 72.5: -152.5..-7.5 on x
  uint16_t list[8];
  struct Case {
    Bounds box;
    uint32_t mask;
    int max;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {{{30, 0, 0}, {12, 4, 4}}, CG_CONTENTS_CHARACTER, 8, {1, 2}},
      {{{30, 0, 0}, {12, 4, 4}}, kSolid, 8, {}},
      {{{30, 0, 0}, {12, 4, 4}}, CG_CONTENTS_CHARACTER, 1, {-1}},  // one, either
      {{{200, 0, 0}, {4, 4, 4}}, 0xFFFFFFFFu, 8, {}},
      {{{-40, 0, 0}, {4, 4, 4}}, kSolid, 8, {70}},
  };
  for (const Case& c : cases) {
    const int n = CG_EntitiesInBox(&c.box, list, c.max, c.mask);
    ASSERT_EQ(n, static_cast<int>(c.expected.size()));
    std::vector<int> got(list, list + n);
    std::sort(got.begin(), got.end());
    if (c.expected.size() == 1 && c.expected[0] == -1) continue;
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ClientTraceTest, AnExplosionListsTheBodiesAroundIt) {
  Player(1, 0);
  Player(2, 60);
  Brush(70, -80);
  int list[8];
  struct Case {
    float x, radius;
    int max;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {30, 12, 8, {1, 2}},
      {-40, 30, 8, {1}},  // the brush is in reach but holds no body
      {200, 50, 8, {}},
      {30, 12, 0, {}},
  };
  for (const Case& c : cases) {
    const float origin[3] = {c.x, 0, 0};
    const int n = CG_EntitiesInRadius(0, origin, c.radius, list, c.max, CG_CONTENTS_CHARACTER);
    std::vector<int> got(list, list + std::max(n, 0));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, c.expected) << c.x << " " << c.radius;
  }
}

TEST_F(ClientTraceTest, QueuedTracesAreReadAfterTheirWait) {
  Player(6, 100);
  TraceResult results[2];
  CgTraceHandle handles[2] = {};
  const float start[3] = {0, 0, 10}, end[3] = {190, 0, 10};
  CG_QueueTrace(&handles[0], &results[0], 0, start, end, CG_ENTITY_NONE, CG_CONTENTS_CHARACTER);
  CG_QueueTraceToEntity(&handles[1], &results[1], 0, start, 6, CG_ENTITY_NONE, CG_CONTENTS_CHARACTER);
  CG_WaitForTrace(&handles[0]);
  CG_WaitForTrace(&handles[1]);
  EXPECT_EQ(handles[0].state.load(), CG_TRACE_DONE);
  EXPECT_EQ(results[0].hitType, TRACE_HIT_ENTITY);
  EXPECT_EQ(results[0].hitId, 6);
  // The target is not in a snapshot: it cannot be reached.
  EXPECT_EQ(results[1].fraction, 0.0f);
  g_cgEntities[0][6].flags |= CG_ENTITY_IN_NEXT_SNAPSHOT;
  CG_QueueTraceToEntity(&handles[1], &results[1], 0, start, 6, CG_ENTITY_NONE, CG_CONTENTS_CHARACTER);
  CG_WaitForTrace(&handles[1]);
  EXPECT_EQ(results[1].fraction, 1.0f);
}

// The renderer's worker threads run the queued traces while the main thread goes on; each
// result is read only after its wait, and every worker reads the same link tree.
TEST_F(ClientTraceTest, QueuedTracesRunOnWorkerThreads) {
  R_InitWorkerCmdQueues();
  R_EnsureWorkerThreads(3);
  constexpr int kTraces = 64;
  for (int i = 0; i < 8; i++) Player(100 + i, 40.0f + 20.0f * i, static_cast<float>(i * 100));
  TraceResult results[kTraces];
  CgTraceHandle handles[kTraces] = {};
  for (int round = 0; round < 4; round++) {
    for (int i = 0; i < kTraces; i++) {
      const float y = static_cast<float>((i % 8) * 100);
      const float start[3] = {0, y, 10}, end[3] = {190, y, 10};
      CG_QueueTrace(&handles[i], &results[i], 0, start, end, CG_ENTITY_NONE, CG_CONTENTS_CHARACTER);
    }
    for (int i = 0; i < kTraces; i++) {
      CG_WaitForTrace(&handles[i]);
      ASSERT_EQ(results[i].hitType, TRACE_HIT_ENTITY) << i;
      EXPECT_EQ(results[i].hitId, 100 + i % 8) << i;
    }
  }
  R_FinishAllWorkerCmds();
}

// Links and bodies.

class ClientEntityLinkTest : public ClientTraceTest {
 protected:
  void SetUp() override {
    ClientTraceTest::SetUp();
    q7test::CgFreshPhysics();
    Phys_CreateClientWorlds();
  }
  void TearDown() override {
    Phys_DestroyClientWorlds();
    ClientTraceTest::TearDown();
  }
  static bool HasBody(int world, int n) { return !Phys_IsNullBody(Phys_GetEntityBodySlots(world)->slots[n].body); }
};

TEST_F(ClientEntityLinkTest, AnEntityThatLosesItsShapeLosesItsLinkAndItsBodiesInEveryWorld) {
  ClientEntity* cent = Player(8, 100);
  ASSERT_TRUE(CG_IsEntityLinked(0, 8));
  EXPECT_TRUE(CG_EntityHasCollision(0, 8));
  EXPECT_TRUE(HasBody(0, 8));
  EXPECT_TRUE(HasBody(1, 8));
  EXPECT_FALSE(HasBody(2, 8));  // characters never go into the ragdoll world
  // A body in a model world, as another owner may have left it.
  const float still[3] = {0, 0, 0};
  Phys_SetEntityBodyCapsule(PHYS_WORLD_LAST_MODEL, 8, cent->lerpOrigin, still, 0, 0xFFFFFFFFu, 0x2000000, 1);
  cent->currentState.esMember13 = 0;
  CG_LinkEntity(0, 8);
  EXPECT_FALSE(CG_IsEntityLinked(0, 8));
  EXPECT_FALSE(CG_EntityHasCollision(0, 8));
  for (int w = 0; w < CG_PHYSICS_WORLDS; w++) EXPECT_FALSE(HasBody(w, 8)) << w;
  EXPECT_NE(Trace(0, 190).hitType, TRACE_HIT_ENTITY);
}

// At a map restart or shutdown the client game lets go of every entity body of its worlds.
TEST_F(ClientEntityLinkTest, TheClientGameLetsGoOfEveryEntityBodyOfItsWorlds) {
  Player(8, 100);
  Brush(9, 300);
  const float still[3] = {0, 0, 0}, at[3] = {0, 0, 0};
  Phys_SetEntityBodyCapsule(PHYS_WORLD_LAST_MODEL, 10, at, still, 0, 0xFFFFFFFFu, 0x2000000, 1);
  ASSERT_TRUE(HasBody(0, 8) && HasBody(1, 8) && HasBody(PHYS_WORLD_LAST_MODEL, 10));
  CG_RemoveEntityBodies(1);
  EXPECT_TRUE(HasBody(0, 8)) << "no second local client owns them";
  CG_RemoveEntityBodies(0);
  for (int w = 0; w < CG_PHYSICS_WORLDS; w++) {
    for (int n : {8, 9, 10}) EXPECT_FALSE(HasBody(w, n)) << w << " " << n;
  }
}

TEST_F(ClientEntityLinkTest, EqualSnapshotTimesGiveZeroVelocities) {
  ClientEntity* cent = Player(8, 100);
  cent->currentState.pos = {2 /* linear */, 0, 0, {100, 0, 0}, {50, 0, 0}};
  cgameGlob[0].snapshots[0].serverTime = 1000;
  cgameGlob[0].snapshots[1].serverTime = 1000;
  cgameGlob[0].currentSnapshot = &cgameGlob[0].snapshots[0];
  cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[1];
  float linear[3], angular[3];
  CG_CalcEntityVelocity(0, cent, linear, angular);
  for (int i = 0; i < 3; i++) EXPECT_EQ(linear[i], 0.0f);
  cgameGlob[0].snapshots[1].serverTime = 1050;
  CG_CalcEntityVelocity(0, cent, linear, angular);
  EXPECT_NEAR(linear[0], 50.0f, 1e-3f);
}

// The collision map's tag callback: the origin without a tag, else the computed bone plus the
// offset, relative to the scene origin as the model traces are (the module's own tag query
// answers in the world); nothing before the bone is computed or for a tag, model or entity the
// instance does not have.
class EntityTagPositionTest : public q7test::ClientEventTest {
 protected:
  static constexpr int kMover = 20;
  void SetUp() override {
    ClientEventTest::SetUp();
    Com_InitDObjs();
    CL_SkeletonFrameBegin();
    const float scene[3] = {100, 200, 300};
    CG_SetSceneOrigin(scene);
    mover = CG_GetClientEntity(0, kMover);
    mover->flags = 1;
    mover->currentState.number = kMover;
    mover->currentState.eType = ET_SCRIPTMOVER;
    mover->lerpOrigin[0] = 5.0f, mover->lerpOrigin[1] = 6.0f, mover->lerpOrigin[2] = 7.0f;
    GiveModel(kMover, {"root", "arm"});
  }
  void TearDown() override {
    Com_ClientDObjFree(kMover);
    const float none[3] = {};
    CG_SetSceneOrigin(none);
    ClientEventTest::TearDown();
  }
  ClientEntity* mover = nullptr;
};

TEST_F(EntityTagPositionTest, ATagIsTheComputedBonePlusTheOffsetAndTheOriginWithoutOne) {
  const uint32_t arm = SL_GetString("arm", 0);
  const float offset[3] = {1, 2, 3};
  float at[3] = {};
  EXPECT_FALSE(CG_GetEntityTagPosition(0, 0, offset, kMover, arm, at)) << "the skeleton is not computed yet";
  float bone[3] = {};
  ASSERT_TRUE(CG_GetEntityTagPos(0, kMover, arm, bone));
  struct Case {
    const char* what;
    int model;
    int entity;
    uint32_t tag;
    bool found;
    float expected[3];
  } cases[] = {
      {"the bone", 0, kMover, arm, true, {bone[0] - 100 + 1, bone[1] - 200 + 2, bone[2] - 300 + 3}},
      {"no tag: the origin", 0, kMover, 0, true, {5, 6, 7}},
      {"a tag the model lacks", 0, kMover, SL_GetString("q7_absent_tag", 0), false, {}},
      {"a model past the instance's", 1, kMover, arm, false, {}},
      {"a negative model", -1, kMover, arm, false, {}},
      {"an entity without an instance", 0, kShooter, arm, false, {}},
      {"an entity number past the entities", 0, 4000, 0, false, {}},
  };
  for (const Case& c : cases) {
    float out[3] = {-1, -1, -1};
    ASSERT_EQ(CG_GetEntityTagPosition(0, c.model, offset, c.entity, c.tag, out), c.found) << c.what;
    if (!c.found) continue;
    for (int i = 0; i < 3; i++) EXPECT_NEAR(out[i], c.expected[i], 1e-4f) << c.what << " " << i;
  }
}

}  // namespace
