// Match-wide state, team state, use triggers, entity marks, mover kinds and script-moved
// corpses, as the game type scripts set and read them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/bot/bot_map.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "database/db_link.h"
#include "database/db_test_support.h"
#include "game/g_corpse.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_scriptmover.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_match.h"
#include "server/sv_configstring.h"
#include "server/sv_game.h"
#include "sound/snd_doppler.h"
#include "sound/snd_types.h"

using namespace gsc_test;

namespace {

// Ids below 0x8000 are called through CallFunction without a self. Those from 0x8000 up go through
// Call, whose second argument is the number of the entity acting as self.
constexpr uint32_t SET_DOPPLER_PRESET = 0x238, IS_AGENT_ENTITY = 0x1ff, SET_MAP_CENTER = 0x141,
                   SET_GAME_END_TIME = 0x142, SET_TEAM_SPECTATE_ALL = 0x179, GET_TEAM_SPECTATE_ALL = 0x17a,
                   SET_TEAM_LEVEL = 0x17b, GET_TEAM_LEVEL = 0x17c, MARK_TEAM = 0x12b, UNMARK_TEAM = 0x12c,
                   IS_TEAM_MARKED = 0x12d, PORTABLE_RADAR_PING = 0x277, GET_PLAYLIST_INDEX = 0x284,
                   GET_PLAYLIST_NAME = 0x2cb, GET_LOCAL_TIME_STRING = 0x2cc, CLAIM_USE_TRIGGER = 0x8014,
                   RELEASE_USE_TRIGGER = 0x8015, RESET_USE_TRIGGER_USER = 0x8016, SET_SCRIPT_MOVER_KIND = 0x834b,
                   ENABLE_MARK_A = 0x800e, DISABLE_MARK_A = 0x8010, ENABLE_MARK_B = 0x800f, DISABLE_MARK_B = 0x8011,
                   SET_CORPSE_SCRIPT_MOTION = 0x8023, GET_CORPSE_ANIM = 0x801b, PLAYER_255 = 0x83b5;
// These serve as client slots and as entity numbers alike, which is why a trigger's allowedUser
// can be compared with them directly.
constexpr int kA = 0;
constexpr int kB = 1;

class MatchBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    a = Connected(kA);
    b = Connected(kB);
  }
  static uint32_t Self(const GameEntity* ent) { return ent->s.number; }
  static std::string Cs(int index) {
    char text[64];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
  // Counts every occurrence, where a plain search would stop at the first, so an entity entered
  // twice shows up as 2.
  static int Listed(const GameEntity* ent) {
    int n = 0;
    for (int i = 0; i < BOT_FLAGGED_ENTITIES; i++) n += SV_BotFlaggedEntities()[i] == ent->s.number;
    return n;
  }
  static GameEntity* UseTrigger() {
    GameEntity* t = G_Spawn();
    t->classname = scr_const.trigger_use;
    // ENTITYNUM_NONE means that nobody holds the trigger. A 0 here would name client 0, which is
    // kA.
    t->use.allowedUser = ENTITYNUM_NONE;
    return t;
  }
  static GameEntity* Mover() {
    GameEntity* m = G_Spawn();
    m->s.eType = ET_SCRIPTMOVER;
    // A moving trajectory type to start from, so that the corpse test can tell whether a refused
    // call changed it.
    m->s.pos.trType = TR_LINEAR;
    return m;
  }
  GameEntity* a = nullptr;
  GameEntity* b = nullptr;
};

TEST_F(MatchBuiltinTest, TheGameEndTimeMovesOnlyPast500Milliseconds) {
  ASSERT_FALSE(CallFunction(SET_GAME_END_TIME, {I(10000)}).raised);
  EXPECT_EQ(Cs(SV_TIME_CONFIGSTRING), "10000");
  // The distance is taken from the stored time and not from the last one asked for. Against 10000,
  // the values 10400 and 9500 are 400 and 500 away and are ignored, and 10600 is 600 away and is
  // stored. The limit of 500 itself does not count as a move.
  CallFunction(SET_GAME_END_TIME, {I(10400)});
  EXPECT_EQ(Cs(SV_TIME_CONFIGSTRING), "10000") << "400 ms away";
  CallFunction(SET_GAME_END_TIME, {I(9500)});
  EXPECT_EQ(Cs(SV_TIME_CONFIGSTRING), "10000") << "500 ms away";
  CallFunction(SET_GAME_END_TIME, {I(10600)});
  EXPECT_EQ(Cs(SV_TIME_CONFIGSTRING), "10600") << "600 ms away";
  EXPECT_TRUE(CallFunction(SET_GAME_END_TIME, {I(1), I(2)}).raised) << "exactly one argument";
  // The float is far enough away to be stored, so only its type can be the reason for the refusal.
  EXPECT_TRUE(CallFunction(SET_GAME_END_TIME, {F(20000.0f)}).raised) << "an integer";
  EXPECT_EQ(Cs(SV_TIME_CONFIGSTRING), "10600");
}

