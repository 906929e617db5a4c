// Match data and client match data: definitions chosen by name, path reads and writes, the
// match id, the life, death and position records.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/platform/com_error.h"
#include "core/text/ddl_test_support.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_match_data.h"
#include "core/config/dvar.h"
#include "online/party/party_lobby.h"
#include "online/platform/live_error.h"
#include "online/platform/online_net.h"
#include "playerdata/match_rules.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "support/party_lobby_records.h"

using namespace gsc_test;

namespace {

// Ids by which the tests pick a builtin. Those below 0x8000 go through CallFunction, which takes
// no self, so LOG_POSITION, STANCE and PLAYER_INFO get their entity as the first argument.
// LOG_LIFE and LOG_DEATH go through Call with an entity number as self.
constexpr uint32_t SET = 0x12f, GET = 0x130, RESET = 0x132, SET_DEF = 0x133, INIT_ID = 0x135, SET_CLIENT = 0x136,
                   GET_CLIENT = 0x137, SET_CLIENT_DEF = 0x138, LOG_POSITION = 0x2bb, STANCE = 0x2c6, LOG_LIFE = 0x8429,
                   LOG_DEATH = 0x842a, SEND_CLIENT = 0x139, GET_RULES = 0x13d, USING_RULES = 0x13e,
                   PLAYER_INFO = 0x134;
// Valid indices are 0 to 289. The array is kept longer than the 285 lives LOG_LIFE will count, so
// the limit test can still read index 285 and see that nothing was written there.
constexpr int kLives = 290;
constexpr int kPlayers = 18;

// A match record of the members the builtins fill, and a small client record.
struct MatchDataDefs {
  // The two records have separate definitions, and each must be chosen by its own builtin before
  // its paths resolve.
  DDLDefBuilder match{"mp/matchdata.ddl", 1};
  DDLDefBuilder client{"mp/clientmatchdata.ddl", 1};
  DDLDef* matchDef;
  DDLDef* clientDef;
  MatchDataDefs() {
    // The position in the list is the stored value: a life logged with team number 2 reads back as
    // "allies". Reordering the names changes what the tests read.
    const int team = match.AddEnum("team", {"none", "axis", "allies", "spectator"});
    // "none" has to be present because LOG_DEATH falls back to it for a weapon name the enum
    // lacks. "destructible" is the entry that "destructible_toy" is filed under.
    const int weapon = match.AddEnum("weapon", {"none", "destructible", "rifle"});
    const int mod = match.AddEnum("mod", {"MOD_UNKNOWN", "MOD_RIFLE_BULLET", "MOD_MELEE"});
    const int modifiers = match.AddStruct("modifiers");
    match.Add(modifiers, {.name = "killstreak", .type = DDL_BYTE_TYPE, .bits = 1});
    const int life = match.AddStruct("life");
    match.Add(life, {.name = "player", .type = DDL_BYTE_TYPE, .bits = 8});
    // Shorts read back unsigned through GET, so a coordinate of -1 is seen as 65535.
    match.Add(life, {.name = "spawnPos", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 3});
    match.Add(life, {.name = "spawnTimeDeciSecondsFromMatchStart", .type = DDL_SHORT_TYPE, .bits = 16});
    match.Add(life, {.name = "durationDeciSeconds", .type = DDL_SHORT_TYPE, .bits = 16});
    match.Add(life, {.name = "wasTacticalInsertion", .type = DDL_BYTE_TYPE, .bits = 1});
    match.Add(life, {.name = "team", .type = DDL_ENUM_TYPE, .bits = 8, .externalIndex = team});
    match.Add(life, {.name = "killer", .type = DDL_BYTE_TYPE, .bits = 8});
    match.Add(life, {.name = "killerPos", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 3});
    match.Add(life, {.name = "victimPos", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 3});
    match.Add(life, {.name = "meansOfDeath", .type = DDL_ENUM_TYPE, .bits = 8, .externalIndex = mod});
    match.Add(life, {.name = "killersWeapon", .type = DDL_ENUM_TYPE, .bits = 8, .externalIndex = weapon});
    // A struct or enum member names its type by the index that AddStruct or AddEnum returned, so
    // the type has to be added before the member that uses it.
    match.Add(life, {.name = "modifiers", .type = DDL_STRUCT_TYPE, .externalIndex = modifiers});
    const int ip = match.AddStruct("playerIP");
    for (const char* octet : {"a", "b", "c", "d"}) match.Add(ip, {.name = octet, .type = DDL_BYTE_TYPE, .bits = 8});
    const int player = match.AddStruct("player");
    match.Add(player, {.name = "playerIP", .type = DDL_STRUCT_TYPE, .externalIndex = ip});
    match.Add(player, {.name = "skillRating", .type = DDL_SHORT_TYPE, .bits = 16});
    for (const char* name : {"skillRatingType", "skillBucket", "assignedBucket", "lobbyBucket", "partyBucket",
                             "forcePartySkillIgnore", "teamBalanced"}) {
      match.Add(player, {.name = name, .type = DDL_BYTE_TYPE, .bits = 8});
    }
    match.Add(player, {.name = "lobbyHost", .type = DDL_BYTE_TYPE, .bits = 1});
    // Struct 0 is the root, where each script path starts. Members added to it are the first
    // strings of the paths below, such as "lives" or "matchID".
    match.Add(0, {.name = "matchID", .type = DDL_UINT_TYPE, .bits = 32});
    match.Add(0, {.name = "players", .type = DDL_STRUCT_TYPE, .arraySize = kPlayers, .externalIndex = player});
    match.Add(0, {.name = "lifeCount", .type = DDL_SHORT_TYPE, .bits = 16});
    match.Add(0, {.name = "lives", .type = DDL_STRUCT_TYPE, .arraySize = kLives, .externalIndex = life});
    // 28800 bytes are 300 time slots of 12 clients with 8 bytes each. Two consecutive time indices
    // share a slot, so indices 0 to 599 fit.
    match.Add(0, {.name = "playerPositions", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 28800});
    matchDef = match.Build();
    client.Add(0, {.name = "score", .type = DDL_INT_TYPE, .bits = 32, .arraySize = 4});
    clientDef = client.Build();
  }
};

class MatchDataTest : public BuiltinLevelTest {
 protected:
  // Both definitions are registered under their file names before the level starts, but neither is
  // chosen. A test that needs one calls UseMatchData or SET_CLIENT_DEF itself, which lets others
  // check the state before that.
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    DDL_TestReset(false);
    DDL_TestRegister("mp/matchdata.ddl", {defs.matchDef});
    DDL_TestRegister("mp/clientmatchdata.ddl", {defs.clientDef});
    Start();
    self = Connected(0);
  }
  // A failed ASSERT returns only from this helper, not from the test that called it, so the test's
  // later checks still run and fail in turn.
  void UseMatchData() { ASSERT_FALSE(CallFunction(SET_DEF, {S("mp/matchdata.ddl")}).raised); }
  Result GetMatch(const std::vector<Arg>& path) { return CallFunction(GET, path); }
  MatchDataDefs defs;
  GameEntity* self = nullptr;
};

