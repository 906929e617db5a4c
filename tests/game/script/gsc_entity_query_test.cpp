// Entity queries, links and state bits through the builtin tables by id, on script models of
// the started level: the order of what the queries list, the radius edge, the link refusals,
// and the values the state rows leave behind.
#include "game/script/gsc_entity_query.h"

#include <gtest/gtest.h>

#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "game/g_level.h"
#include "game/g_entity.h"
#include "game/g_taglink.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"

using namespace gsc_test;

namespace {

// Ids of the builtins under test. The dropped weapon and radius queries are plain functions called
// through CallFunction; the others are called on an entity through Call.
constexpr uint32_t GET_DROPPED_WEAPONS = 0x2, GET_OBJECTS_IN_RADIUS = 0x28b, IS_LINKED = 0x806a,
                   GET_LINKED_PARENT = 0x83ea, GET_LINKED_TAG_NAME = 0x8524, GET_LINKED_CHILDREN = 0x8431,
                   LINK_TO = 0x804f, LINK_TO_SHOW_PARENT = 0x8442, ENABLE_LINK_TO = 0x806b, UNLINK = 0x8051,
                   SET_CONTENTS = 0x80c0, GET_CONTENTS = 0x8578, GET_GROUND_ENTITY = 0x83eb,
                   SET_OWNER_CLIENT = 0x8523, TOGGLE_TELEPORT = 0x8094, SET_FLAG_8000000 = 0x8447,
                   HAS_FLAG_8000000 = 0x84ef, GET_POINT_IN_BOUNDS = 0x821a, SET_MOVER_OTHER = 0x821b,
                   SET_STATE_BYTE_FLAG2 = 0x853c;

// The entity numbers, or -1 for a non-entity, of an array result in index order.
std::vector<int> Numbers(const Result& r) {
  std::vector<int> out;
  // -2 marks a result that is no array at all. It differs from the empty list and from the -1 of a
  // non-entity element, so a comparison cannot mistake one for another.
  if (r.value.type != VAR_POINTER) return {-2};
  const uint32_t array = r.value.u.pointerValue;
  // Elements are looked up by index and not in storage order, so the list shows the order a script
  // would see. The indices must run from 0 without gaps.
  for (int32_t i = 0; i < static_cast<int32_t>(Scr_GetArraySize(array)); i++) {
    const uint32_t object = Scr_GetChildValue(array, Scr_FindArrayVariable(array, i)).pointerValue;
    // The low 16 bits of the reference are the entity number, which the tests compare with
    // s.number. A struct object gives -1.
    out.push_back(Scr_GetObjectTypeById(object) == VAR_ENTITY
                      ? static_cast<int>(Scr_GetEntityRefFromObject(object) & 0xFFFF)
                      : -1);
  }
  return out;
}

// Starts a level and leaves the spawning to the tests, since each needs its own arrangement of
// entities.
class EntityQueryTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
  }
  // A script model at the point, linkable once EnableLinkTo ran.
  static GameEntity* Model(float x, float y, float z) {
    GameEntity* e = G_Spawn();
    const float at[3] = {x, y, z};
    G_SetEntityOrigin(e, at);
    return e;
  }
  static uint32_t Self(const GameEntity* e) { return e->s.number; }
};

TEST_F(EntityQueryTest, NoDroppedWeaponsIsAnEmptyArray) {
  // The script fixture's own builtins take the lowest ids.
  Scr_RegisterBuiltin(GScr_GetDroppedWeapons, 0, GET_DROPPED_WEAPONS);
  const Result r = CallFunction(GET_DROPPED_WEAPONS);
  EXPECT_FALSE(r.raised);
  // Numbers would give -2 for a result that is not an array, so this also proves that an empty
  // array was returned and not nothing.
  EXPECT_EQ(Numbers(r), std::vector<int>{});
}

