// World queries against a solid crate, the fraction message, direct damage, turret modes and
// the state words that scripts set on entities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/sv_world.h"
#include "game/g_configstring.h"
#include "game/g_damage.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_turret.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_variable.h"
#include "server/server.h"
#include "vehicles/veh_record.h"

using namespace gsc_test;

namespace {

// Ids below 0x8000 go to CallFunction, which takes only arguments; those from 0x8000 up go to
// Call, which also takes the number of the entity they act on.
constexpr uint32_t PLAYER_AT = 0x167, OUTSIDE_SOLID = 0x168, BOX_PATH_CLEAR = 0x2b3, FRACTION = 0x8407,
                   DAMAGE_DIRECT = 0x8492, SET_TURRET_MODE = 0x8067, GET_TURRET_MODE = 0x8068, LOOP_SOUND = 0x8077,
                   STATE_WORD_BIT = 0x8496, DROP_TO_GROUND = 0x8012, CURRENT_ORIGIN = 0x8097, BLANK_SHOT = 0x2a8,
                   SPAWN_PLANE = 0x19e, EXPLOSION_RADIUS = 0x20e, OBITUARY = 0x166,
                   MODEL_FROM_PLAYER = 0x855c, SPAWN_HELICOPTER = 0x1a0;

class WorldEventsTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    // A solid crate 32 units high and 64 across, standing on (100, 0, 0).
    crate = G_Spawn();
    // Centre and half extents relative to the origin, so in the world the crate fills x 68 to 132,
    // y -32 to 32 and z 0 to 32. The expected values of the tests below follow from these limits.
    crate->box = {{0, 0, 16}, {32, 32, 16}};
    crate->contents = 1;
    const float at[3] = {100, 0, 0};
    G_SetEntityOrigin(crate, at);
    // Linked only once box, contents and origin are set, so that the world queries find the crate
    // with all three in place.
    SV_LinkEntity(crate);
  }
  // The game-data payloads a client's ring took since the mark.
  static std::vector<std::vector<uint8_t>> GameData(int n, int since) {
    std::vector<std::vector<uint8_t>> out;
    const ServerClient& c = g_svs.clients[n];
    // The mark itself is excluded: only commands numbered after it count. The mask turns a
    // sequence number into a ring slot, so a mark further back than the ring is long would read
    // slots already overwritten.
    for (int s = since + 1; s <= c.reliableSequence; s++) {
      const auto* text = reinterpret_cast<const uint8_t*>(c.reliableCommands[s & (SV_MAX_RELIABLE_COMMANDS - 1)].text);
      // Other reliable commands share the ring; those wanted here start with the bytes 90 and 0.
      // The next two bytes hold the payload length, low byte first, and the payload follows from
      // byte 4: a length of 5 is stored as 5, 0 and ends at byte 9.
      if (text[0] != 90 || text[1] != 0) continue;
      const int length = text[2] | (text[3] << 8);
      out.emplace_back(text + 4, text + 4 + length);
    }
    return out;
  }
  // DamageDirect's twelve arguments with the amount and flags given.
  static std::vector<Arg> DamageArgs(int amount, int flags, const char* weapon = "none") {
    // Positions matter to the callers: the amount is argument 2, the flags 3, the weapon 5, and
    // argument 10 is the slot that a later test makes negative.
    return {U(), U(), I(amount), I(flags), S("MOD_EXPLOSIVE"), S(weapon), V(0, 0, 0), V(0, 0, 0), S("none"),
            I(0),  I(0),  S("")};
  }
  GameEntity* crate = nullptr;
};