TEST_F(MatchDataTest, DefinitionIsSetOnceUntilReset) {
  EXPECT_TRUE(GetMatch({S("lifeCount")}).raised) << "no definition yet";
  // Writing, making the id and logging a life depend on the definition as reading does, and each
  // refuses with a script error until one is chosen.
  EXPECT_TRUE(CallFunction(SET, {S("lifeCount"), I(1)}).raised);
  EXPECT_TRUE(CallFunction(INIT_ID).raised);
  EXPECT_TRUE(Call(LOG_LIFE, self->s.number, {I(0), V(0, 0, 0), I(0), I(0)}).raised);
  EXPECT_TRUE(CallFunction(SET_DEF).raised) << "no argument";
  UseMatchData();
  // Choosing the current definition again is accepted and names are compared without regard to
  // case. Another name is refused even though it is registered, because a name is already held.
  EXPECT_FALSE(CallFunction(SET_DEF, {S("MP/MatchData.DDL")}).raised) << "the same name in another case";
  EXPECT_TRUE(CallFunction(SET_DEF, {S("mp/clientmatchdata.ddl")}).raised) << "another name";
  ASSERT_FALSE(CallFunction(SET, {S("lifeCount"), I(7)}).raised);
  EXPECT_EQ(GetMatch({S("lifeCount")}).Int(), 7);
  // Reset clears the buffer and the name: another definition may follow.
  ASSERT_FALSE(CallFunction(RESET).raised);
  EXPECT_TRUE(GetMatch({S("lifeCount")}).raised);
  // No such definition is registered, and a name that reached the lookup would end in the drop
  // error of the next test. The raised script error shows that the length is checked first.
  const std::string longName(64, 'a');
  EXPECT_TRUE(CallFunction(SET_DEF, {S(longName.c_str())}).raised) << "64 characters";
  // This succeeds only if the refused long name was not kept as the current one.
  UseMatchData();
  EXPECT_EQ(GetMatch({S("lifeCount")}).Int(), 0) << "the reset zeroed the old value";
}