TEST_F(EntityQueryTest, ObjectsInRadiusKeepTheListOrderAndLeaveOutTheEdge) {
  GameEntity* far = Model(100, 0, 0);
  GameEntity* edge = Model(10, 0, 0);  // exactly at the radius
  GameEntity* nearA = Model(0, 9, 0);
  GameEntity* nearB = Model(-3, 0, 4);
  // The radius is passed as -10 and works as 10. The distances are nearB 5, far 100, edge 10 and
  // nearA 9; edge is left out because the distance must be less than the radius. nearB comes first
  // because the array lists it first, although it was spawned last.
  const Result r = CallFunction(GET_OBJECTS_IN_RADIUS, {A({E(nearB), E(far), E(edge), E(nearA)}), V(0, 0, 0), F(-10)});
  EXPECT_FALSE(r.raised);
  EXPECT_EQ(Numbers(r), (std::vector<int>{nearB->s.number, nearA->s.number}));
}

TEST_F(EntityQueryTest, ObjectsInRadiusRefuseAStructWithoutOrigin) {
  GameEntity* near = Model(1, 0, 0);
  // An Arg can be a function that pushes its own value, which is how a struct gets into the
  // argument list. The field's value is pushed first and then moved into the struct under the
  // field's id.
  const Arg noOrigin = [] {
    Scr_MakeStruct();
    Scr_AddInt(3);
    Scr_SetStructField(Scr_GetCanonicalId("count"));
  };
  const Arg withOrigin = [] {
    Scr_MakeStruct();
    const float at[3] = {2, 0, 0};
    Scr_AddVector(at);
    Scr_SetStructField(Scr_GetCanonicalId("origin"));
  };
  // One element without an origin refuses the whole call, even though the entity beside it is
  // within reach.
  EXPECT_TRUE(CallFunction(GET_OBJECTS_IN_RADIUS, {A({E(near), noOrigin}), V(0, 0, 0), F(5)}).raised);
  const Result ok = CallFunction(GET_OBJECTS_IN_RADIUS, {A({withOrigin, E(near)}), V(0, 0, 0), F(5)});
  EXPECT_FALSE(ok.raised);
  // The struct lies at distance 2 and is kept like an entity, in its place in the list. Numbers
  // shows it as -1.
  EXPECT_EQ(Numbers(ok), (std::vector<int>{-1, near->s.number}));
  // A single entity is not accepted in place of an array.
  EXPECT_TRUE(CallFunction(GET_OBJECTS_IN_RADIUS, {E(near), V(0, 0, 0), F(5)}).raised);
}

TEST_F(EntityQueryTest, LinkedChildrenDepthFirst) {
  GameEntity* parent = Model(0, 0, 0);
  GameEntity* a = Model(1, 0, 0);
  GameEntity* b = Model(2, 0, 0);
  GameEntity* a1 = Model(3, 0, 0);
  // Only the entities that will be linked to something need enabling; the top parent does not. The
  // entity a is both a child and a parent.
  for (GameEntity* e : {a, b, a1}) ASSERT_FALSE(Call(ENABLE_LINK_TO, Self(e)).raised);
  // The newest child heads the list: B first makes the list A, B.
  ASSERT_FALSE(Call(LINK_TO, Self(b), {E(parent)}).raised);
  ASSERT_FALSE(Call(LINK_TO, Self(a), {E(parent)}).raised);
  ASSERT_FALSE(Call(LINK_TO, Self(a1), {E(a)}).raised);
  // Without an argument only the direct children are listed, so a1 is missing.
  EXPECT_EQ(Numbers(Call(GET_LINKED_CHILDREN, Self(parent))), (std::vector<int>{a->s.number, b->s.number}));
  // With 1 the query descends, and the descendants of a child come before the child itself: a1,
  // then a, then b.
  EXPECT_EQ(Numbers(Call(GET_LINKED_CHILDREN, Self(parent), {I(1)})),
            (std::vector<int>{a1->s.number, a->s.number, b->s.number}));
  EXPECT_EQ(Call(IS_LINKED, Self(a1)).Int(), 1);
  EXPECT_EQ(Call(IS_LINKED, Self(parent)).Int(), 0);
  const Result p = Call(GET_LINKED_PARENT, Self(a1));
  ASSERT_EQ(p.value.type, VAR_POINTER);
  EXPECT_EQ(Scr_GetEntityRefFromObject(p.value.u.pointerValue) & 0xFFFF, a->s.number);
  EXPECT_FALSE(Call(GET_LINKED_TAG_NAME, Self(a1)).pushed);  // linked without a tag
  // Having no parent is not an error. The call simply returns no value, which pushed shows.
  EXPECT_FALSE(Call(GET_LINKED_PARENT, Self(parent)).pushed);
  ASSERT_FALSE(Call(UNLINK, Self(a1)).raised);
  EXPECT_EQ(Call(IS_LINKED, Self(a1)).Int(), 0);
}

