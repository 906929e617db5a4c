// Persistent player data by DDL path: the section's copy in the client's stats, the walk one
// script argument per step, the typed read and write at the leaf and the change mask.
#include <gtest/gtest.h>

#include <string>

#include "core/text/ddl_test_support.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "online/platform/live_error.h"
#include "playerdata/player_data_sections.h"
#include "server/server.h"

using namespace gsc_test;

namespace {

constexpr uint32_t GET = 0x8226, SET = 0x8243, GET_CAC = 0x8244, SET_CAC = 0x8245, GET_CAC_FOR = 0x8446;
constexpr int PRIVATE_OFFSET = 2000;

// A ranked section and a private one, each with a custom-class array of two.
struct PlayerDataDefs {
  DDLDefBuilder ranked{"mp/playerdata.ddl", 1};
  DDLDefBuilder priv{"mp/playerdata.ddl", 1};
  int rankBits = 0, killsBits = 0;
  DDLDef* rankedDef;
  DDLDef* privDef;
  PlayerDataDefs() {
    rankedDef = Build(&ranked, "customClasses");
    privDef = Build(&priv, "privateMatchCustomClasses");
  }
  DDLDef* Build(DDLDefBuilder* b, const char* cacName) {
    const int rank = b->AddEnum("rank", {"private", "corporal", "sergeant"});
    const int cls = b->AddStruct("class");
    b->Add(cls, {.name = "primary", .type = DDL_BYTE_TYPE, .bits = 8});
    b->Add(cls, {.name = "inUse", .type = DDL_BYTE_TYPE, .bits = 1});
    const int weapon = b->AddStruct("weapon");
    b->Add(weapon, {.name = "accuracy", .type = DDL_FLOAT_TYPE, .bits = 32});
    b->Add(weapon, {.name = "name", .type = DDL_STRING_TYPE, .bits = 8 * 8});
    b->Add(0, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    killsBits = b->Add(0, {.name = "kills", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 4});
    rankBits = b->Add(0, {.name = "rank", .type = DDL_ENUM_TYPE, .bits = 8, .externalIndex = rank});
    b->Add(0, {.name = "weapons", .type = DDL_STRUCT_TYPE, .arraySize = 3, .externalIndex = weapon});
    b->Add(0, {.name = cacName, .type = DDL_STRUCT_TYPE, .arraySize = 2, .externalIndex = cls});
    return b->Build();
  }
};

class PlayerDataTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    DDL_TestReset(false);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, defs.rankedDef, 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_PRIVATE, defs.privDef, PRIVATE_OFFSET);
    Start();
    self = Connected(0)->s.number;
  }
  void TearDown() override {
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, nullptr, 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_PRIVATE, nullptr, 0);
    Live_SetOnlineGame(false);
    BuiltinLevelTest::TearDown();
  }
  static bool Changed(int byte) { return (g_svs.clients[0].statsChanged[byte >> 3] >> (byte & 7)) & 1; }
  PlayerDataDefs defs;
  uint32_t self = 0;
};

TEST_F(PlayerDataTest, ValuesWrittenByPathReadBackByType) {
  const struct {
    std::vector<Arg> path;
    Arg value;
    uint32_t type;
    int32_t i;
    float f;
    const char* text;
  } rows[] = {
      {{S("experience")}, I(-123456), VAR_INTEGER, -123456, 0, nullptr},
      {{S("kills"), I(3)}, I(65535), VAR_INTEGER, 65535, 0, nullptr},
      {{S("rank")}, S("sergeant"), VAR_STRING, 0, 0, "sergeant"},
      {{S("weapons"), I(2), S("accuracy")}, F(0.375f), VAR_FLOAT, 0, 0.375f, nullptr},
      {{S("weapons"), I(0), S("name")}, S("rifle"), VAR_STRING, 0, 0, "rifle"},
      {{S("customClasses"), I(1), S("primary")}, I(200), VAR_INTEGER, 200, 0, nullptr},
      {{S("customClasses"), I(1), S("inUse")}, I(7), VAR_INTEGER, 1, 0, nullptr},
  };
  for (const auto& row : rows) {
    std::vector<Arg> set = {S("rankedMatchData")};
    set.insert(set.end(), row.path.begin(), row.path.end());
    std::vector<Arg> get = set;
    set.push_back(row.value);
    ASSERT_FALSE(Call(SET, self, set).raised);
    const Result r = Call(GET, self, get);
    ASSERT_FALSE(r.raised);
    ASSERT_EQ(r.value.type, row.type);
    if (row.type == VAR_INTEGER) { EXPECT_EQ(r.Int(), row.i); }
    if (row.type == VAR_FLOAT) { EXPECT_EQ(r.Float(), row.f); }
    if (row.type == VAR_STRING) { EXPECT_EQ(r.Text(), row.text); }
  }
  // The other kills are untouched by the write to element 3.
  EXPECT_EQ(Call(GET, self, {S("rankedMatchData"), S("kills"), I(2)}).Int(), 0);
}