TEST_F(MatchBuiltinTest, TheMapCentreSetsTheWorldBounds) {
  // With the centre at the origin, the bounds are the bare extents, which are one unit longer on
  // the negative side.
  ASSERT_FALSE(CallFunction(SET_MAP_CENTER, {V(0, 0, 0)}).raised);
  float mins[3], maxs[3];
  SV_GetWorldBounds(mins, maxs);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(mins[i], -32668.0f);
    EXPECT_EQ(maxs[i], 32667.0f);
  }
  EXPECT_EQ(Cs(SV_WORLD_ORIGIN_CONFIGSTRING), "0.000000 0.000000 0.000000");
  EXPECT_TRUE(CallFunction(SET_MAP_CENTER, {}).raised);
}

TEST_F(MatchBuiltinTest, TeamStateByCanonicalTeamName) {
  // -3 is accepted and 4 is refused. The refusal comes before the store, so the old level survives
  // it.
  ASSERT_FALSE(CallFunction(SET_TEAM_LEVEL, {S("axis"), I(-3)}).raised);
  EXPECT_EQ(CallFunction(GET_TEAM_LEVEL, {S("axis")}).Int(), -3);
  EXPECT_TRUE(CallFunction(SET_TEAM_LEVEL, {S("axis"), I(4)}).raised);
  EXPECT_EQ(CallFunction(GET_TEAM_LEVEL, {S("axis")}).Int(), -3) << "the refused level is not stored";
  EXPECT_EQ(CallFunction(GET_TEAM_LEVEL, {S("allies")}).Int(), 0) << "each team its own";

  CallFunction(MARK_TEAM, {S("allies")});
  EXPECT_EQ(CallFunction(IS_TEAM_MARKED, {S("allies")}).Int(), 1);
  EXPECT_EQ(CallFunction(IS_TEAM_MARKED, {S("none")}).Int(), 0);
  CallFunction(UNMARK_TEAM, {S("allies")});
  EXPECT_EQ(CallFunction(IS_TEAM_MARKED, {S("allies")}).Int(), 0);

  // Any non-zero value is kept as 1, as the 5 shows. G_TeamSpectatesAll then reads the same state
  // from the game side, where "none" is team 0.
  CallFunction(SET_TEAM_SPECTATE_ALL, {S("none"), I(5)});
  EXPECT_EQ(CallFunction(GET_TEAM_SPECTATE_ALL, {S("none")}).Int(), 1);
  EXPECT_TRUE(G_TeamSpectatesAll(0));
  EXPECT_TRUE(CallFunction(MARK_TEAM, {S("spectator")}).raised) << "only allies, axis and none";
  EXPECT_TRUE(CallFunction(GET_TEAM_LEVEL, {S("free")}).raised);

  // Builtins without arguments that return fixed numbers to the scripts.
  const struct {
    uint32_t id;
    int value;
  } constants[] = {{0x17d, -3}, {0x127, 3}, {0x128, 0}, {0x129, 2}, {0x12a, 3}, {0x282, 0}, {0x2d6, 2}};
  for (const auto& c : constants) EXPECT_EQ(CallFunction(c.id).Int(), c.value) << std::hex << c.id;
}

