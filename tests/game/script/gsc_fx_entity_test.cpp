// Effect entities: what spawnFx, playLoopedFx and the tag forms leave in the entity state for
// the clients, and the calls they refuse before any entity is taken.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "game/g_model.h"
#include "game/g_model_fixture.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_fx_entity.h"
#include "script/scr_vm.h"

using namespace gsc_test;

namespace {

// Drives the script calls that create, trigger and flag effect entities, and reads back what they
// leave in the entity state. The usual path is a CallFunction by builtin number, then Pushed to
// turn the returned script object into a game entity, then the state read through the G_Fx and
// G_LoopFx accessors. Where a creating call must be refused, InUse is compared before and after,
// so that an entity left behind shows as a changed count. Post supplies the modelled entities for
// the tag forms and records them in posts, which TearDown relies on to release their model
// instances.
constexpr uint32_t SPAWN_FX = 0x156, SPAWN_FX_FOR_CLIENT = 0x27a, SPAWN_FX_ON_TAG = 0x2c9,
                   SPAWN_FX_ON_TAG_FOR_CLIENT = 0x2ca, PLAY_LOOPED_FX = 0x155, TRIGGER_FX = 0x157,
                   SET_FX_ENTITY_FLAG = 0x159;
constexpr int kA = 0;
constexpr int kB = 1;

class FxEntityTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    a = Connected(kA);
    b = Connected(kB);
    RegisterChainModel("fx_post", {"tag_origin", "tag_fx"});
    G_GetLevel()->initializing = 1;
  }
  // The posts' model instances outlive the level otherwise, and a later spawn would find one.
  void TearDown() override {
    // This runs ahead of the base TearDown, while the level and the entities in posts still stand.
    for (GameEntity* e : posts) G_FreeEntityModelInstance(e);
    BuiltinLevelTest::TearDown();
  }
  // Gives null when the call left no object, as a refused one does, so a test must assert on the
  // result before reading through it. The reference carries the class number above the entity
  // number, and the mask keeps the low 16 bits.
  static GameEntity* Pushed(const Result& r) {
    if (r.value.type != VAR_POINTER) return nullptr;
    return &G_GetEntities()[Scr_GetEntityRefFromObject(r.value.u.pointerValue) & 0xFFFF];
  }
  // Walks the whole entity array and adds up the inUse flags. The tests compare two such sums, so
  // what matters is the difference and not the absolute count.
  static int InUse() {
    int n = 0;
    for (int i = 0; i < MAX_GENTITIES; i++) n += G_GetEntities()[i].inUse;
    return n;
  }
  // The model is set and its instance updated first, because the tag forms look their tag up on
  // it. The 7 and the 45 are arbitrary marks: finding them again on an effect shows that position
  // and angles were taken from this entity.
  GameEntity* Post(uint8_t type) {
    GameEntity* e = G_Spawn();
    G_SetModel(e, "fx_post");
    G_UpdateEntityModel(e);
    e->s.eType = type;
    e->s.pos.trBase[0] = 7;
    e->s.apos.trBase[1] = 45;
    posts.push_back(e);
    return e;
  }
  GameEntity* a = nullptr;
  GameEntity* b = nullptr;
  std::vector<GameEntity*> posts;
};

TEST_F(FxEntityTest, SpawnFxPlacesAStationaryEffectEntity) {
  const Result plain = CallFunction(SPAWN_FX, {I(12), V(1, 2, 3)});
  GameEntity* fx = Pushed(plain);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->s.eType, ET_FX);
  EXPECT_EQ(G_FxEffect(&fx->s), 12u);
  EXPECT_EQ(G_FxAttachedEntity(&fx->s), 0u);
  EXPECT_EQ(G_FxAttachedTag(&fx->s), 0u);
  EXPECT_EQ(fx->s.pos.trBase[2], 3.0f);
  EXPECT_EQ(fx->s.apos.trBase[0], 0.0f) << "no direction: zero angles";
  EXPECT_EQ(fx->s.apos.trBase[1], 0.0f);
  EXPECT_TRUE(fx->linked);
  EXPECT_EQ(fx->s.clientMask, 0u) << "seen by everybody";

  // The direction need not be a unit vector: (0, 5, 0) points along +y, which is a yaw of 90
  // degrees.
  const Result aimed = CallFunction(SPAWN_FX, {I(12), V(0, 0, 0), V(0, 5, 0)});
  ASSERT_NE(Pushed(aimed), nullptr);
  EXPECT_NEAR(Pushed(aimed)->s.apos.trBase[1], 90.0f, 1e-3f) << "the angles of the forward direction";
}

