/*
 * Checks how entities are linked into the collision area tree and what a link leaves behind: the
 * node, the link box, the absolute bounds, the packed solid word and the physics body. Apart from
 * the angle snapping table, the tests build a world, spawn entities through the scene helpers,
 * link them and read the outcome back from the tree or from the recording doubles. Tree, entities
 * and doubles are shared state reached through free functions, so the world has to be built before
 * anything is spawned. Physics calls pile up in the doubles until a test clears them.
 */
#include "collision/cm_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "collision/sv_world.h"
#include "game/g_level.h"
#include "physics/phys_entity_body.h"
#include "sv_world_doubles.h"
#include "sv_world_scene.h"

namespace {

class AreaTree : public ::testing::Test {
 protected:
  void SetUp() override { world.Build(); }

  // Node numbers start at 1, the root, so 0 here means the entity is in no area at all.
  static uint16_t NodeOf(const GameEntity* e) { return CM_GetEntityLink(e->s.number)->node; }

  std::vector<uint16_t> Query(float x, float y, float z, float half, int max = 64,
                              uint32_t mask = 0xFFFFFFFFu) {
    const Bounds box = {{x, y, z}, {half, half, half}};
    // At least one element is allocated so that data() can be passed even for a maximum of 0. The
    // list is then cut to the count the query returns, which lets tests compare contents and order
    // at once.
    std::vector<uint16_t> list(max > 0 ? max : 1);
    list.resize(CM_AreaEntities(&box, list.data(), max, mask));
    return list;
  }