TEST_F(MatchBuiltinTest, TheDopplerPresetByName) {
  static DopplerPreset preset = {"dp_street", {}};
  XAssetHeader header = &preset;
  DB_AddXAsset(ASSET_TYPE_DOPPLERPRESET, &header);
  // The rows run in order on one shared preset. Each clearing row follows one that sets
  // "dp_street", so a null afterwards means that this very call cleared it. A name without an
  // asset also clears, and raises no error.
  const struct {
    const char* what;
    std::vector<Arg> args;
    const char* expected;  // the preset's name, null for none
  } rows[] = {
      {"a preset by name", {S("dp_street")}, "dp_street"},
      {"\"NONE\" clears", {S("NONE")}, nullptr},
      {"a name again", {S("dp_street")}, "dp_street"},
      {"an empty name clears", {S("")}, nullptr},
      {"a name again", {S("dp_street")}, "dp_street"},
      {"no argument clears", {}, nullptr},
      {"a name again", {S("dp_street")}, "dp_street"},
      {"a name no asset has", {S("dp_missing")}, nullptr},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(CallFunction(SET_DOPPLER_PRESET, row.args).raised) << row.what;
    const DopplerPreset* now = SND_GetDopplerPreset();
    if (row.expected) {
      ASSERT_NE(now, nullptr) << row.what;
      EXPECT_STREQ(now->name, row.expected) << row.what;
    } else {
      EXPECT_EQ(now, nullptr) << row.what;
    }
  }
  EXPECT_TRUE(CallFunction(SET_DOPPLER_PRESET, {S("a"), S("b")}).raised) << "at most one argument";
}

TEST_F(MatchBuiltinTest, UseTriggersHeldByOnePlayer) {
  GameEntity* trigger = UseTrigger();
  EXPECT_FALSE(Call(CLAIM_USE_TRIGGER, Self(a), {E(trigger)}).raised);
  EXPECT_EQ(trigger->use.allowedUser, kA);
  EXPECT_FALSE(Call(CLAIM_USE_TRIGGER, Self(b), {E(trigger)}).raised) << "held by another: no error";
  EXPECT_EQ(trigger->use.allowedUser, kA) << "and no change";
  EXPECT_FALSE(Call(RELEASE_USE_TRIGGER, Self(b), {E(trigger)}).raised);
  EXPECT_EQ(trigger->use.allowedUser, kA) << "only the holder releases";
  EXPECT_FALSE(Call(RELEASE_USE_TRIGGER, Self(a), {E(trigger)}).raised);
  EXPECT_EQ(trigger->use.allowedUser, ENTITYNUM_NONE);
  // Once the holder has let go, the player who was turned away before can claim the trigger.
  Call(CLAIM_USE_TRIGGER, Self(b), {E(trigger)});
  EXPECT_EQ(trigger->use.allowedUser, kB);
  // The reset takes the trigger itself as self and frees it whoever holds it, unlike the release,
  // which only the holder can do.
  EXPECT_FALSE(Call(RESET_USE_TRIGGER_USER, Self(trigger)).raised);
  EXPECT_EQ(trigger->use.allowedUser, ENTITYNUM_NONE);

  GameEntity* plain = G_Spawn();
  EXPECT_TRUE(Call(CLAIM_USE_TRIGGER, Self(a), {E(plain)}).raised) << "not a use trigger";
  EXPECT_TRUE(Call(RESET_USE_TRIGGER_USER, Self(plain)).raised);
  EXPECT_TRUE(Call(CLAIM_USE_TRIGGER, Self(plain), {E(trigger)}).raised) << "a self without client or agent";
}

TEST_F(MatchBuiltinTest, MarkedEntitiesAreListedOnceForTheBots) {
  EXPECT_FALSE(Call(ENABLE_MARK_A, Self(a)).raised);
  EXPECT_FALSE(Call(ENABLE_MARK_A, Self(a)).raised);
  EXPECT_EQ(Listed(a), 1) << "twice lists once";
  // For a player the mark is a bit in the player state's eFlags. For a mover it is in the entity
  // state, as checked further down.
  EXPECT_NE(a->client->ps.eFlags & static_cast<int32_t>(G_ENTITY_MARK_A), 0);
  Call(ENABLE_MARK_B, Self(a));
  // An entity stays listed as long as either mark is set, so the entry goes only when the second
  // one is cleared.
  Call(DISABLE_MARK_A, Self(a));
  EXPECT_EQ(Listed(a), 1) << "still listed while mark B is set";
  EXPECT_EQ(a->client->ps.eFlags & static_cast<int32_t>(G_ENTITY_MARK_A), 0);
  Call(DISABLE_MARK_B, Self(a));
  EXPECT_EQ(Listed(a), 0);

  GameEntity* mover = Mover();
  EXPECT_TRUE(Call(ENABLE_MARK_A, Self(mover)).raised) << "a mover needs its player";
  EXPECT_FALSE(Call(ENABLE_MARK_A, Self(mover), {E(b)}).raised);
  // The mover keeps the player it was marked for in otherEntityNum.
  EXPECT_EQ(mover->s.otherEntityNum, kB);
  EXPECT_NE(mover->s.eFlags & static_cast<int32_t>(G_ENTITY_MARK_A), 0);
  EXPECT_EQ(Listed(mover), 1);
  EXPECT_TRUE(Call(ENABLE_MARK_A, Self(G_Spawn())).raised) << "neither player, agent nor mover";

  // 64 entries: the mover holds one; the rest fill with movers, then the list is full.
  std::vector<GameEntity*> more;
  // Counting from 1 allows for the entry the first mover holds, so 63 more movers fill the list
  // exactly.
  for (int i = 1; i < BOT_FLAGGED_ENTITIES; i++) {
    more.push_back(Mover());
    ASSERT_FALSE(Call(ENABLE_MARK_B, Self(more.back()), {E(b)}).raised) << i;
  }
  EXPECT_TRUE(Call(ENABLE_MARK_A, Self(a)).raised) << "a full list";
  // The mover is released with its mark still set, so its entry is not cleared by a disable call.
  // The next enable has to notice that the entity is no longer in use and take the entry over.
  G_ReleaseEntity(more.back());
  EXPECT_FALSE(Call(ENABLE_MARK_A, Self(a)).raised) << "the entry of an entity no longer in use is taken";
  EXPECT_EQ(Listed(a), 1);
}