TEST_F(PlayerDataTest, AWalkThatDoesNotEndOnItsLastArgumentIsRefused) {
  const std::vector<std::vector<Arg>> refused = {
      {S("rankedMatchData"), S("experience"), S("more")},  // one argument more than the path
      {S("rankedMatchData"), I(0)},                        // an int where a member name belongs
      {S("rankedMatchData"), S("kills"), S("one")},        // a string where an index belongs
      {S("rankedMatchData"), S("kills"), I(4)},            // the array's size
      {S("rankedMatchData"), S("kills"), I(-1)},
      {S("rankedMatchData"), S("kills")},                  // ends on the array
      {S("rankedMatchData"), S("missing")},
      {S("rankedMatchData"), S("")},
      {S("noSuchSection"), S("experience")},
      {S("commonData"), S("experience")},                  // a section without a copy
  };
  for (const auto& args : refused) EXPECT_TRUE(Call(GET, self, args).raised) << args.size();
  EXPECT_TRUE(Call(SET, self, {S("rankedMatchData"), S("experience")}).raised) << "no value";
  EXPECT_TRUE(Call(SET, self, {S("rankedMatchData"), S("experience"), I(1), I(2)}).raised) << "two values";
  GameEntity* world = &G_GetEntities()[ENTITYNUM_WORLD];
  EXPECT_TRUE(Call(GET, world->s.number, {S("rankedMatchData"), S("experience")}).raised) << "no client";
}

// A bot's calling card and emblem patch are its player card's, with no walk of its data; any
// other step of a bot, and the same steps of a player, walk the definition.
TEST_F(PlayerDataTest, ABotsCardIndicesComeFromItsSession) {
  GameEntity* bot = Connected(1, "Bot");
  g_svs.clients[1].clientKind = SV_CLIENT_KIND_BOT;
  bot->client->cs.csMember92 = 77;  // playercardbackground
  bot->client->cs.csMember91 = 5;   // playercardpatch
  G_GetEntities()[0].client->cs.csMember92 = 77;  // the player has a card too, and still walks
  EXPECT_EQ(Call(GET, bot->s.number, {S("rankedMatchData"), S("callingCardIndex")}).Int(), 77);
  EXPECT_EQ(Call(GET, bot->s.number, {S("privateMatchData"), S("emblemPatchIndex"), I(9)}).Int(), 5)
      << "the rest of the path is not looked at";
  EXPECT_TRUE(Call(GET, bot->s.number, {S("noSuchSection"), S("callingCardIndex")}).raised) << "the section first";
  EXPECT_FALSE(Call(GET, bot->s.number, {S("rankedMatchData"), S("experience")}).raised) << "a bot's own data";
  EXPECT_TRUE(Call(GET, self, {S("rankedMatchData"), S("callingCardIndex")}).raised) << "a player walks";
  g_svs.clients[1].clientKind = 0;
}

TEST_F(PlayerDataTest, ARefusedEnumNameStillMarksTheMembersBytes) {
  std::memset(g_svs.clients[0].statsChanged, 0, sizeof(g_svs.clients[0].statsChanged));
  EXPECT_TRUE(Call(SET, self, {S("rankedMatchData"), S("rank"), S("general")}).raised);
  // The member's bits lie after the 2-byte version header; the combined data's 4 bytes come first.
  const int b = 16 + defs.rankBits;
  const int first = b / 8 + 4, last = (b + 8) / 8 + 4;
  for (int i = first; i <= last; i++) EXPECT_TRUE(Changed(i)) << i;
  EXPECT_FALSE(Changed(first - 1));
  EXPECT_FALSE(Changed(last + 1));
  EXPECT_EQ(Call(GET, self, {S("rankedMatchData"), S("rank")}).Text(), "private") << "nothing written";
  // A write into the private section lands at that section's offset.
  ASSERT_FALSE(Call(SET_CAC, self, {I(0), S("primary"), I(9)}).raised);
  // experience 32, kills 4 x 16, rank 8 and weapons 3 x 96 bits come first: element 0's byte
  // member at bit 392, after the header at 408, bytes 51 and 52.
  EXPECT_TRUE(Changed(PRIVATE_OFFSET + 4 + 51));
  EXPECT_TRUE(Changed(PRIVATE_OFFSET + 4 + 52));
  EXPECT_FALSE(Changed(PRIVATE_OFFSET + 4 + 53));
  EXPECT_TRUE(g_svs.clients[0].statsDirty);
}

TEST_F(PlayerDataTest, CustomClassesFollowTheOnlineGame) {
  ASSERT_FALSE(Call(SET, self, {S("privateMatchData"), S("privateMatchCustomClasses"), I(1), S("primary"), I(11)}).raised);
  ASSERT_FALSE(Call(SET, self, {S("rankedMatchData"), S("customClasses"), I(1), S("primary"), I(22)}).raised);
  EXPECT_EQ(Call(GET_CAC, self, {I(1), S("primary")}).Int(), 11) << "offline: the private match's";
  Live_SetOnlineGame(true);
  EXPECT_EQ(Call(GET_CAC, self, {I(1), S("primary")}).Int(), 22);
  EXPECT_EQ(Call(GET_CAC_FOR, self, {S("privateMatchCustomClasses"), I(1), S("primary")}).Int(), 11);
  EXPECT_EQ(Call(GET_CAC_FOR, self, {S("customClasses"), I(1), S("primary")}).Int(), 22);
  EXPECT_TRUE(Call(GET_CAC_FOR, self, {S("loadouts"), I(1), S("primary")}).raised);
  EXPECT_TRUE(Call(GET_CAC_FOR, self, {S("customClasses")}).raised) << "at least two arguments";
  // A section without the custom-class member ends the call without a result or an error.
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, defs.privDef, 0);
  const Result r = Call(GET_CAC, self, {I(1), S("primary")});
  EXPECT_FALSE(r.raised);
  EXPECT_FALSE(r.pushed);
}

TEST_F(PlayerDataTest, ControllerCopiesNeedTheServerAndACopy) {
  EXPECT_TRUE(CallFunction(0x2fa, {I(0), S("rankedMatchData"), S("experience")}).raised);
  EXPECT_TRUE(CallFunction(0x2f9, {I(0), S("customClasses"), I(0)}).raised);
}

}  // namespace