TEST_F(MatchDataTest, MissingDefinitionFileIsADropError) {
  // A definition that cannot be found ends in a ComErrorJump exception and not in a script error
  // on the result, so the check is EXPECT_THROW and not the raised flag.
  ComErrorJumpPoint jumpPoint;
  EXPECT_THROW(CallFunction(SET_DEF, {S("mp/nosuch.ddl")}), ComErrorJump);
}

TEST_F(MatchDataTest, PathWritesStayInsideTheirRecord) {
  UseMatchData();
  EXPECT_TRUE(CallFunction(GET_CLIENT, {S("score"), I(0)}).raised) << "the client record has no definition yet";
  ASSERT_FALSE(CallFunction(SET_CLIENT_DEF, {S("mp/clientmatchdata.ddl")}).raised);
  // SET and SET_CLIENT take the path first and the new value as the last argument. Reading the
  // neighbouring element 2 afterwards shows that the write touched element 3 alone.
  ASSERT_FALSE(CallFunction(SET_CLIENT, {S("score"), I(3), I(-42)}).raised);
  EXPECT_EQ(CallFunction(GET_CLIENT, {S("score"), I(3)}).Int(), -42);
  EXPECT_EQ(CallFunction(GET_CLIENT, {S("score"), I(2)}).Int(), 0);
  // In order: an index equal to the array size, a negative index, the first byte past the
  // positions, a name the team enum lacks, and a member the root lacks. Each must raise an error
  // and not write outside its record.
  const std::vector<std::vector<Arg>> refused = {
      {S("lives"), I(kLives), S("player"), I(1)},
      {S("lives"), I(-1), S("player"), I(1)},
      {S("playerPositions"), I(28800), I(1)},
      {S("lives"), I(0), S("team"), S("marines")},
      {S("nosuch"), I(1)},
  };
  for (const auto& args : refused) EXPECT_TRUE(CallFunction(SET, args).raised) << args.size();
  EXPECT_TRUE(CallFunction(SET_CLIENT, {S("score"), I(4), I(1)}).raised);
  // The last valid element, 289, pairs with the refused 290 above. Enum members are written by
  // name and read back as text.
  ASSERT_FALSE(CallFunction(SET, {S("lives"), I(kLives - 1), S("team"), S("allies")}).raised);
  EXPECT_EQ(GetMatch({S("lives"), I(kLives - 1), S("team")}).Text(), "allies");
}