TEST_F(MatchBuiltinTest, MoverKindsByName) {
  GameEntity* mover = Mover();
  // The rows share one mover, so a refused name must leave the 4 set by "fast explosive". Names
  // match in any case but only as a whole: "rockets" is refused although "rocket" exists.
  const struct {
    const char* name;
    bool refused;
    uint32_t kind;
  } rows[] = {{"helicopter", false, 1}, {"Rocket", false, 6}, {"THIRD_PERSON", false, 11},
              {"fast explosive", false, 4}, {"rockets", true, 4}, {"", true, 4}};
  for (const auto& row : rows) {
    EXPECT_EQ(Call(SET_SCRIPT_MOVER_KIND, Self(mover), {S(row.name)}).raised, row.refused) << row.name;
    EXPECT_EQ(mover->s.typeData[MOVER_TD_KIND], row.kind) << row.name;
  }
  EXPECT_TRUE(Call(SET_SCRIPT_MOVER_KIND, Self(G_Spawn()), {S("rocket")}).raised) << "not a script mover";
  // The name is valid and the entity is a script mover, so the animation lock alone causes this
  // refusal.
  mover->flags |= G_SCRIPT_MODEL_ANIM_LOCKED;
  EXPECT_TRUE(Call(SET_SCRIPT_MOVER_KIND, Self(mover), {S("rocket")}).raised);
}

TEST_F(MatchBuiltinTest, ScriptMotionOfCorpses) {
  // Slot 0 holds a body that may fall: a self that is no corpse must not reach it.
  GameEntity* body = G_Spawn();
  body->s.eType = ET_CORPSE;
  // A corpse is found through its slot, which points back by entity number. Setting the entity
  // type alone would leave the body without a slot.
  G_GetPlayerCorpseInfo(G_AllocPlayerCorpseSlot())->entnum = body->s.number;
  GameEntity* mover = Mover();
  EXPECT_TRUE(Call(SET_CORPSE_SCRIPT_MOTION, Self(mover)).raised);
  EXPECT_EQ(mover->s.pos.trType, TR_LINEAR) << "a non-corpse keeps its trajectory";
  Call(SET_CORPSE_SCRIPT_MOTION, Self(mover), {}, false);
  EXPECT_EQ(mover->s.pos.trType, TR_LINEAR) << "also when the refusal returns";

  // Each ordinary trajectory type has a counterpart for script motion, and position and angles
  // switch together. The slot's noFall is not yet set here, so a body at rest becomes
  // TR_LINEAR_12.
  const struct {
    TrajectoryType from;
    TrajectoryType to;
  } rows[] = {{TR_INTERPOLATE, TR_STATIONARY_14}, {TR_GRAVITY, TR_GRAVITY_13}, {TR_STATIONARY, TR_LINEAR_12}};
  for (const auto& row : rows) {
    body->s.pos.trType = row.from;
    body->s.apos.trType = row.from;
    EXPECT_FALSE(Call(SET_CORPSE_SCRIPT_MOTION, Self(body)).raised);
    EXPECT_EQ(body->s.pos.trType, row.to);
    EXPECT_EQ(body->s.apos.trType, row.to);
  }

  CorpseInfo* slot = G_GetPlayerCorpseInfo(G_GetPlayerCorpseSlot(body));
  // With noFall set, the same resting body takes another path: it starts an ordinary fall. The
  // trajectory begins at the current origin and level time with no speed, and the slot is marked
  // as falling.
  slot->noFall = 1;
  body->currentOrigin[2] = 64;
  body->s.pos.trType = TR_STATIONARY;
  G_GetLevel()->time = 7000;
  EXPECT_FALSE(Call(SET_CORPSE_SCRIPT_MOTION, Self(body)).raised);
  EXPECT_EQ(slot->falling, 1);
  EXPECT_EQ(body->s.pos.trType, TR_GRAVITY) << "a body that would not fall falls from rest";
  EXPECT_EQ(body->s.pos.trTime, 7000);
  EXPECT_EQ(body->s.pos.trBase[2], 64.0f);
  EXPECT_EQ(body->s.pos.trDelta[2], 0.0f);

  EXPECT_TRUE(Call(GET_CORPSE_ANIM, Self(mover)).raised) << "no corpse";
}