TEST_F(EntityQueryTest, LinkingNeedsEnableLinkToOnceAndShowsTheParent) {
  GameEntity* parent = Model(0, 0, 0);
  GameEntity* child = Model(1, 0, 0);
  // Set beforehand so that the last check can see the show-parent form clear it.
  parent->svFlags |= G_SVFLAG_NOT_SENT;
  // Refused because the child has not been enabled yet; the same parent is accepted further down.
  EXPECT_TRUE(Call(LINK_TO, Self(child), {E(parent)}).raised);
  EXPECT_FALSE(child->tagLink);
  EXPECT_FALSE(Call(ENABLE_LINK_TO, Self(child)).raised);
  // Enabling a second time is an error and not a harmless repeat.
  EXPECT_TRUE(Call(ENABLE_LINK_TO, Self(child)).raised);
  EXPECT_TRUE(Call(LINK_TO, Self(child), {I(4)}).raised);  // not an entity
  EXPECT_TRUE(Call(LINK_TO, Self(child), {E(parent), S("tag_missing")}).raised);
  // Enabling does not create a link by itself, and neither refused call leaves a partial one
  // behind.
  EXPECT_FALSE(child->tagLink);
  EXPECT_FALSE(Call(LINK_TO_SHOW_PARENT, Self(child), {E(parent), S("")}).raised);
  EXPECT_TRUE(G_EntityIsLinked(child));
  EXPECT_EQ(parent->svFlags & G_SVFLAG_NOT_SENT, 0);
}

TEST_F(EntityQueryTest, OffsetLinkPlacesTheChildAtTheOffset) {
  GameEntity* parent = Model(10, 20, 30);
  GameEntity* child = Model(0, 0, 0);
  ASSERT_FALSE(Call(ENABLE_LINK_TO, Self(child)).raised);
  ASSERT_FALSE(Call(LINK_TO, Self(child), {E(parent), S(""), V(1, 2, 3), V(0, 0, 0)}).raised);
  // The child's origin is brought up to date here by hand, as the test runs no server frame. The
  // parent is not turned, so the offset adds axis by axis: 10 + 1, 20 + 2, 30 + 3.
  G_UpdateLinkedEntity(child);
  EXPECT_FLOAT_EQ(child->currentOrigin[0], 11.0f);
  EXPECT_FLOAT_EQ(child->currentOrigin[1], 22.0f);
  EXPECT_FLOAT_EQ(child->currentOrigin[2], 33.0f);
}

TEST_F(EntityQueryTest, SetContentsAnswersThePreviousContents) {
  GameEntity* e = Model(0, 0, 0);
  e->contents = 5;
  EXPECT_EQ(Call(SET_CONTENTS, Self(e), {I(9)}).Int(), 5);
  // Answers 9 because the call before stored it; the 5 was only its return value.
  EXPECT_EQ(Call(SET_CONTENTS, Self(e), {I(9)}).Int(), 9);
  EXPECT_EQ(Call(GET_CONTENTS, Self(e)).Int(), 9);
}