TEST_F(MatchDataTest, MatchIdIsTheChecksumOfTheHexTextAndItsZero) {
  // The text is sixteen lower-case hex digits with leading zeros kept, as the row for 0 shows.
  const struct {
    uint64_t value;
    const char* text;
  } rows[] = {{0x0123456789abcdefull, "0123456789abcdef"}, {0, "0000000000000000"}, {~0ull, "ffffffffffffffff"}};
  for (const auto& row : rows) {
    // The length 17 takes in the sixteen digits and the terminating zero, and a checksum over 16
    // bytes would differ. The inner crc32 call with a null buffer returns zlib's starting value.
    const uint32_t expected =
        static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(row.text), 17));
    EXPECT_EQ(GScr_MatchIdFromValue(row.value), expected) << row.text;
  }
  UseMatchData();
  ASSERT_FALSE(CallFunction(INIT_ID).raised);
  char text[32];
  // INIT_ID stores the id in the record and publishes it as decimal text in a configstring, and
  // the two have to agree.
  SV_GetConfigstring(1191, text, sizeof(text));
  EXPECT_EQ(std::string(text), std::to_string(GetMatch({S("matchID")}).Int()));
  // An untouched record and an untouched string could agree on 0 as well, so this shows that an id
  // was really made.
  EXPECT_NE(std::string(text), "0");
}

TEST_F(MatchDataTest, PositionSamplesLandInTheirSlotOrAreDropped) {
  // With client 0 from SetUp this gives the twelve clients that the position slots have room for.
  for (int n = 1; n < 12; n++) Connected(n);
  // The two ratios differ from the raw health: 50 of 100 is a half, while 120 of 120 is full. A
  // builtin that ignored maxhealth would fail the last row below.
  self->health = 50;
  self->client->maxhealth = 100;
  G_GetEntities()[11].health = 120;
  G_GetEntities()[11].client->maxhealth = 120;
  // Time index 600 is past the end for every client, and so is a negative one: nothing is
  // bound or written.
  const uint8_t* buffer = GScr_GetMatchDataBuffer();
  // The raw buffer is compared whole, since no definition is chosen yet and GET could not read it.
  const std::vector<uint8_t> zero(MATCH_DATA_SIZE, 0);
  for (int client : {0, 5, 11}) {
    // Halved, 600 and 601 both give slot 300, one past the last, and -2 gives slot -1. The call
    // raises no error in these cases and drops the sample.
    for (int timeIndex : {600, 601, -2}) {
      ASSERT_FALSE(CallFunction(LOG_POSITION, {E(&G_GetEntities()[client]), I(0x1a5), I(timeIndex), I(5)}).raised);
    }
  }
  EXPECT_EQ(std::memcmp(zero.data(), buffer, MATCH_DATA_SIZE), 0);
  UseMatchData();
  // The first byte of a sample is timeIndex / 2 * 96 + client * 8. Client 0 at index 2 or 3 gives
  // 1 * 96 + 0 = 96, and client 11 at index 598 gives 299 * 96 + 88 = 28792. The health byte keeps
  // sevenths of full health in its top three bits and the extra value in the low five: 50 * 7 /
  // 100 is cut to 3, and 3 * 32 | 5 is 101.
  const struct {
    int client, timeIndex, first;
    int healthByte;
  } rows[] = {
      {0, 2, 96, 3 * 32 | 5},      // health 50 of 100: 3 sevenths
      {0, 3, 96, 3 * 32 | 5},      // the same slot as index 2
      {11, 598, 28792, 7 * 32 | 5},  // the last slot
  };
  for (const auto& row : rows) {
    // The first two rows share a slot, so the flag byte is cleared before each call. Otherwise the
    // second row could pass on what the first one wrote.
    ASSERT_FALSE(CallFunction(SET, {S("playerPositions"), I(row.first + 6), I(0)}).raised);
    ASSERT_FALSE(
        CallFunction(LOG_POSITION, {E(&G_GetEntities()[row.client]), I(0x1a5), I(row.timeIndex), I(5)}).raised);
    // The flags 0x1a5 are split: bit 8 lands in byte 5 and the low eight bits, 0xa5, in byte 6.
    // The stance code is 0 here, so byte 5 holds nothing else.
    EXPECT_EQ(GetMatch({S("playerPositions"), I(row.first + 5)}).Int(), 1) << "standing still, bit 8 set";
    EXPECT_EQ(GetMatch({S("playerPositions"), I(row.first + 6)}).Int(), 0xa5) << row.timeIndex;
    EXPECT_EQ(GetMatch({S("playerPositions"), I(row.first + 7)}).Int(), row.healthByte) << row.timeIndex;
    // Two bytes back is the flag byte of the preceding sample, which would hold 0xa5 had the write
    // landed one slot too early. For row 96 that is byte 94, client 11 in time slot 0.
    EXPECT_EQ(GetMatch({S("playerPositions"), I(row.first - 2)}).Int(), 0) << "the slot before";
  }
  // Flags of 0x10000 or more count as -1: every bit of the flag byte, and the stance code.
  ASSERT_FALSE(CallFunction(LOG_POSITION, {E(self), I(0x10000), I(0), I(300)}).raised);
  EXPECT_EQ(GetMatch({S("playerPositions"), I(6)}).Int(), 0xff);
  // Health is still 50 of 100, which alone would give at most 3 * 32 | 31 = 127. Reading 255 shows
  // that the -1 covers the health bits as well as the extra bits.
  EXPECT_EQ(GetMatch({S("playerPositions"), I(7)}).Int(), 0xff) << "extra 300 counts as -1";
  EXPECT_TRUE(CallFunction(LOG_POSITION, {E(self), I(0), I(0)}).raised) << "three arguments";
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  EXPECT_TRUE(CallFunction(LOG_POSITION, {E(world), I(0), I(0), I(0)}).raised) << "no client";
}