TEST_F(WorldEventsTest, BoxesAndPointsAgainstTheCrate) {
  // Radius against half the height: 16 fits in 32 units, not in 30.
  EXPECT_TRUE(CallFunction(BOX_PATH_CLEAR, {V(0, 0, 0), F(16), F(30)}).raised);
  // Refused for the radius alone, since a radius of 0 would fit in a height of 30.
  EXPECT_TRUE(CallFunction(BOX_PATH_CLEAR, {V(0, 0, 0), F(0), F(30)}).raised);
  // Every ordered comparison with NaN is false, so a limit tested only as "too small" would let
  // this height through.
  EXPECT_TRUE(CallFunction(BOX_PATH_CLEAR, {V(0, 0, 0), F(16), F(std::nanf(""))}).raised) << "no size at all";
  // Twice 16 is exactly 32, so the limit itself is allowed. With no end point given, the box is
  // tried at the start, where it reaches x 16 and the crate begins at 68.
  const Result fits = CallFunction(BOX_PATH_CLEAR, {V(0, 0, 0), F(16), F(32)});
  ASSERT_FALSE(fits.raised);
  EXPECT_EQ(fits.Int(), 1);
  const struct {
    const char* label;
    std::vector<Arg> args;
    int clear;
  } rows[] = {
      {"through the crate", {V(0, 0, 0), F(16), F(32), U(), U(), U(), U(), V(200, 0, 0)}, 0},
      {"the crate ignored", {V(0, 0, 0), F(16), F(32), E(crate), U(), U(), U(), V(200, 0, 0)}, 1},
      {"not an entity: nothing ignored", {V(0, 0, 0), F(16), F(32), I(5), U(), U(), U(), V(200, 0, 0)}, 0},
      {"above it", {V(0, 0, 40), F(16), F(32), U(), U(), U(), U(), V(200, 0, 40)}, 1},
      {"beside it", {V(0, 60, 0), F(16), F(32), U(), U(), U(), U(), V(200, 60, 0)}, 1},
  };
  // Each row sweeps the box 200 units along x, past the crate's whole width. At z 40 it passes
  // only because the position is the bottom of the box: centred there it would span 24 to 56 and
  // hit the crate's top at 32. At y 60 its near side is 44, 12 clear of the crate.
  for (const auto& row : rows) {
    const Result r = CallFunction(BOX_PATH_CLEAR, row.args);
    ASSERT_FALSE(r.raised) << row.label;
    EXPECT_EQ(r.Int(), row.clear) << row.label;
  }
  EXPECT_EQ(CallFunction(OUTSIDE_SOLID, {V(100, 0, 0)}).Int(), 0) << "the box stands inside the crate";
  // The crate's top is at 32, so 8 units of air lie below this point.
  EXPECT_EQ(CallFunction(OUTSIDE_SOLID, {V(100, 0, 40)}).Int(), 1);
  EXPECT_EQ(CallFunction(OUTSIDE_SOLID, {V(0, 0, 0)}).Int(), 1);
}

// A line the crate does not block is clear whatever its first argument; a vertical line
// through it has no side to go around by.
TEST_F(WorldEventsTest, DetourFractionsPastAndThroughTheCrate) {
  constexpr uint32_t DETOUR = 0xfe;
  // The first argument is undefined, a string and a number in turn, and none of them raises an
  // error. The second row runs through the middle of the crate, but its mask 0x10 shares no bit
  // with the crate's contents 1. The third enters at z 32 and leaves at 0, and gets 0 instead of a
  // partial fraction.
  const struct {
    const char* label;
    std::vector<Arg> args;
    float fraction;
  } rows[] = {
      {"above the crate", {U(), V(0, 0, 50), V(200, 0, 50), I(1)}, 1.0f},
      {"the crate's contents not asked for", {S("unread"), V(0, 0, 16), V(200, 0, 16), I(0x10)}, 1.0f},
      {"down through the crate", {I(7), V(100, 0, 50), V(100, 0, -10), I(1)}, 0.0f},
  };
  for (const auto& row : rows) {
    const Result r = CallFunction(DETOUR, row.args);
    ASSERT_FALSE(r.raised) << row.label;
    EXPECT_FLOAT_EQ(r.Float(), row.fraction) << row.label;
  }
}

TEST_F(WorldEventsTest, APlayerAtAPositionMustBeAlive) {
  GameEntity* player = Connected(0);
  const float at[3] = {-200, 0, 0};
  // Contents and box are set by hand before linking, which makes the player solid to the query: y
  // -15 to 15 and z 0 to 70 around its origin.
  player->contents = CONTENTS_BODY;
  player->box = {{0, 0, 35}, {15, 15, 35}};
  G_SetEntityOrigin(player, at);
  SV_LinkEntity(player);
  player->client->ps.pm_type = 0;
  // The player's side is at y 15, so a hit from y 20 and a miss from y 40 place the half width of
  // the tested box between 5 and 25.
  EXPECT_EQ(CallFunction(PLAYER_AT, {V(-200, 20, 0)}).Int(), 1) << "the boxes overlap";
  EXPECT_EQ(CallFunction(PLAYER_AT, {V(-200, 40, 0)}).Int(), 0);
  // Asked at the player's own origin, where the boxes surely overlap, so only the changed pm_type
  // can make the answer 0.
  player->client->ps.pm_type = 7;
  EXPECT_EQ(CallFunction(PLAYER_AT, {V(-200, 0, 0)}).Int(), 0) << "a dead player";
}