TEST_F(EntityQueryTest, GroundEntityOnlyForEntitiesFromTheFirstReusedNumber) {
  GameEntity* player = Connected(0);
  GameEntity* other = Connected(1);
  GameEntity* floor = Model(0, 0, 0);
  struct Case {
    int ground;
    bool pushed;
  } cases[] = {{ENTITYNUM_WORLD, false}, {other->s.number, false}, {floor->s.number, true}, {ENTITYNUM_NONE, false}};
  // None of the skipped grounds is an error: the call returns no value for the world, for another
  // client and for no ground. Only the spawned floor entity is given back.
  for (const Case& c : cases) {
    player->client->ps.groundEntityNum = static_cast<int16_t>(c.ground);
    const Result r = Call(GET_GROUND_ENTITY, Self(player));
    EXPECT_FALSE(r.raised) << c.ground;
    EXPECT_EQ(r.pushed, c.pushed) << c.ground;
  }
  // The query needs a player as self, so a plain entity is refused.
  EXPECT_TRUE(Call(GET_GROUND_ENTITY, Self(floor)).raised);
}

TEST_F(EntityQueryTest, OwnerClientStoresOneAboveTheClientOrZero) {
  GameEntity* player = Connected(3);
  GameEntity* e = Model(0, 0, 0);
  ASSERT_FALSE(Call(SET_OWNER_CLIENT, Self(e), {E(player)}).raised);
  // Client 3 is stored as 4, which leaves 0 free to mean that there is no owner.
  EXPECT_EQ(G_StateOwnerClient(&e->s), 4);
  // U() clears the owner, whereas leaving the argument out altogether, as in the last check, is an
  // error. An entity that is not a client is refused too.
  ASSERT_FALSE(Call(SET_OWNER_CLIENT, Self(e), {U()}).raised);
  EXPECT_EQ(G_StateOwnerClient(&e->s), 0);
  EXPECT_TRUE(Call(SET_OWNER_CLIENT, Self(e), {E(e)}).raised);
  EXPECT_TRUE(Call(SET_OWNER_CLIENT, Self(e)).raised);
}

TEST_F(EntityQueryTest, FlagRowsActOnThePlayersOwnWord) {
  GameEntity* player = Connected(0);
  GameEntity* e = Model(0, 0, 0);
  ASSERT_FALSE(Call(TOGGLE_TELEPORT, Self(player)).raised);
  // For a player the bit lands in the player state's flags.
  EXPECT_EQ(player->client->ps.eFlags & 0x2, 0x2);
  ASSERT_FALSE(Call(SET_FLAG_8000000, Self(e)).raised);
  EXPECT_EQ(Call(HAS_FLAG_8000000, Self(e)).Int(), 1);
  // The flag was set on the model only, so the player must not show it.
  EXPECT_EQ(Call(HAS_FLAG_8000000, Self(player)).Int(), 0);
  EXPECT_TRUE(Call(SET_STATE_BYTE_FLAG2, Self(e), {I(1)}).raised);  // neither player nor agent
  // Refused for another reason than the line before: the entity is a player, but the argument is
  // missing.
  EXPECT_TRUE(Call(SET_STATE_BYTE_FLAG2, Self(player)).raised);
  ASSERT_FALSE(Call(SET_STATE_BYTE_FLAG2, Self(player), {I(1)}).raised);
  EXPECT_EQ(G_StateFlagByte(&player->s) & 0x2, 0x2);
}