TEST_F(FxEntityTest, ForClientHidesTheEffectFromEveryoneElse) {
  const Result r = CallFunction(SPAWN_FX_FOR_CLIENT, {I(3), V(0, 0, 0), E(b)});
  GameEntity* fx = Pushed(r);
  ASSERT_NE(fx, nullptr);
  // A set bit hides the entity from that client, so the mask for client 1 is 0xFFFFFFFD, with bit
  // 1 alone left clear.
  EXPECT_EQ(fx->s.clientMask, ~(1u << kB));

  AgentRecord record;
  GameEntity* agent = Agent(MAX_GAME_CLIENTS, &record);
  GameEntity* other = G_Spawn();
  // Taken after the agent and the plain entity exist, so that both are in the count on either side
  // of the refused calls.
  const int before = InUse();
  EXPECT_TRUE(CallFunction(SPAWN_FX_FOR_CLIENT, {I(3), V(0, 0, 0), E(agent)}).raised) << "an agent is no client";
  EXPECT_TRUE(CallFunction(SPAWN_FX_FOR_CLIENT, {I(3), V(0, 0, 0), E(other)}).raised) << "entity 116 and up";
  EXPECT_EQ(InUse(), before) << "nothing spawned";
  // The record is a local of this test, so the agent is undone before the record goes out of
  // scope.
  Unagent(agent);
}

TEST_F(FxEntityTest, LoopedEffectsCarryTheirPeriodInMilliseconds) {
  const Result r = CallFunction(PLAY_LOOPED_FX, {I(5), F(0.0006f), V(0, 0, 0), F(900)});
  GameEntity* fx = Pushed(r);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->s.eType, ET_LOOP_FX);
  EXPECT_EQ(G_LoopFxRepeatMs(&fx->s), 1u) << "0.0006 s rounds to 1 ms";
  // The cull distance travels as the bit pattern of a float in an integer field: 900.0f is stored
  // as 0x44610000, so it has to be cast back bit for bit and not converted.
  EXPECT_EQ(std::bit_cast<float>(G_LoopFxCullDistance(&fx->s)), 900.0f);
  const Result halfSecond = CallFunction(PLAY_LOOPED_FX, {I(5), F(0.5f), V(0, 0, 0)});
  ASSERT_NE(Pushed(halfSecond), nullptr);
  EXPECT_EQ(G_LoopFxRepeatMs(&Pushed(halfSecond)->s), 500u);
  EXPECT_EQ(G_LoopFxCullDistance(&Pushed(halfSecond)->s), 0u) << "no cull distance given";
}

TEST_F(FxEntityTest, RefusedCallsSpawnNothing) {
  // Each row is meant to fail for the one reason it names. A repeat of 0.0004 s is 0.4 ms and
  // rounds to 0, where 0.0006 s above still gives 1. An up of (2, 0, 0) is parallel to the forward
  // (1, 0, 0), so the two span no plane.
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
  } rows[] = {
      {"effect 0", SPAWN_FX, {I(0), V(0, 0, 0)}},
      {"one argument", SPAWN_FX, {I(1)}},
      {"five arguments", SPAWN_FX, {I(1), V(0, 0, 0), V(1, 0, 0), V(0, 0, 1), I(0)}},
      {"a zero forward", SPAWN_FX, {I(1), V(0, 0, 0), V(0, 0, 0)}},
      {"an up along forward", SPAWN_FX, {I(1), V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)}},
      {"a repeat of 0.0004 s", PLAY_LOOPED_FX, {I(5), F(0.0004f), V(0, 0, 0)}},
      {"a looped effect 0", PLAY_LOOPED_FX, {I(0), F(1), V(0, 0, 0)}},
      {"effect 512 on a tag", SPAWN_FX_ON_TAG, {I(512), E(a), S("tag_fx")}},
  };
  // One baseline serves the whole table: an entity leaked by one row also fails the rows after it,
  // so the first failing name is the one to look at.
  const int before = InUse();
  for (const auto& row : rows) {
    const Result r = CallFunction(row.id, row.args);
    EXPECT_TRUE(r.raised) << row.what;
    EXPECT_EQ(InUse(), before) << row.what;
  }
}

