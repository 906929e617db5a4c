// Single bits of the player state and entity flags as scripts set them, and what an entity is.
#include <gtest/gtest.h>

#include "ai/ai_enthandle.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_hitloc.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "game/g_damage.h"
#include "game/g_init.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "server/server.h"

using namespace gsc_test;

namespace {

// Calls script methods by number on two connected players and on bare spawned entities, then reads
// the changed field straight from the entity, the player state or the client record. Accepted
// calls stand beside refused ones, where the self is of the wrong kind or the arguments have the
// wrong count or type, and in several places the field is read again to show that the refusal
// stored nothing. Steps within a test work on the same entities, so a later expectation can rest
// on the value an earlier call left behind.
constexpr uint32_t SET_HIDDEN = 0x8507, HIDE_PLAYER = 0x8005, SHOW_PLAYER = 0x8006, STATE_FLAG30 = 0x8491,
                   SET_MODEL_FLAG = 0x845e, CLEAR_MODEL_FLAG = 0x845f, CLIENT_OWNER = 0x8380, SET_OWNER = 0x8381,
                   LINKED = 0x8093, HAND_FORTY = 0x8560, STATUS_BIT2 = 0x8505, IS_AI = 0xcf,
                   IS_VEHICLE_SPAWNER = 0x1a2, IS_ACTIVE_AGENT = 0x2e1;

// Two players are connected because the owner methods need a second player as argument, and the
// bot check needs a client that is not the plain player.
class PlayerFlagsTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    // The level has to be started before clients connect to it, and the base fixture set up before
    // either.
    Start();
    player = Connected(0);
    other = Connected(1);
  }
  GameEntity* player = nullptr;
  GameEntity* other = nullptr;
};

// A table drives the methods that take no argument and set or clear one bit. The row names the
// word, so a bit written to the wrong one of the two shows up as a mismatch.
TEST_F(PlayerFlagsTest, PlayerStateBits) {
  enum Word { STATUS, WEAPON };
  const struct {
    uint32_t id;
    Word word;
    uint32_t bit;
    bool set;
  } rows[] = {
      {0x834d, STATUS, 0x10000000, true}, {0x834e, STATUS, 0x10000000, false}, {0x8525, STATUS, 0x20000000, true},
      {0x8526, STATUS, 0x20000000, false}, {0x8348, STATUS, 0x40000000, true}, {0x8349, STATUS, 0x40000000, false},
      {0x800d, WEAPON, 0x2000000, true},   {0x800c, WEAPON, 0x2000000, false}, {0x855f, WEAPON, 0x4000000, true},
  };
  PlayerState* ps = &player->client->ps;
  GameEntity* crate = G_Spawn();
  for (const auto& row : rows) {
    // A reference, so the preset and the comparison below touch the player's real field and not a
    // copy.
    uint32_t& word = row.word == STATUS ? ps->statusFlags : ps->weapFlags;
    // From the opposite state, so that each row shows its own bit and no other changes.
    const uint32_t before = row.set ? 0x1u : ~0u;
    // For 0x834d the word goes from 0x1 to 0x10000001; for 0x834e it goes from 0xFFFFFFFF to
    // 0xEFFFFFFF. A method that overwrote the whole word would fail in both directions.
    word = before;
    ASSERT_FALSE(Call(row.id, player->s.number).raised) << std::hex << row.id;
    EXPECT_EQ(word, row.set ? before | row.bit : before & ~row.bit) << std::hex << row.id;
    EXPECT_TRUE(Call(row.id, crate->s.number).raised) << "not a player: " << std::hex << row.id;
  }
  ps->statusFlags = 0;
  // The argument is a truth value and not a mask: 7 turns on 0x4 alone, and 0 turns it off again.
  ASSERT_FALSE(Call(STATUS_BIT2, player->s.number, {I(7)}).raised);
  EXPECT_EQ(ps->statusFlags, 0x4u);
  ASSERT_FALSE(Call(STATUS_BIT2, player->s.number, {I(0)}).raised);
  EXPECT_EQ(ps->statusFlags, 0u);
  EXPECT_TRUE(Call(STATUS_BIT2, player->s.number).raised) << "exactly one argument";
  // The answer is 1 for state 40 and 0 for its neighbour 39, so the method compares the state
  // itself and does not just look for a busy hand.
  ps->hands[0].weaponState = 40;
  EXPECT_EQ(Call(HAND_FORTY, player->s.number).Int(), 1);
  ps->hands[0].weaponState = 39;
  EXPECT_EQ(Call(HAND_FORTY, player->s.number).Int(), 0);
}