TEST_F(EntityQueryTest, PointInBoundsTurnsWithTheEntity) {
  GameEntity* e = Model(100, 0, 0);
  // The box is a midpoint followed by half sizes. Fractions of 1 reach the corner at midpoint plus
  // half size: (0 + 4, 0 + 2, 10 + 10).
  e->box = {{0, 0, 10}, {4, 2, 10}};
  const float yaw90[3] = {0, 90, 0};
  G_SetEntityAngles(e, yaw90);
  // Local (4, 2, 20): forward becomes +y, left becomes -x.
  const std::vector<float> p = Call(GET_POINT_IN_BOUNDS, Self(e), {F(1), F(1), F(1)}).Vector();
  ASSERT_EQ(p.size(), 3u);
  // The turned corner is (-2, 4, 20) relative to the origin at x = 100, hence 98. The small
  // tolerance covers the rounding of the sine and cosine.
  EXPECT_NEAR(p[0], 98.0f, 1e-4);
  EXPECT_NEAR(p[1], 4.0f, 1e-4);
  EXPECT_NEAR(p[2], 20.0f, 1e-4);
}

TEST_F(EntityQueryTest, MoverOtherEntityNeedsAScriptMover) {
  GameEntity* e = Model(0, 0, 0);
  GameEntity* mover = Model(0, 0, 0);
  EXPECT_TRUE(Call(SET_MOVER_OTHER, Self(e), {E(mover)}).raised);
  // A freshly spawned entity has a different type, which is why the first call was refused.
  // Setting the type is all that changes between the two calls.
  mover->s.eType = ET_SCRIPTMOVER;
  ASSERT_FALSE(Call(SET_MOVER_OTHER, Self(e), {E(mover)}).raised);
  // The call writes into its argument and not into self: the mover stores the number of the entity
  // it was called on.
  EXPECT_EQ(mover->s.otherEntityNum, e->s.number);
}

TEST_F(EntityQueryTest, VelocityOfThePositionTrajectory) {
  constexpr uint32_t GET_ENTITY_VELOCITY = 0x84df;
  GameEntity* e = Model(0, 0, 0);
  struct Case {
    uint32_t type;
    float vx;
  } cases[] = {{TR_STATIONARY, 0}, {TR_LINEAR, 40}, {TR_LINEAR_12, 0}, {9, 0}, {10, 0}};
  // Each case has the same delta of 40 along x and starts at the current level time, so the type
  // alone decides the answer. Of these types only TR_LINEAR reports the delta; the others report
  // 0.
  for (const Case& c : cases) {
    e->s.pos.trType = c.type;
    e->s.pos.trTime = G_GetLevel()->time;
    e->s.pos.trDuration = 0;
    e->s.pos.trDelta[0] = 40.0f;
    e->s.pos.trDelta[1] = e->s.pos.trDelta[2] = 0.0f;
    const std::vector<float> v = Call(GET_ENTITY_VELOCITY, Self(e)).Vector();
    ASSERT_EQ(v.size(), 3u) << c.type;
    EXPECT_EQ(v[0], c.vx) << c.type;
  }
}

TEST_F(EntityQueryTest, ScriptableArrayKeys) {
  constexpr uint32_t GET_SCRIPTABLE_ARRAY = 0x236;
  // Name and key would both match this entity, so the empty result below shows that only
  // scriptables are considered.
  Model(0, 0, 0)->targetname = SL_GetString("crate", 0);  // not a scriptable
  EXPECT_EQ(Numbers(CallFunction(GET_SCRIPTABLE_ARRAY)), std::vector<int>{});
  EXPECT_EQ(Numbers(CallFunction(GET_SCRIPTABLE_ARRAY, {S("crate"), S("targetname")})), std::vector<int>{});
  // A key that is no field raises an error, and so does a field of another kind, as health below.
  // A valid key without a match gives an empty array.
  EXPECT_TRUE(CallFunction(GET_SCRIPTABLE_ARRAY, {S("crate"), S("nonesuch")}).raised);
  EXPECT_TRUE(CallFunction(GET_SCRIPTABLE_ARRAY, {S("100"), S("health")}).raised);  // not a string field
}

}  // namespace