TEST_F(MatchDataTest, StanceCodeFromTheMovementFlags) {
  // The code is the sum of two independent parts. Flags 0x1 and 0x2 give 64 or 32, with 0x1
  // winning when both are set. The other flags give a small number, where 0x4 takes precedence
  // over 0x8 and 0x4000 over 0x2000. So 0x2 | 0x8 gives 32 + 5 = 37.
  const struct {
    uint32_t flags;
    int code;
  } rows[] = {{0, 0},          {0x1, 64},          {0x2, 32}, {0x3, 64},  {0x4 | 0x8, 4}, {0x8, 5},
              {0x40, 1},       {0x4000 | 0x2000, 2}, {0x2000, 3}, {0x2 | 0x8, 37}};
  for (const auto& row : rows) {
    self->client->ps.moveFlags = row.flags;
    EXPECT_EQ(CallFunction(STANCE, {E(self)}).Int(), row.code) << row.flags;
  }
  EXPECT_TRUE(CallFunction(STANCE).raised);
}

TEST_F(MatchDataTest, LivesAreCountedUpToTheLimit) {
  UseMatchData();
  // The life's team comes from this member of the client, and 2 is the third entry of the team
  // enum, "allies".
  self->client->cs.csMember06 = 2;
  G_GetLevel()->time = 70000;
  const uint32_t me = self->s.number;
  // The arguments are the player index, the spawn position, the spawn time and the tactical
  // insertion flag. The result is the index of the new life, and lifeCount grows by one with each
  // call.
  EXPECT_EQ(Call(LOG_LIFE, me, {I(4), V(1.5f, -1.5f, 2.49f), I(100), I(1)}).Int(), 0);
  EXPECT_EQ(Call(LOG_LIFE, me, {I(5), V(0, 0, 0), I(0), I(0)}).Int(), 1);
  EXPECT_EQ(Call(LOG_LIFE, me, {I(6), V(0, 0, 0), I(0), I(0)}).Int(), 2);
  EXPECT_EQ(GetMatch({S("lifeCount")}).Int(), 3);
  // Positions round to the nearest whole number with halves going up: 1.5 becomes 2, -1.5 becomes
  // -1 and reads as 65535, and 2.49 becomes 2. For the duration, 70000 & 0xffff is 4464, less the
  // spawn time of 100 is 4364.
  const struct {
    const char* member;
    int index;  // -1: not an array
    int value;
  } life0[] = {{"player", -1, 4},   {"spawnPos", 0, 2}, {"spawnPos", 1, 65535}, {"spawnPos", 2, 2},
               {"spawnTimeDeciSecondsFromMatchStart", -1, 100}, {"durationDeciSeconds", -1, (70000 & 0xffff) - 100},
               {"wasTacticalInsertion", -1, 1}};
  for (const auto& row : life0) {
    std::vector<Arg> path = {S("lives"), I(0), S(row.member)};
    // Only array members take a further index, so the path is one element longer for spawnPos.
    if (row.index >= 0) path.push_back(I(row.index));
    EXPECT_EQ(GetMatch(path).Int(), row.value) << row.member;
  }
  EXPECT_EQ(GetMatch({S("lives"), I(0), S("team")}).Text(), "allies");
  EXPECT_EQ(GetMatch({S("lives"), I(1), S("player")}).Int(), 5);
  // Setting the count directly stands in for logging 281 more lives. The next life takes index 284
  // and brings the count to its limit of 285.
  ASSERT_FALSE(CallFunction(SET, {S("lifeCount"), I(284)}).raised);
  EXPECT_EQ(Call(LOG_LIFE, me, {I(9), V(0, 0, 0), I(0), I(0)}).Int(), 284);
  EXPECT_EQ(Call(LOG_LIFE, me, {I(10), V(0, 0, 0), I(0), I(0)}).Int(), 285);
  // At the limit the call raises no error. It returns the count, 285, again and writes neither a
  // life nor a larger count, so a caller cannot take the result as proof that a life was stored.
  EXPECT_EQ(Call(LOG_LIFE, me, {I(11), V(0, 0, 0), I(0), I(0)}).Int(), 285);
  EXPECT_EQ(GetMatch({S("lifeCount")}).Int(), 285);
  EXPECT_EQ(GetMatch({S("lives"), I(284), S("player")}).Int(), 9);
  EXPECT_EQ(GetMatch({S("lives"), I(285), S("player")}).Int(), 0) << "the 286th life is not written";
  EXPECT_TRUE(Call(LOG_LIFE, me, {I(0), V(0, 0, 0), I(0)}).raised) << "three arguments";
}