TEST_F(MatchBuiltinTest, SmallMatchQueries) {
  AgentRecord record;
  GameEntity* agent = Agent(MAX_GAME_CLIENTS, &record);
  EXPECT_EQ(CallFunction(IS_AGENT_ENTITY, {E(agent)}).Int(), 1);
  EXPECT_EQ(CallFunction(IS_AGENT_ENTITY, {E(a)}).Int(), 0);
  // The number equals the agent's entity number, yet a plain integer is not looked up as an entity
  // and gives 0, not an error.
  EXPECT_EQ(CallFunction(IS_AGENT_ENTITY, {I(MAX_GAME_CLIENTS)}).Int(), 0) << "a number is no entity";
  // The record is a local variable, so the entity is detached from it before the test ends.
  Unagent(agent);

  EXPECT_EQ(CallFunction(GET_PLAYLIST_INDEX).Int(), 0) << "not a public online match";
  EXPECT_EQ(CallFunction(GET_PLAYLIST_NAME).Text(), "");
  const std::string now = CallFunction(GET_LOCAL_TIME_STRING).Text();
  // The clock differs on each run, so only the layout is checked. It is that of ctime, as in "Thu
  // Jan  1 00:00:00 1970" plus a newline: 25 characters, a space at index 3 and a colon at 13. The
  // size is asserted first because the indexing below relies on it.
  ASSERT_EQ(now.size(), 25u) << now;
  EXPECT_EQ(now[3], ' ');
  EXPECT_EQ(now[13], ':');
  EXPECT_EQ(now.back(), '\n');

  a->s.eType = ET_PLAYER;  // as a spawned player's
  EXPECT_EQ(Call(PLAYER_255, Self(a)).Int(), 255);
  EXPECT_TRUE(Call(PLAYER_255, Self(G_Spawn())).raised);
}

TEST_F(MatchBuiltinTest, ARadarPingReachesOnlyItsPlayer) {
  const float centre[3] = {};
  SV_SetMapCenter(centre);  // event entities are kept inside the world's bounds
  ASSERT_FALSE(CallFunction(PORTABLE_RADAR_PING, {V(10, 20, 0), E(b)}).raised);
  GameEntity* ping = nullptr;
  // The ping has no handle to return to the script, so it is searched for. An event entity carries
  // its event number in its type, added to ET_EVENTS.
  for (int n = FIRST_REUSED_ENTITY; n < MAX_GENTITIES; n++) {
    GameEntity* e = &G_GetEntities()[n];
    if (e->inUse && e->s.eType == uint32_t{ET_EVENTS} + uint32_t{EV_PORTABLE_RADAR_PING}) ping = e;
  }
  ASSERT_NE(ping, nullptr);
  // A set bit hides the entity from that client. For player 1 the mask is ~(1 << 1), or
  // 0xfffffffd, which leaves only that player's bit clear.
  EXPECT_EQ(ping->s.clientMask, ~(1u << kB));
  EXPECT_EQ(ping->s.pos.trBase[1], 20.0f);
  EXPECT_TRUE(CallFunction(PORTABLE_RADAR_PING, {V(0, 0, 0), E(G_Spawn())}).raised)
      << "neither a client nor a bot or agent";
}

}  // namespace