TEST_F(WorldEventsTest, DropToGroundLandsOnWhatIsBelow) {
  GameEntity* barrel = G_Spawn();
  const float above[3] = {100, 0, 300};
  G_SetEntityOrigin(barrel, above);
  ASSERT_FALSE(Call(DROP_TO_GROUND, barrel->s.number).raised);
  // The barrel falls from 300 and meets the crate before the ground at 0. The tolerance leaves
  // room for a trace that stops a little short of the surface.
  EXPECT_NEAR(barrel->currentOrigin[2], 32.0f, 0.2f) << "on the crate's top";
  EXPECT_EQ(barrel->groundEntityNum, crate->s.number);
  // The flag goes on the entity underneath, not on the one that was dropped.
  EXPECT_EQ(crate->flags & 0x800, 0x800u) << "the crate is stood on";
  const Result origin = Call(CURRENT_ORIGIN, barrel->s.number);
  ASSERT_EQ(origin.Vector().size(), 3u);
  // The drop is straight down, so x is still the 100 it started with.
  EXPECT_EQ(origin.Vector()[0], 100.0f);
}

TEST_F(WorldEventsTest, FractionMessagesCarryMillisecondsUpTo65535) {
  GameEntity* player = Connected(1);
  player->s.eType = ET_PLAYER;
  // Seconds become whole milliseconds in 16 bits, and the fraction becomes a byte: 0.5 * 255 =
  // 127.5 is sent as 128, and 0.0004 s is 0.4 ms, sent as 0. 65.536 s would need 65536, one more
  // than two bytes can hold, so it is refused, as are negative times and fractions outside 0 to 1.
  const struct {
    float seconds, fraction;
    bool refused;
    int ms, fractionByte;
  } rows[] = {
      {65.535f, 0.5f, false, 65535, 128}, {0.0f, 1.0f, false, 0, 255},   {0.0004f, 0.0f, false, 0, 0},
      {65.536f, 0.5f, true, 0, 0},        {-0.001f, 0.5f, true, 0, 0},  {1.0f, 1.01f, true, 0, 0},
      {1.0f, -0.1f, true, 0, 0},
  };
  for (const auto& row : rows) {
    // A fresh mark for each row keeps the messages of earlier rows out of the count.
    const int mark = Mark(1);
    EXPECT_EQ(Call(FRACTION, player->s.number, {F(row.seconds), F(row.fraction)}).raised, row.refused) << row.seconds;
    const auto sent = GameData(1, mark);
    if (row.refused) {
      EXPECT_TRUE(sent.empty()) << row.seconds;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << row.seconds;
    // The payload is the byte 49, the entity number, the fraction byte, then the milliseconds with
    // the low byte first. The number is compared as a single byte. For the first row the last two
    // bytes are 0xFF and 0xFF.
    const std::vector<uint8_t> expected = {49, static_cast<uint8_t>(player->s.number),
                                           static_cast<uint8_t>(row.fractionByte), static_cast<uint8_t>(row.ms & 0xFF),
                                           static_cast<uint8_t>(row.ms >> 8)};
    EXPECT_EQ(sent[0], expected) << row.seconds;
  }
  // An entity type without those bits sends nothing and refuses nothing.
  const int mark = Mark(1);
  // Both values are out of range, yet no error is raised: for such a type the call ends without
  // complaining about its arguments.
  EXPECT_FALSE(Call(FRACTION, crate->s.number, {F(99.0f), F(5.0f)}).raised);
  EXPECT_TRUE(GameData(1, mark).empty());
}

TEST_F(WorldEventsTest, DirectDamageOfAnEntity) {
  const struct {
    const char* label;
    int health;
    uint32_t flags;
    int amount;
    int after;
  } rows[] = {
      {"no damage does nothing", 3, 0, 0, 3},
      {"a demigod keeps one health", 3, FL_DEMI_GODMODE, 5, 1},
      {"otherwise it dies", 3, 0, 5, -2},
      {"the least hit is one", 3, 0, 1, 2},
  };
  for (const auto& row : rows) {
    crate->health = row.health;
    // Assigned, not combined, so the demigod bit of one row does not protect the crate in the
    // next.
    crate->flags = row.flags;
    // With 3 health, a hit of 5 leaves -2; under FL_DEMI_GODMODE the same hit stops at 1.
    ASSERT_FALSE(Call(DAMAGE_DIRECT, crate->s.number, DamageArgs(row.amount, 0)).raised) << row.label;
    EXPECT_EQ(crate->health, row.after) << row.label;
  }
  // The last row left 2 health. A round 50 makes a hit that was taken before its refusal show up
  // in the check further down.
  crate->health = 50;
  EXPECT_TRUE(Call(DAMAGE_DIRECT, crate->s.number, DamageArgs(5, 0, "no_such_weapon")).raised);
  // The argument count is strict: leaving out even the empty last string is an error.
  std::vector<Arg> eleven = DamageArgs(5, 0);
  eleven.pop_back();
  EXPECT_TRUE(Call(DAMAGE_DIRECT, crate->s.number, eleven).raised);
  std::vector<Arg> negativeSlot = DamageArgs(5, 0);
  negativeSlot[10] = I(-1);
  EXPECT_TRUE(Call(DAMAGE_DIRECT, crate->s.number, negativeSlot).raised);
  EXPECT_EQ(crate->health, 50) << "refused hits take nothing";
  GameEntity* player = Connected(2);
  player->health = 100;
  // A client entity is refused outright, so its health must stay at 100 although the arguments are
  // the ones that work on the crate.
  EXPECT_TRUE(Call(DAMAGE_DIRECT, player->s.number, DamageArgs(5, 0)).raised) << "players take damage elsewhere";
  EXPECT_EQ(player->health, 100);
}

TEST_F(WorldEventsTest, TurretModesReadBackAsSet) {
  TurretInfo* record = G_GetTurretInfo(0);
  ASSERT_NE(record, nullptr);
  // The record comes from the game's own turret table, not from this test, so it is cleared before
  // use to start without mode bits.
  std::memset(record, 0, sizeof(*record));
  GameEntity* turret = G_Spawn();
  turret->turret = record;
  // Each mode is set on top of the one before it, so a setter that only added bits would read back
  // wrong: "manual" comes last, after the sentry modes.
  for (const char* mode : {"sentry", "sentry_offline", "auto_nonai", "sentry_manual", "manual"}) {
    ASSERT_FALSE(Call(SET_TURRET_MODE, turret->s.number, {S(mode)}).raised) << mode;
    EXPECT_EQ(Call(GET_TURRET_MODE, turret->s.number).Text(), mode);
  }
  // Written past the setter, with a bit outside TURRET_MODE_BITS, to show that the getter masks
  // the word before it compares.
  record->flags = TURRET_SENTRY | TURRET_OFFLINE | 0x1;
  EXPECT_EQ(Call(GET_TURRET_MODE, turret->s.number).Text(), "sentry_offline") << "other bits are not the mode";
  for (const char* refused : {"manual_ai", "auto_ai", "sentry_on"}) {
    EXPECT_TRUE(Call(SET_TURRET_MODE, turret->s.number, {S(refused)}).raised) << refused;
  }
  EXPECT_EQ(record->flags & TURRET_MODE_BITS, TURRET_SENTRY | TURRET_OFFLINE) << "refusals leave the mode";
  EXPECT_TRUE(Call(GET_TURRET_MODE, crate->s.number).raised) << "not a turret";
  // The record is only borrowed, so it is detached before the fixture takes the level down.
  turret->turret = nullptr;
}

TEST_F(WorldEventsTest, LoopSoundsAndStateWords) {
  // The bit is set beforehand, otherwise its absence after the call would prove nothing.
  crate->svFlags |= 0x1;
  ASSERT_FALSE(Call(LOOP_SOUND, crate->s.number, {S("mp_generator_hum")}).raised);
  EXPECT_EQ(crate->s.esMember4, G_LoopSoundIndex("mp_generator_hum"));
  // Equality alone would also hold if both sides were 0.
  EXPECT_NE(crate->s.esMember4, 0);
  EXPECT_EQ(crate->svFlags & 0x1, 0) << "sent to clients again";

  GameEntity* player = Connected(3);
  player->s.eType = ET_PLAYER;
  // A high bit is already set in the word, to show that the call changes bit 0 and leaves the
  // others alone.
  player->s.typeData[2] = 0x10000;
  // The argument counts as true or false, not as a mask: 2 gives 0x10001, not 0x10002.
  ASSERT_FALSE(Call(STATE_WORD_BIT, player->s.number, {I(2)}).raised);
  EXPECT_EQ(player->s.typeData[2], 0x10001u);
  ASSERT_FALSE(Call(STATE_WORD_BIT, player->s.number, {I(0)}).raised);
  EXPECT_EQ(player->s.typeData[2], 0x10000u);
  EXPECT_TRUE(Call(STATE_WORD_BIT, crate->s.number, {I(1)}).raised) << "an entity type without bit 0";
  EXPECT_TRUE(Call(STATE_WORD_BIT, player->s.number).raised);
}

// The rows break one condition at a time: first the mover's missing model, then the argument's
// type, then the type of the entity called on. The mover's word must stay 0 through all of them.
TEST_F(WorldEventsTest, APlayersModelOnlyOnAScriptMoverWithAModel) {
  GameEntity* player = Connected(7);
  player->s.eType = ET_PLAYER;
  GameEntity* mover = G_Spawn();
  mover->s.eType = ET_SCRIPTMOVER;
  EXPECT_TRUE(Call(MODEL_FROM_PLAYER, mover->s.number, {E(player)}).raised) << "no model yet";
  mover->modelIndex = 1;
  EXPECT_TRUE(Call(MODEL_FROM_PLAYER, mover->s.number, {E(crate)}).raised) << "not a player";
  EXPECT_TRUE(Call(MODEL_FROM_PLAYER, crate->s.number, {E(player)}).raised) << "not a script mover";
  EXPECT_EQ(mover->s.typeData[2], 0u);
}

TEST_F(WorldEventsTest, BlankShotsNeedAWeapon) {
  // A missing weapon argument and an unknown weapon name are both errors.
  EXPECT_TRUE(CallFunction(BLANK_SHOT, {V(0, 0, 0), V(100, 0, 0)}).raised);
  EXPECT_TRUE(CallFunction(BLANK_SHOT, {V(0, 0, 0), V(100, 0, 0), S("no_such_weapon")}).raised);
}

TEST_F(WorldEventsTest, PlanesKeepTheirOwnerAndIcons) {
  GameEntity* owner = Connected(4);
  // Icons are precached while the level starts.
  G_GetLevel()->initializing = 1;
  // The index is looked up here so that the spawn below, made after the level has started, can use
  // an icon that is already known.
  const int icon = G_MinimapIconIndex("hud_plane_a");
  G_GetLevel()->initializing = 0;
  const Result plane = CallFunction(SPAWN_PLANE, {E(owner), S("script_model"), V(0, 0, 500), S("hud_plane_a"), U()});
  ASSERT_FALSE(plane.raised);
  ASSERT_EQ(plane.value.type, VAR_POINTER);
  // The script object's reference carries the entity number in its low 16 bits. Turning that
  // number back into an object id must give the same id, which ties the returned value to this
  // very entity.
  const GameEntity* ent = &G_GetEntities()[Scr_GetEntityRefFromObject(plane.value.u.pointerValue) & 0xFFFF];
  ASSERT_EQ(plane.value.u.pointerValue, Scr_GetEntityId(ent->s.number, CLASS_NUM_ENTITY));
  EXPECT_EQ(ent->s.eType, ET_PLANE);
  // The state words hold the owner's number, then the second icon, then the first, so the icons
  // are not in argument order.
  EXPECT_EQ(ent->s.typeData[0], owner->s.number);
  EXPECT_EQ(ent->s.typeData[1], 0u) << "no second icon";
  EXPECT_EQ(ent->s.typeData[2], static_cast<uint32_t>(icon));
  EXPECT_NE(icon, 0);
  EXPECT_EQ(ent->currentOrigin[2], 500.0f);
  // Counted after the good plane was spawned, so it is included in the total that the refused
  // calls must leave unchanged.
  int inUse = 0;
  for (int n = 0; n < MAX_GENTITIES; n++) inUse += G_GetEntities()[n].inUse;
  EXPECT_TRUE(CallFunction(SPAWN_PLANE, {E(owner), S("no_such_class"), V(0, 0, 500)}).raised);
  EXPECT_TRUE(CallFunction(SPAWN_PLANE, {E(crate), S("script_model"), V(0, 0, 500)}).raised) << "no client";
  int after = 0;
  for (int n = 0; n < MAX_GENTITIES; n++) after += G_GetEntities()[n].inUse;
  EXPECT_EQ(after, inUse) << "a refused plane is released";
  EXPECT_TRUE(CallFunction(EXPLOSION_RADIUS, {S("no_such_weapon")}).raised);
  // Helicopters need an owner with a client, and a free vehicle record: all eight are taken.
  for (Vehicle& v : g_vehicles) v.ent = crate;
  const std::vector<Arg> heli = {V(0, 0, 800), V(0, 90, 0), S("heli_attack_mp"), S("q7_heli")};
  std::vector<Arg> byCrate = heli;
  byCrate.insert(byCrate.begin(), E(crate));
  EXPECT_TRUE(CallFunction(SPAWN_HELICOPTER, byCrate).raised);
  std::vector<Arg> byOwner = heli;
  byOwner.insert(byOwner.begin(), E(owner));
  // Running out of records is not a script error: the caller gets undefined. The same arguments
  // with the crate as owner do raise one, just above.
  const Result none = CallFunction(SPAWN_HELICOPTER, byOwner);
  EXPECT_FALSE(none.raised);
  EXPECT_EQ(none.value.type, VAR_UNDEFINED);
  int afterHeli = 0;
  for (int n = 0; n < MAX_GENTITIES; n++) afterHeli += G_GetEntities()[n].inUse;
  EXPECT_EQ(afterHeli, inUse) << "nothing spawned";
  // The table is global and outlives this test, so the records are freed again for whatever runs
  // next.
  for (Vehicle& v : g_vehicles) v.ent = nullptr;
}

// A melee kill by a riot shield shows the shield; one by a rifle's butt shows the blow.
TEST_F(WorldEventsTest, AMeleeObituaryShowsTheShieldButNotTheRifle) {
  // Static, so the builders outlive the test body and a repeated run in the same process does not
  // register them twice.
  static std::vector<WeaponBuilder> builders;
  BeginZone(40, "common_mp", 0x4);
  if (builders.empty()) {
    builders.push_back(bg_test_weapons::RiotShield());
    builders.push_back(bg_test_weapons::AutomaticRifle());
    // Registered only after both are in the vector, because push_back may move the elements and
    // leave pointers into them dangling.
    for (WeaponBuilder& b : builders) b.Register();
  }
  const uint32_t shield = BG_GetOrRegisterWeaponIndex("q7_riotshield_mp", nullptr);
  ASSERT_NE(shield, 0u);
  ASSERT_NE(BG_GetOrRegisterWeaponIndex("q7_ar_mp", nullptr), 0u);
  GameEntity* victim = Connected(5);
  GameEntity* killer = Connected(6);
  const struct {
    const char* weapon;
    // The shield's row expects the index the shield was given; the rifle's row expects 208 instead
    // of the index looked up for the rifle.
    int32_t weaponIndex;
  } rows[] = {{"q7_riotshield_mp", static_cast<int32_t>(shield)}, {"q7_ar_mp", 208}};
  for (const auto& row : rows) {
    const Result r = CallFunction(OBITUARY, {E(victim), E(killer), S(row.weapon), S("MOD_MELEE")});
    ASSERT_FALSE(r.raised) << row.weapon;
    ASSERT_EQ(r.value.type, VAR_POINTER) << row.weapon;
    const uint32_t array = r.value.u.pointerValue;
    // The call returns a script array, and its fields are found by constant string. customIndex is
    // present with the value 0 for both weapons.
    EXPECT_EQ(Scr_GetChildValue(array, Scr_FindVariable(array, scr_const.weaponIndex)).intValue, row.weaponIndex)
        << row.weapon;
    EXPECT_EQ(Scr_GetChildValue(array, Scr_FindVariable(array, scr_const.customIndex)).intValue, 0) << row.weapon;
  }
}

}  // namespace