// One method stores an integer in the client and another reads a float back. Both refuse an entity
// without a client.
TEST_F(PlayerFlagsTest, ClientValues) {
  ASSERT_FALSE(Call(0x8542, player->s.number, {I(-12)}).raised);
  EXPECT_EQ(player->client->scriptValueC, -12);
  EXPECT_TRUE(Call(0x8542, player->s.number, {F(3.0f)}).raised) << "an integer only";
  EXPECT_TRUE(Call(0x8542, player->s.number, {I(1), I(2)}).raised);
  // Still -12 after a float and after a surplus argument: neither refused call reached the store.
  EXPECT_EQ(player->client->scriptValueC, -12);
  player->client->scriptValueD = 0.75f;
  EXPECT_FLOAT_EQ(Call(0x852e, player->s.number).Float(), 0.75f);
  GameEntity* crate = G_Spawn();
  EXPECT_TRUE(Call(0x8542, crate->s.number, {I(1)}).raised);
  EXPECT_TRUE(Call(0x852e, crate->s.number).raised);
  EXPECT_FLOAT_EQ(Call(0x852e, crate->s.number, {}, false).Float(), 0.0f) << "0 when the error returns";
}

// Hiding a player changes two things, the 0x20 flag and the contents, and showing has to restore
// both. The general method accepts an entity of either kind but must write a player's flag twice.
TEST_F(PlayerFlagsTest, HiddenPlayersAndEntities) {
  ASSERT_FALSE(Call(HIDE_PLAYER, player->s.number).raised);
  EXPECT_EQ(player->client->ps.eFlags & 0x20, 0x20);
  EXPECT_EQ(player->contents, 0u) << "nothing hits a hidden player";
  ASSERT_FALSE(Call(SHOW_PLAYER, player->s.number).raised);
  EXPECT_EQ(player->client->ps.eFlags & 0x20, 0);
  EXPECT_EQ(player->contents, CONTENTS_BODY);
  GameEntity* crate = G_Spawn();
  EXPECT_TRUE(Call(HIDE_PLAYER, crate->s.number).raised);
  ASSERT_FALSE(Call(SET_HIDDEN, crate->s.number).raised);
  EXPECT_EQ(crate->s.eFlags & 0x20, 0x20);
  ASSERT_FALSE(Call(SET_HIDDEN, other->s.number).raised);
  EXPECT_EQ(other->s.eFlags & 0x20, 0x20);
  EXPECT_EQ(other->client->ps.eFlags & 0x20, 0x20) << "a player's own state too";
}

// Damage to an entity is ignored while its protector is in god mode, and only then.
TEST_F(PlayerFlagsTest, AProtectorInGodModeShieldsItsEntity) {
  constexpr uint32_t PROTECTOR = 0x8383;
  GameEntity* crate = G_Spawn();
  crate->takeDamage = 1;
  crate->health = 100;
  GameEntity* guard = G_Spawn();
  const float dir[3] = {1, 0, 0}, point[3] = {0, 0, 0};
  auto hit = [&] {
    G_DamageEntity(crate, nullptr, nullptr, dir, point, 10, 0, MOD_RIFLE_BULLET, 0, false, HITLOC_NONE, 0, 0, 0);
  };
  // The protector is assigned while it is still vulnerable. Its god mode is looked up at the
  // moment of each hit, so the flag set later takes effect without a new assignment: health goes
  // 100, 90, 90, 80.
  ASSERT_FALSE(Call(PROTECTOR, crate->s.number, {E(guard)}).raised);
  hit();
  EXPECT_EQ(crate->health, 90) << "a protector without god mode";
  guard->flags |= FL_GODMODE;
  hit();
  EXPECT_EQ(crate->health, 90);
  // An undefined argument clears the protector. The guard keeps its god mode, so the damage that
  // follows can only come from the broken tie.
  ASSERT_FALSE(Call(PROTECTOR, crate->s.number, {U()}).raised);
  hit();
  EXPECT_EQ(crate->health, 80) << "no protector any more";
  EXPECT_TRUE(Call(PROTECTOR, player->s.number, {E(guard)}).raised) << "a player self";
  // The refused call on a player must leave its handle empty, not half set.
  EXPECT_EQ(EntHandle_GetEnt(&player->protector), nullptr);
  EXPECT_TRUE(Call(PROTECTOR, crate->s.number, {I(3)}).raised) << "not an entity";
}