TEST_F(FxEntityTest, OnTagFollowsTheTagOfTheEntity) {
  GameEntity* post = Post(ET_GENERAL);
  const Result r = CallFunction(SPAWN_FX_ON_TAG, {I(9), E(post), S("tag_fx")});
  GameEntity* fx = Pushed(r);
  ASSERT_NE(fx, nullptr) << r.raised;
  // Entity and tag are both stored plus one, which leaves 0 free to mean "not attached", as the
  // plain spawnFx test expects.
  EXPECT_EQ(G_FxAttachedEntity(&fx->s), post->s.number + 1u);
  EXPECT_EQ(G_FxAttachedTag(&fx->s), 2u) << "bone 1, plus one";
  EXPECT_EQ(fx->s.pos.trBase[0], 7.0f) << "placed at the entity's position";
  EXPECT_EQ(fx->s.apos.trBase[1], 45.0f);

  const Result mine = CallFunction(SPAWN_FX_ON_TAG_FOR_CLIENT, {I(9), E(post), S("tag_fx"), E(a)});
  ASSERT_NE(Pushed(mine), nullptr);
  EXPECT_EQ(Pushed(mine)->s.clientMask, ~(1u << kA));

  // A player's tags are found by the shared constant strings: one its model has but that is
  // not among them is refused.
  GameEntity* body = Post(ET_PLAYER);
  const struct {
    const char* what;
    std::vector<Arg> args;
  } rows[] = {
      {"a tag the model lacks", {I(9), E(post), S("tag_missing")}},
      {"a quote in the tag name", {I(9), E(post), S("tag\"fx")}},
      {"a player tag that is no constant string", {I(9), E(body), S("tag_fx")}},
  };
  for (const auto& row : rows) {
    EXPECT_TRUE(CallFunction(SPAWN_FX_ON_TAG, row.args).raised) << row.what;
    // The same arguments run a second time with false as the last parameter. Here the test looks
    // at what the call returned: a value must have been pushed, and it must be undefined.
    const Result fallback = CallFunction(SPAWN_FX_ON_TAG, row.args, false);
    EXPECT_TRUE(fallback.pushed) << row.what;
    EXPECT_EQ(fallback.value.type, VAR_UNDEFINED) << row.what << ": undefined when it cannot be made";
  }
}

TEST_F(FxEntityTest, TriggerAndFlagsByEntityType) {
  GameEntity* fx = Pushed(CallFunction(SPAWN_FX, {I(2), V(0, 0, 0)}));
  GameEntity* loop = Pushed(CallFunction(PLAY_LOOPED_FX, {I(2), F(1), V(0, 0, 0)}));
  ASSERT_TRUE(fx && loop);
  G_GetLevel()->time = 4000;
  EXPECT_FALSE(CallFunction(TRIGGER_FX, {E(fx)}).raised);
  EXPECT_EQ(fx->s.time, 4000) << "the level time without a start";
  // A given start is taken as an absolute time in milliseconds: the result is 1235, not 4000 +
  // 1235.
  EXPECT_FALSE(CallFunction(TRIGGER_FX, {E(fx), F(1.2345f)}).raised);
  EXPECT_EQ(fx->s.time, 1235) << "floor(1234.5 + 0.5)";
  EXPECT_TRUE(CallFunction(TRIGGER_FX, {E(loop)}).raised) << "a looping effect is not triggered";

  for (GameEntity* e : {fx, loop}) {
    // Any nonzero argument switches the flag on. The 7 is not copied into the flags, and the mask
    // below looks at this one bit alone.
    EXPECT_FALSE(CallFunction(SET_FX_ENTITY_FLAG, {E(e), I(7)}).raised);
    EXPECT_EQ(G_FxFlags(&e->s) & G_FX_ENTITY_FLAG_4, G_FX_ENTITY_FLAG_4);
    EXPECT_FALSE(CallFunction(SET_FX_ENTITY_FLAG, {E(e), I(0)}).raised);
    EXPECT_EQ(G_FxFlags(&e->s) & G_FX_ENTITY_FLAG_4, 0);
  }
  EXPECT_TRUE(CallFunction(SET_FX_ENTITY_FLAG, {E(a), I(1)}).raised) << "a player is no effect entity";
}

}  // namespace