TEST_F(MatchDataTest, DeathRecordsKillerAndWeapon) {
  UseMatchData();
  const uint32_t me = self->s.number;
  // Both killerPos and victimPos are expected to show this origin, because with an undefined
  // killer the killer's position is taken from self.
  self->currentOrigin[0] = 10.4f;
  self->currentOrigin[1] = -20.6f;
  self->currentOrigin[2] = 30;
  // The first argument picks the life to fill in, the second is the player index and the third the
  // killer, left undefined here.
  ASSERT_FALSE(Call(LOG_DEATH, me, {I(3), I(4), U(), I(9), S("destructible_toy"), S("MOD_MELEE"), I(1), I(0)}).raised);
  EXPECT_EQ(GetMatch({S("lives"), I(3), S("killersWeapon")}).Text(), "destructible");
  EXPECT_EQ(GetMatch({S("lives"), I(3), S("meansOfDeath")}).Text(), "MOD_MELEE");
  // 255 in the eight-bit member stands for no killer, so it cannot double as a player index.
  EXPECT_EQ(GetMatch({S("lives"), I(3), S("killer")}).Int(), 255) << "no killer";
  EXPECT_EQ(GetMatch({S("lives"), I(3), S("player")}).Int(), 4);
  EXPECT_EQ(GetMatch({S("lives"), I(3), S("killerPos"), I(0)}).Int(), 10);
  // -20.6 rounds to -21, not to -20 as cutting off the fraction would give, and the unsigned read
  // turns that into 65515.
  EXPECT_EQ(GetMatch({S("lives"), I(3), S("killerPos"), I(1)}).Int(), static_cast<uint16_t>(-21));
  EXPECT_EQ(GetMatch({S("lives"), I(3), S("victimPos"), I(2)}).Int(), 30);
  EXPECT_EQ(GetMatch({S("lives"), I(3), S("modifiers"), S("killstreak")}).Int(), 1);
  // An unknown weapon name is recorded as "none" without an error, whereas a life index of 290,
  // past the array, raises one.
  ASSERT_FALSE(Call(LOG_DEATH, me, {I(4), I(4), U(), I(9), S("nosuchgun_mp"), S("MOD_UNKNOWN"), I(0), I(0)}).raised);
  EXPECT_EQ(GetMatch({S("lives"), I(4), S("killersWeapon")}).Text(), "none");
  EXPECT_TRUE(Call(LOG_DEATH, me, {I(kLives), I(4), U(), I(9), S("none"), S("MOD_UNKNOWN"), I(0), I(0)}).raised);
}