  SvWorld world;
};

// The root splits across the longer side, at the centre of the world and not at zero: halves of
// 2048 by 4096 round (300, 1000) give axis 1 at 1000. Equal sides count as a y split, as the 3000
// by 3000 row shows.
TEST(AreaTreeRoot, SplitsTheLongerSideAtTheWorldCentre) {
  struct Case {
    float halfX, halfY, centreX, centreY;
    uint16_t axis;
    float dist;
  } cases[] = {{2048, 4096, 300, 1000, 1, 1000}, {4096, 2048, 500, -70, 0, 500},
               {3000, 3000, 20, 40, 1, 40}};
  for (const Case& c : cases) {
    SvWorld w;
    w.Build(c.halfX, c.halfY, c.centreX, c.centreY);
    const AreaNode* root = CM_GetAreaNode(1);
    EXPECT_EQ(root->axis, c.axis) << c.halfX << " x " << c.halfY;
    EXPECT_FLOAT_EQ(root->dist, c.dist) << c.halfX << " x " << c.halfY;
    // Children appear only when an entity is linked below the root, so a freshly built tree has
    // none. Or-ing the two numbers tests both at once.
    EXPECT_EQ(root->child[0] | root->child[1], 0);
  }
}

TEST_F(AreaTree, LinksGoOneLevelDownTheSideThatHoldsThem) {
  const GameEntity* north = SvPlayer(3, 0, 2000, 0);
  const uint16_t node = NodeOf(north);
  const AreaNode* root = CM_GetAreaNode(1);
  // The player's box spans y 1984 to 2016, wholly above the root's split at 0, so the link has to
  // leave the root for child 0, the upper side.
  ASSERT_NE(node, 1);
  EXPECT_EQ(root->child[0], node);
  const AreaNode* area = CM_GetAreaNode(node);
  EXPECT_EQ(area->parent, 1);
  // The north half is 4096 by 4096: split on y (the tie) at its middle.
  EXPECT_EQ(area->axis, 1);
  EXPECT_FLOAT_EQ(area->dist, 2048.0f);
  EXPECT_EQ(area->contents, kSvPlayerContents);
  // A node's mask covers its whole subtree. The root holds no link of its own here, yet it carries
  // the player's contents, which is what lets a query skip a branch by mask.
  EXPECT_EQ(root->contents, kSvPlayerContents);
  // A box touching the split (its minimum equal to the split) stays in the parent: y 16 with
  // the half 15 + 1 of a player.
  const GameEntity* touching = SvPlayer(4, 0, 16, 0);
  EXPECT_EQ(NodeOf(touching), 1);
}

TEST_F(AreaTree, ListsKeepAscendingEntityNumbers) {
  for (const int n : {9, 2, 7, 4}) SvPlayer(n, 0, 0, 0);
  std::vector<uint16_t> order;
  // List references are entity numbers plus one, so that 0 can end the list and entity 0 stays
  // representable. Hence the subtraction both for the lookup and for the recorded number.
  for (uint16_t ref = CM_GetAreaNode(1)->head; ref; ref = CM_GetEntityLink(ref - 1u)->next) {
    order.push_back(static_cast<uint16_t>(ref - 1u));
  }
  EXPECT_EQ(order, (std::vector<uint16_t>{2, 4, 7, 9}));
}

TEST_F(AreaTree, UnlinkFreesEmptiedNodesAndNarrowsTheMasks) {
  GameEntity* player = SvPlayer(3, 0, 2000, 0);
  SvDoor(200, world.doorModel, 0, -2000, 0);
  const AreaNode* root = CM_GetAreaNode(1);
  EXPECT_EQ(root->contents, kSvPlayerContents | kSvSolid);
  SV_UnlinkEntity(player);
  EXPECT_EQ(player->linked, 0);
  EXPECT_EQ(NodeOf(player), 0);
  EXPECT_EQ(root->child[0], 0);
  // The door in the south half keeps its bit while the player's bit goes: masks are worked out
  // again on the way up, not merely added to.
  EXPECT_EQ(root->contents, kSvSolid);
  EXPECT_TRUE(Query(0, 2000, 35, 40).empty());
  // The freed node is the next one handed out.
  const uint16_t freed = CM_GetEntityLink(200)->node == 2 ? 3 : 2;
  SvPlayer(5, 0, 3000, 0);
  EXPECT_EQ(CM_GetEntityLink(5)->node, freed);
}

TEST_F(AreaTree, RelinkMovesTheLinkWithTheEntity) {
  GameEntity* player = SvPlayer(3, 0, 2000, 0);
  const uint16_t before = NodeOf(player);
  // Within the same area the relink goes on down the side it lies on.
  player->currentOrigin[0] = 10;
  SV_LinkEntity(player);
  // The first link made the north area and stopped there. Linking again finds that area present
  // and descends once more: y 2016 is below its split at 2048, so the player lands in child 1.
  EXPECT_EQ(CM_GetAreaNode(before)->child[1], NodeOf(player));
  player->currentOrigin[1] = -2000;
  SV_LinkEntity(player);
  EXPECT_EQ(CM_GetAreaNode(1)->child[1], NodeOf(player));
  // The move south empties both the north area and the child below it, and the root must drop its
  // reference to that branch.
  EXPECT_EQ(CM_GetAreaNode(1)->child[0], 0);
  EXPECT_EQ(Query(10, 2000, 35, 40).size(), 0u);
  EXPECT_EQ(Query(10, -2000, 35, 40), (std::vector<uint16_t>{3}));
}

TEST_F(AreaTree, QueriesStopAtTheirMaximumAndFollowTheMask) {
  for (const int n : {7, 3, 5}) SvPlayer(n, 0, 2000, 0);
  // The maximum cuts the list short after the lowest entity numbers, since 3, 5 and 7 share one
  // area whose list is in ascending order.
  EXPECT_EQ(Query(0, 2000, 35, 4, 2), (std::vector<uint16_t>{3, 5}));
  EXPECT_EQ(Query(0, 2000, 35, 4).size(), 3u);
  EXPECT_TRUE(Query(0, 2000, 35, 4, 64, kSvSolid).empty());
  // Absolute bounds overlap inclusively: the player's half is 16, so 16 + 4 away still counts.
  EXPECT_EQ(Query(20, 2000, 35, 4).size(), 3u);
  EXPECT_TRUE(Query(20.01f, 2000, 35, 4).empty());
}

TEST_F(AreaTree, AFlatQueryBoxOnASplitVisitsNeitherChild) {
  // Linked by a 64-unit square below the root's split, its box reaches over it.
  DObjDouble instance;
  instance.entityNum = 6;
  SvAddInstance(&instance);
  GameEntity* e = SvSpawn(6);
  e->svFlags = SVF_HITBOX_SQUARE;
  e->box = {{0, 0, 0}, {100, 100, 100}};
  e->contents = kSvPlayerContents;
  // The link box spans y -134 to -6 and so fits below the split at 0, while the absolute box, with
  // a half of 100 + 1, spans -171 to 31. The entity therefore overlaps y 0 although its area lies
  // wholly beneath it.
  e->currentOrigin[1] = -70;
  SV_LinkEntity(e);
  ASSERT_EQ(CM_GetAreaNode(1)->child[1], CM_GetEntityLink(6)->node);
  // A box of no thickness at y 0 is neither above nor below the split, so the descent takes
  // neither side and misses the entity. A half of 1 reaches down to -1 and finds it.
  EXPECT_TRUE(Query(0, 0, 0, 0).empty());
  EXPECT_EQ(Query(0, 0, 0, 1), (std::vector<uint16_t>{6}));
}

TEST_F(AreaTree, LinkBoxFollowsTheModelInstanceFlags) {
  DObjDouble instance;
  instance.entityNum = 6;
  instance.radius = 40;
  SvAddInstance(&instance);
  // The flags count only for an entity with a model instance: the square flag gives a fixed reach
  // of 64, the parts flag gives the instance's radius of 40. Without a flag, or without an
  // instance, the reach is the box's own half plus one, 15 + 1.
  struct Case {
    uint8_t svFlags;
    bool instance;
    float reach;
  } cases[] = {
      {SVF_HITBOX_SQUARE, true, 64}, {SVF_COLLISION_PARTS, true, 40}, {0, true, 16},
      {SVF_HITBOX_SQUARE, false, 16},
  };
  for (const Case& c : cases) {
    GameEntity* e = SvSpawn(c.instance ? 6 : 8);
    e->svFlags = c.svFlags;
    e->box = kSvPlayerBox;
    e->contents = kSvPlayerContents;
    e->currentOrigin[0] = 100;
    e->currentOrigin[1] = 300;
    SV_LinkEntity(e);
    const EntityLink* link = CM_GetEntityLink(e->s.number);
    EXPECT_FLOAT_EQ(link->mins[0], 100 - c.reach) << int(c.svFlags);
    EXPECT_FLOAT_EQ(link->maxs[1], 300 + c.reach) << int(c.svFlags);
    EXPECT_EQ(link->shapeContents, 0xFFFFFFFFu);
  }
}

// ---------------------------------------------------------------------------------------------
// Linking: the packed box, absolute bounds, angles and the physics body.

TEST_F(AreaTree, PackedSolidWordOfBoxesAndBrushModels) {
  // The expected words read as the box's top plus 32 in the upper part, a fixed 1 in the middle
  // byte and the horizontal half in the low byte. A half of 8.5 gives 40.5 and 8.5, both cut to 40
  // and 8. A top of -40 would go negative and is held at 1; a half of 300 or 1e30 is held at 255.
  // A brush model gets 0xFFFFFF whatever its contents.
  struct Case {
    uint8_t shapeKind;
    uint32_t contents;
    Bounds box;
    int32_t solid;
  } cases[] = {
      {0, kSvPlayerContents, kSvPlayerBox, 102 << 16 | 1 << 8 | 15},
      {0, 0x1, {{0, 0, 0}, {8.5f, 8.5f, 8.5f}}, 40 << 16 | 1 << 8 | 8},
      {0, 0x4000, {{0, 0, -50}, {300, 300, 10}}, 1 << 16 | 1 << 8 | 255},
      {0, 0x400, kSvPlayerBox, 0},
      {0, 0x1, {{0, 0, 0}, {1e30f, 1e30f, 8}}, 40 << 16 | 1 << 8 | 255},
      {SV_SHAPE_BRUSH_MODEL, 0x400, kSvPlayerBox, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    GameEntity* e = SvSpawn(12);
    e->shapeKind = c.shapeKind;
    e->modelIndex = static_cast<uint16_t>(world.doorModel);
    e->contents = c.contents;
    e->box = c.box;
    SV_LinkEntity(e);
    EXPECT_EQ(e->s.esMember13, c.solid) << std::hex << c.contents;
  }
}

TEST_F(AreaTree, AbsoluteBoundsCoverEveryTurnOfTheBox) {
  // Under yaw alone the box becomes the circle swept by its farthest corner, plus one unit, and
  // keeps its height. For halves of 16 that is sqrt(256 + 256) + 1; with the centre 10 off, the
  // corner is (26, 16) and the sum 932. Pitch or roll uses the full corner distance on all axes:
  // sqrt(256 + 256 + 64) + 1 = 25.
  const float r45 = std::sqrt(512.0f) + 1.0f;
  struct Case {
    uint8_t shapeKind;
    Bounds box;
    float angles[3];
    Bounds abs;
  } cases[] = {
      // Capsules never turn.
      {0, {{0, 0, 35}, {15, 15, 35}}, {0, 45, 0}, {{100, 200, 335}, {16, 16, 36}}},
      {4, {{2, 0, 4}, {16, 16, 8}}, {0, 0, 0}, {{102, 200, 304}, {17, 17, 9}}},
      {4, {{0, 0, 0}, {16, 16, 8}}, {0, 45, 0}, {{100, 200, 300}, {r45, r45, 9}}},
      {4, {{10, 0, 4}, {16, 16, 8}}, {0, 30, 0},
       {{100, 200, 304}, {std::sqrt(932.0f) + 1, std::sqrt(932.0f) + 1, 9}}},
      {4, {{0, 0, 0}, {16, 16, 8}}, {10, 0, 0}, {{100, 200, 300}, {25, 25, 25}}},
      // 0.0004 from a whole degree: snapped to no turn at all.
      {4, {{2, 0, 4}, {16, 16, 8}}, {0, 0.0004f, -0.0003f}, {{102, 200, 304}, {17, 17, 9}}},
  };
  for (const Case& c : cases) {
    GameEntity* e = SvSpawn(12);
    e->shapeKind = c.shapeKind;
    e->modelIndex = static_cast<uint16_t>(world.doorModel);
    e->contents = kSvSolid;
    e->box = c.box;
    e->currentOrigin[0] = 100;
    e->currentOrigin[1] = 200;
    e->currentOrigin[2] = 300;
    for (int i = 0; i < 3; ++i) e->currentAngles[i] = c.angles[i];
    SV_LinkEntity(e);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(e->absBounds.centre[i], c.abs.centre[i], 1e-4f) << i << " yaw " << c.angles[1];
      EXPECT_NEAR(e->absBounds.half[i], c.abs.half[i], 1e-4f) << i << " yaw " << c.angles[1];
    }
  }
}

// The table brackets the tolerance: 0.0009 from a whole degree still snaps, 0.0015 does not.
// Snapping rounds without wrapping, so 359.9996 becomes 360 and not 0.
TEST(SvSnapAngles, AnglesNearAWholeDegreeBecomeIt) {
  struct Case {
    float in, out;
  } cases[] = {{89.9995f, 90.0f},  {89.99f, 89.99f},   {-0.0004f, 0.0f},
               {359.9996f, 360.0f}, {45.5f, 45.5f},     {-179.9991f, -180.0f},
               {-179.9985f, -179.9985f}};
  for (const Case& c : cases) {
    float angles[3] = {c.in, 0.0f, 0.0f};
    SV_SnapAngles(angles);
    EXPECT_EQ(angles[0], c.out) << c.in;
  }
}

TEST_F(AreaTree, ContentsZeroLeavesTheTreeAndDropsTheBodyButCountsAsLinked) {
  GameEntity* door = SvDoor(200, world.doorModel, 0, -2000, 0);
  ASSERT_NE(CM_GetEntityLink(200)->node, 0);
  // Linking the door in SvDoor has already recorded a physics call, so the record is emptied to
  // count only those of the second link.
  SvDoubles()->physCalls.clear();
  door->contents = 0;
  SV_LinkEntity(door);
  EXPECT_EQ(door->linked, 1);
  EXPECT_EQ(CM_GetEntityLink(200)->node, 0);
  EXPECT_EQ(CM_GetEntityLink(200)->shapeContents, 0u);
  ASSERT_EQ(SvDoubles()->physCalls.size(), 1u);
  EXPECT_FALSE(SvDoubles()->physCalls[0].set);
  EXPECT_EQ(SvDoubles()->physCalls[0].world, PHYS_WORLD_SERVER);
  EXPECT_EQ(SvDoubles()->physCalls[0].entityNum, 200);
}

TEST_F(AreaTree, OnlyMovingBrushModelsKeepAKinematicBody) {
  // A body needs a script mover or vehicle, a brush model and solid contents together. Each type
  // has its own veto: the entity's flag stops a mover but not a vehicle, as the third row shows.
  // Every link makes exactly one physics call, either setting the body or dropping it.
  struct Case {
    uint8_t eType;
    uint8_t shapeKind;
    uint32_t contents;
    bool moverNoBody, vehicleNoBody;
    bool body;
  } cases[] = {
      {ET_SCRIPTMOVER, SV_SHAPE_BRUSH_MODEL, kSvSolid, false, false, true},
      {ET_SCRIPTMOVER, SV_SHAPE_BRUSH_MODEL, kSvSolid, true, false, false},
      {ET_VEHICLE, SV_SHAPE_BRUSH_MODEL, kSvSolid, true, false, true},
      {ET_VEHICLE, SV_SHAPE_BRUSH_MODEL, kSvSolid, false, true, false},
      {ET_GENERAL, SV_SHAPE_BRUSH_MODEL, kSvSolid, false, false, false},
      {ET_SCRIPTMOVER, SV_SHAPE_BRUSH_MODEL, 0x8, false, false, false},
      {ET_SCRIPTMOVER, SV_SHAPE_CAPSULE, kSvSolid, false, false, false},
  };
  for (const Case& c : cases) {
    SvDoubles()->physCalls.clear();
    // Written for each case, since the double would otherwise carry the veto of one row into the
    // next.
    SvDoubles()->vehicleNoKinematicBody = c.vehicleNoBody;
    GameEntity* e = SvSpawn(300);
    e->s.eType = c.eType;
    e->shapeKind = c.shapeKind;
    e->modelIndex = static_cast<uint16_t>(world.doorModel);
    e->box = kSvPlayerBox;
    e->contents = c.contents;
    e->noKinematicBody = c.moverNoBody ? 1 : 0;
    SV_LinkEntity(e);
    ASSERT_EQ(SvDoubles()->physCalls.size(), 1u);
    EXPECT_EQ(SvDoubles()->physCalls[0].set, c.body) << int(c.eType) << " " << std::hex << c.contents;
  }
}

TEST_F(AreaTree, KinematicBodyMovesWithTheTrajectoriesOfTheLastFrame) {
  GameLevelTime* level = G_LevelTime();
  // Velocity is the change of the trajectory between these two times over their distance: at 100
  // units a second, 5 units in 50 ms come back as 100.
  level->previousTime = 950;
  level->time = 1000;
  GameEntity* e = SvSpawn(300);
  e->s.eType = ET_SCRIPTMOVER;
  e->shapeKind = SV_SHAPE_BRUSH_MODEL;
  e->modelIndex = static_cast<uint16_t>(world.doorModel);
  CM_GetInlineModelBounds(world.doorModel, &e->box);
  e->contents = kSvSolid;
  e->currentOrigin[0] = 64;
  e->currentAngles[1] = 90;
  e->s.pos.trType = TR_LINEAR;
  e->s.pos.trDelta[0] = 100;
  e->s.apos.trType = TR_LINEAR;
  e->s.apos.trDelta[1] = 90;
  SV_LinkEntity(e);
  ASSERT_EQ(SvDoubles()->physCalls.size(), 1u);
  const PhysBodyCall& call = SvDoubles()->physCalls[0];
  ASSERT_TRUE(call.set);
  EXPECT_EQ(call.entityNum, 300);
  EXPECT_EQ(call.model, world.doorModel);
  EXPECT_EQ(call.contents, kSvSolid);
  EXPECT_EQ(call.mask, 0xFFFFFFFFu);
  EXPECT_EQ(call.group, 0u);
  EXPECT_EQ(call.origin[0], 64.0f);
  // A quarter turn about z.
  EXPECT_NEAR(call.orientation[2], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(call.orientation[3], std::sqrt(0.5f), 1e-6f);
  EXPECT_FLOAT_EQ(call.linearVelocity[0], 100.0f);
  // 90 degrees a second of yaw: a quarter turn a second about the world's z.
  EXPECT_NEAR(call.angularVelocity[2], 1.5707964f, 1e-5f);
  EXPECT_NEAR(call.angularVelocity[0], 0.0f, 1e-6f);

  // No time passed: no velocities. The animated type is evaluated as positions, never as a law
  // that has no velocity.
  SvDoubles()->physCalls.clear();
  // Equal times leave no interval to divide by, so the link has to report a velocity of zero.
  level->previousTime = 1000;
  SV_LinkEntity(e);
  EXPECT_EQ(SvDoubles()->physCalls[0].linearVelocity[0], 0.0f);
  SvDoubles()->physCalls.clear();
  level->previousTime = 950;
  e->s.pos.trType = TR_ANIMATED;
  e->s.apos.trType = TR_ANIMATED;
  SV_LinkEntity(e);
  EXPECT_EQ(SvDoubles()->physCalls[0].linearVelocity[0], 0.0f);
  EXPECT_EQ(SvDoubles()->physCalls[0].angularVelocity[2], 0.0f);
}

}  // namespace