TEST_F(PlayerFlagsTest, EntityFlagsAndOwners) {
  GameEntity* model = G_Spawn();
  // The model flag methods go by classname, so the bare entity is given one here; the crate keeps
  // its own and is refused.
  model->classname = scr_const.script_model;
  GameEntity* crate = G_Spawn();
  ASSERT_FALSE(Call(SET_MODEL_FLAG, model->s.number).raised);
  EXPECT_EQ(model->flags & 0x100000, 0x100000u);
  ASSERT_FALSE(Call(CLEAR_MODEL_FLAG, model->s.number).raised);
  EXPECT_EQ(model->flags & 0x100000, 0u);
  EXPECT_TRUE(Call(SET_MODEL_FLAG, crate->s.number).raised) << "another classname";
  EXPECT_EQ(crate->flags & 0x100000, 0u);

  ASSERT_FALSE(Call(STATE_FLAG30, crate->s.number, {I(1)}).raised);
  EXPECT_EQ(crate->s.eFlags & 0x40000000, 0x40000000);
  ASSERT_FALSE(Call(STATE_FLAG30, crate->s.number, {I(0)}).raised);
  EXPECT_EQ(crate->s.eFlags & 0x40000000, 0);
  EXPECT_TRUE(Call(STATE_FLAG30, player->s.number, {I(1)}).raised);
  EXPECT_TRUE(Call(STATE_FLAG30, crate->s.number, {I(1), I(1)}).raised);

  ASSERT_FALSE(Call(CLIENT_OWNER, crate->s.number, {E(other)}).raised);
  // Stored as the entity number plus one, which keeps entity 0 distinct from an empty field.
  EXPECT_EQ(crate->s.clientNum, other->s.number + 1);
  EXPECT_TRUE(Call(CLIENT_OWNER, crate->s.number, {E(model)}).raised) << "the owner must be a player";
  EXPECT_TRUE(Call(CLIENT_OWNER, player->s.number, {E(other)}).raised) << "a player self";
  // With this flag on the crate a valid player is refused as owner too, and the earlier owner
  // stays in place.
  crate->s.eFlags |= 0x20000000;
  EXPECT_TRUE(Call(CLIENT_OWNER, crate->s.number, {E(player)}).raised);
  EXPECT_EQ(crate->s.clientNum, other->s.number + 1);

  ASSERT_FALSE(Call(SET_OWNER, crate->s.number, {E(player)}).raised);
  EXPECT_EQ(crate->owner.number, player->s.number + 1u);
  // Called without an argument the method removes the owner, and the field returns to 0.
  ASSERT_FALSE(Call(SET_OWNER, crate->s.number).raised);
  EXPECT_EQ(crate->owner.number, 0u) << "no owner";
  EXPECT_TRUE(Call(SET_OWNER, player->s.number, {E(crate)}).raised);

  // A script mover's scriptable word: 1 names scriptable 0.
  ASSERT_FALSE(Call(0x8439, model->s.number).raised);
  EXPECT_EQ(model->s.typeData[1], 1u);

  ASSERT_FALSE(Call(LINKED, player->s.number, {E(crate)}).raised);
  EXPECT_EQ(player->client->ps.psMember028, crate->s.number);
  ASSERT_FALSE(Call(LINKED, player->s.number, {U()}).raised);
  // An undefined argument stores 2047 for no entity. The field holds a plain entity number,
  // without the offset of one that the owner fields use, so 0 could not serve as the empty value.
  EXPECT_EQ(player->client->ps.psMember028, 2047);
}

TEST_F(PlayerFlagsTest, WhatAnEntityIs) {
  GameEntity* spawner = G_Spawn();
  spawner->s.eType = ET_VEHICLE_SPAWNER;
  // The bot is recognised by the kind in its server client record; its entity is connected in the
  // same way as the player's.
  g_svs.clients[1].clientKind = SV_CLIENT_KIND_BOT;
  // Each argument goes through all three questions, so a row also shows which ones must answer 0.
  // An integer and an undefined value get 0 as well.
  const struct {
    Arg arg;
    int ai, spawner, agent;
  } rows[] = {{E(player), 0, 0, 0}, {E(other), 1, 0, 0}, {E(spawner), 0, 1, 0}, {I(3), 0, 0, 0}, {U(), 0, 0, 0}};
  for (const auto& row : rows) {
    EXPECT_EQ(CallFunction(IS_AI, {row.arg}).Int(), row.ai);
    EXPECT_EQ(CallFunction(IS_VEHICLE_SPAWNER, {row.arg}).Int(), row.spawner);
    EXPECT_EQ(CallFunction(IS_ACTIVE_AGENT, {row.arg}).Int(), row.agent);
  }
}

}  // namespace