// A player's entry takes the matchmaking placement of its server slot; without a lobby member
// record its address stays as it was.
TEST_F(MatchDataTest, PlayerInfoTakesTheSlotsMatchmakingPlacement) {
  Connected(3);
  GameEntity* other = &G_GetEntities()[3];
  EXPECT_TRUE(CallFunction(PLAYER_INFO, {E(other), I(1)}).raised) << "no definition yet";
  UseMatchData();
  // The first six values all differ, so a builtin that swapped two of them would fail. The last
  // three are flags.
  g_svs.clients[3].matchmaking = {-1234, 2, 3, 4, 5, 6, 1, 1, 1};
  // A recognisable octet is planted first, because a zero could not tell an address left alone
  // from one overwritten with zeros.
  ASSERT_FALSE(CallFunction(SET, {S("players"), I(7), S("playerIP"), S("b"), I(99)}).raised);
  ASSERT_FALSE(CallFunction(PLAYER_INFO, {E(other), I(7)}).raised);
  const struct {
    const char* member;
    int value;
  } rows[] = {{"skillRating", -1234}, {"skillRatingType", 2}, {"skillBucket", 3},         {"assignedBucket", 4},
              {"lobbyBucket", 5},     {"partyBucket", 6},     {"forcePartySkillIgnore", 1}, {"teamBalanced", 1},
              {"lobbyHost", 1}};
  for (const auto& row : rows) {
    const int got = GetMatch({S("players"), I(7), S(row.member)}).Int();
    // GET returns the 16-bit rating unsigned, so -1234 arrives as 64302, and the cast restores the
    // sign. The other values are small enough to pass through it unchanged.
    EXPECT_EQ(static_cast<int16_t>(got), row.value) << row.member;
  }
  EXPECT_EQ(GetMatch({S("players"), I(7), S("playerIP"), S("b")}).Int(), 99) << "no lobby member: kept";
  EXPECT_EQ(GetMatch({S("players"), I(6), S("skillBucket")}).Int(), 0) << "the entry before";
  EXPECT_EQ(GetMatch({S("players"), I(8), S("skillRating")}).Int(), 0) << "the entry after";
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  // In order: too few arguments, too many, an entity without a client, the index one past the last
  // player, and a negative index.
  const std::vector<std::vector<Arg>> refused = {
      {E(other)}, {E(other), I(1), I(2)}, {E(world), I(1)}, {E(other), I(kPlayers)}, {E(other), I(-1)}};
  for (const auto& args : refused) EXPECT_TRUE(CallFunction(PLAYER_INFO, args).raised) << args.size();
}

TEST_F(MatchDataTest, MatchRulesAreReadOnlyWhileInUse) {
  DDLDefBuilder recipes{"mp/recipes.ddl", 1};
  recipes.Add(0, {.name = "timeLimit", .type = DDL_SHORT_TYPE, .bits = 16});
  DDLDef* def = recipes.Build();
  DDL_TestRegister("mp/recipes.ddl", {def});
  MatchRulesData* rules = MatchRules_GetActiveData();
  // With the flag off, the read is refused even though the recipe definition is registered and
  // holds the member.
  rules->usingMatchRules = 0;
  EXPECT_EQ(CallFunction(USING_RULES).Int(), 0);
  EXPECT_TRUE(CallFunction(GET_RULES, {S("timeLimit")}).raised);
  // The lobby's stored record: version 1, then the member.
  std::memset(rules->data, 0, MATCH_RULES_AREA_SIZE);
  rules->data[0] = 1;
  // The member starts at byte 2 with its low byte first: 0x2c and 0x01 make 0x012c, which is 300.
  rules->data[2] = 0x2c;
  rules->data[3] = 0x01;
  rules->usingMatchRules = 1;
  EXPECT_EQ(CallFunction(USING_RULES).Int(), 1);
  EXPECT_EQ(CallFunction(GET_RULES, {S("timeLimit")}).Int(), 300);
  EXPECT_TRUE(CallFunction(GET_RULES, {S("scoreLimit")}).raised);
  // The record comes from MatchRules_GetActiveData and not from the fixture, so the flag is put
  // back for whatever runs next.
  rules->usingMatchRules = 0;
}

// The lobby's rules are the active ones only where this machine hosts the lobby of a private
// online match or of a system-link game; elsewhere the default rules are.
TEST_F(MatchDataTest, TheLobbyRulesAreActiveOnlyForAHostedPrivateOrSystemLinkGame) {
  // The dvar has to exist before the loop looks it up by hash to switch the private match setting.
  Dvar_RegisterBool(0x8DA26386, "", false, 0);
  // Fetched while no lobby is hosted, this is the default record. The second fetch, as host of a
  // system-link game, must return another one, or the flags set below would overwrite each other.
  MatchRulesData* defaults = MatchRules_GetActiveData();
  PartyTest_SetLobbyHosting(true);
  Live_SetSystemLink(true);
  MatchRulesData* lobby = MatchRules_GetActiveData();
  ASSERT_NE(lobby, defaults);
  // The two records get opposite flags, so the answer of USING_RULES tells which one is active.
  defaults->usingMatchRules = 0;
  lobby->usingMatchRules = 1;
  // Hosting alone is not enough, and neither is a private match: the local play row has both but
  // is neither online nor system link, so it gets the defaults.
  const struct {
    const char* label;
    bool hosting, systemLink, online, privateMatch;
    int usingLobby;
  } rows[] = {
      {"a hosted system-link game", true, true, false, false, 1},
      {"a hosted private online match", true, false, true, true, 1},
      {"a hosted public online match", true, false, true, false, 0},
      {"local play", true, false, false, true, 0},
      {"a member of a system-link lobby", false, true, false, false, 0},
  };
  for (const auto& row : rows) {
    PartyTest_SetLobbyHosting(row.hosting);
    Live_SetSystemLink(row.systemLink);
    Live_SetOnlineGame(row.online);
    Dvar_SetBool(Dvar_FindByHash(0x8DA26386), row.privateMatch);
    EXPECT_EQ(CallFunction(USING_RULES).Int(), row.usingLobby) << row.label;
  }
  PartyTest_SetLobbyHosting(false);
  Live_SetSystemLink(false);
  Live_SetOnlineGame(false);
  lobby->usingMatchRules = 0;
}

TEST_F(MatchDataTest, ClientMatchDataIsMarkedForConnectedClients) {
  Connected(1);
  // Without a client definition the call succeeds and leaves the flags at 0, so a script may send
  // without checking first.
  ASSERT_FALSE(CallFunction(SEND_CLIENT).raised) << "no record: nothing";
  EXPECT_EQ(g_svs.clients[0].matchDataFlag, 0);
  ASSERT_FALSE(CallFunction(SET_CLIENT_DEF, {S("mp/clientmatchdata.ddl")}).raised);
  // Client 1 was connected, so only its slot state now keeps it from being marked. Client 0 goes
  // from 0 to 1 in the same call.
  g_svs.clients[1].state = CS_FREE;
  ASSERT_FALSE(CallFunction(SEND_CLIENT).raised);
  EXPECT_EQ(g_svs.clients[0].matchDataFlag, 1);
  EXPECT_EQ(g_svs.clients[1].matchDataFlag, 0) << "a free slot";
}

}  // namespace
