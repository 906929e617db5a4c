// The second player table's spectating, chat, identity and client-value methods, as game-type
// scripts call them: what each leaves in the player's records, what reaches the clients, and
// the refusals that leave everything as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bgame/weapons/bg_weapon_builder.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapon_table_reset.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/config/dvar.h"
#include "database/db_test_support.h"
#include "game/g_client.h"
#include "game/g_level_local.h"
#include "game/g_spectator.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_player_identity.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"

using namespace gsc_test;

namespace {

// Drives the methods through a fixture with two named players: the first is the caller in nearly
// all calls, the second the witness for what is sent to others. Results are checked in three
// places: the value pushed to the script, the fields of the client record, and the reliable
// commands a client received. Tables of cases run in order on the same client, and some expected
// values carry over from the row before. Tests that need weapons or string tables open their own
// zone and clear the weapon table before they end.
constexpr int kA = 1;
// Slots 1 and 4 are neither 0 nor adjacent, so a method that falls back to slot 0 or confuses a
// slot with a position among the connected players gives a visibly different result.
constexpr int kB = 4;
constexpr uint32_t ALLOW_SPECTATE_TEAM = 0x826f, CAN_SPECTATE_TEAM = 0x857d, CAN_SPECTATE_CLIENT = 0x857e,
                   SET_SPECTATOR_VIEW = 0x8270, GET_SPECTATING_PLAYER = 0x8299, SET_SPECTATOR_CAMERA = 0x842c,
                   GET_FOLLOW_FLAG = 0x842d, SET_FOLLOW_FLAG = 0x84fd, SAY_ALL = 0x8249, SAY_TEAM = 0x824a,
                   ANNOUNCE_WEAPON_STAT = 0x852c, GET_GUID = 0x8271, RECORD_MATCH_MEMBER = 0x82a6,
                   GET_PARTY_GROUP_MEMBERS = 0x82a7, SET_RANK = 0x829d, SET_INT_VALUE = 0x826c,
                   SET_BYTE_FLAG_B = 0x8577, IS_FLAG_MASK3 = 0x8549, IS_WITHIN_WINDOW = 0x826e,
                   THIRD_PERSON_FRACTION = 0x82c6;
// The three bits stand for first person, third person and free look, in that order. The mask cuts
// them out of the status word, so the spectating bit does not disturb the comparison.
constexpr uint32_t kViewModes = 0x20000000 | 0x10000000 | 0x20000;

class PlayerIdentityTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    a = Connected(kA, "Ada");
    b = Connected(kB, "Bo");
  }
  // Inside the fixture this name hides the array builder of the same name, which is why tests that
  // need an array argument write gsc_test::A in full.
  uint32_t A() const { return a->s.number; }
  // Each client has taken what was pending, so that a repeated command is not folded.
  std::vector<std::string> SentTo(int n, uint32_t id, const std::vector<Arg>& args, bool* raised = nullptr) {
    // Both clients are caught up whichever one is observed, since a single call can send to
    // either.
    for (const int c : {kA, kB}) g_svs.clients[c].reliableSent = g_svs.clients[c].reliableSequence;
    // The mark is taken before the call, so only texts that the call itself caused are returned.
    // The caller is the first player in each case; n only chooses whose texts are read.
    const int mark = Mark(n);
    const Result r = Call(id, A(), args);
    if (raised) *raised = r.raised;
    return ReceivedTexts(n, mark);
  }

  GameEntity* a = nullptr;
  GameEntity* b = nullptr;
};

// Permissions are stored inverted: a set bit forbids the view. Allowing "axis" with 0 therefore
// sets 0x2 and the query answers 0, while any nonzero value such as 5 clears the bit and the query
// answers 1.
TEST_F(PlayerIdentityTest, SpectatePermissionsPerView) {
  const struct {
    const char* view;
    uint32_t bit;
  } views[] = {{"axis", 0x2}, {"allies", 0x4}, {"none", 0x1}, {"freelook", 0x10}};
  for (const auto& v : views) {
    a->client->spectatePermissions = 0;
    EXPECT_FALSE(Call(ALLOW_SPECTATE_TEAM, A(), {S(v.view), I(0)}).raised) << v.view;
    EXPECT_EQ(a->client->spectatePermissions, v.bit) << v.view;
    EXPECT_EQ(Call(CAN_SPECTATE_TEAM, A(), {S(v.view)}).Int(), 0) << v.view;
    Call(ALLOW_SPECTATE_TEAM, A(), {S(v.view), I(5)});
    EXPECT_EQ(a->client->spectatePermissions, 0u) << v.view;
    EXPECT_EQ(Call(CAN_SPECTATE_TEAM, A(), {S(v.view)}).Int(), 1) << v.view;
  }
  // Starts from a nonzero word, so a refused name that cleared or added a bit would be noticed.
  a->client->spectatePermissions = 0x4;
  EXPECT_TRUE(Call(ALLOW_SPECTATE_TEAM, A(), {S("spectator"), I(0)}).raised);
  EXPECT_TRUE(Call(CAN_SPECTATE_TEAM, A(), {S("spectator")}).raised);
  EXPECT_EQ(a->client->spectatePermissions, 0x4u);
}

TEST_F(PlayerIdentityTest, CanSpectateClientRefusesNumbersOutsideTheClients) {
  for (const int n : {18, -1, 1000}) EXPECT_TRUE(Call(CAN_SPECTATE_CLIENT, A(), {I(n)}).raised) << n;
  EXPECT_TRUE(Call(CAN_SPECTATE_CLIENT, A(), {}).raised);
  EXPECT_TRUE(Call(CAN_SPECTATE_CLIENT, A(), {I(kB), I(0)}).raised);
  // Nothing archived yet: nobody can be watched.
  const Result r = Call(CAN_SPECTATE_CLIENT, A(), {I(kB)});
  // A client in range who cannot be watched is an ordinary answer of 0. The error is kept for bad
  // numbers and a wrong argument count.
  EXPECT_FALSE(r.raised);
  EXPECT_EQ(r.Int(), 0);
}

TEST_F(PlayerIdentityTest, SpectatorViewModes) {
  PlayerState* ps = &a->client->ps;
  const uint32_t other = 0x1;  // a status bit the view modes leave alone
  struct Case {
    const char* what;
    bool spectating;
    const char* id;
    const char* mode;
    bool raised;
    uint32_t modes;  // the view-mode bits afterwards, from first person
  };
  // The rows with an unknown mode fix the order of the checks. "overhead" raises only for a
  // spectating caller with a nonzero id; with id 0, or without spectating, the method returns
  // before it looks at the mode.
  const Case cases[] = {
      {"third person", true, "11000010000abcd", "third_person", false, 0x10000000},
      {"free look", true, "11000010000abcd", "freelook", false, 0x20000},
      {"first person", true, "11000010000abcd", "first_person", false, 0x20000000},
      {"an unknown mode", true, "11000010000abcd", "overhead", true, 0x20000000},
      {"id 0", true, "0", "overhead", false, 0x20000000},
      {"not spectating, unknown mode", false, "11000010000abcd", "overhead", false, 0x20000000},
      {"not spectating", false, "11000010000abcd", "third_person", false, 0x20000000},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, so each starts in first person. For the third-person row 0x20000000
    // must go and 0x10000000 must come, which shows that the modes exclude each other.
    ps->statusFlags = other | 0x20000000 | (c.spectating ? G_STATUS_SPECTATING : 0);
    EXPECT_EQ(Call(SET_SPECTATOR_VIEW, A(), {S(c.id), S(c.mode)}).raised, c.raised) << c.what;
    EXPECT_EQ(ps->statusFlags & kViewModes, c.modes) << c.what;
    EXPECT_TRUE(ps->statusFlags & other) << c.what;
  }
  EXPECT_TRUE(Call(SET_SPECTATOR_VIEW, A(), {S("1")}).raised) << "one argument";
}

TEST_F(PlayerIdentityTest, SpectatingPlayerViewsAndFollowFlag) {
  a->client->sessionstate = G_SESSION_PLAYING;
  // The followed client is already set while the player is still playing, so the missing result is
  // due to the session state and not to an empty follow slot.
  a->client->follow[G_FOLLOWED] = kB;
  EXPECT_FALSE(Call(GET_SPECTATING_PLAYER, A()).pushed) << "a playing player follows nobody";
  a->client->sessionstate = G_SESSION_SPECTATOR;
  const Result followed = Call(GET_SPECTATING_PLAYER, A());
  ASSERT_TRUE(followed.pushed);
  EXPECT_EQ(followed.value.type, VAR_POINTER);
  // With -1 a spectator follows nobody, and the call ends without a value.
  a->client->follow[G_FOLLOWED] = -1;
  EXPECT_FALSE(Call(GET_SPECTATING_PLAYER, A()).pushed);
  EXPECT_TRUE(Call(GET_SPECTATING_PLAYER, A(), {I(1)}).raised);

  EXPECT_FALSE(Call(0x82c5, A(), {V(10, 20, 30), V(5, 90, 0)}).raised);
  float origin[3];
  float angles[3];
  // Reads back by client number what the method stored for the caller, which ties the record to
  // the right slot.
  G_GetClientSpectatorView(kA, origin, angles);
  // Exact comparison is sound here: small whole numbers have an exact float form and are stored
  // without arithmetic.
  EXPECT_EQ(std::vector<float>(origin, origin + 3), (std::vector<float>{10, 20, 30}));
  EXPECT_EQ(std::vector<float>(angles, angles + 3), (std::vector<float>{5, 90, 0}));

  // Only the absence of an error is checked. An index such as -1 or 4 is not a script error for
  // this method.
  for (const int index : {0, 4, -1}) {
    EXPECT_FALSE(Call(SET_SPECTATOR_CAMERA, A(), {I(index), V(1, 2, 3), V(0, 90, 0)}).raised) << index;
  }
  EXPECT_FALSE(Call(SET_SPECTATOR_CAMERA, A(), {I(3), V(1, 2, 3), V(0, 90, 0)}).raised);

  // The flag is set for values above zero and not merely for nonzero ones: 5 and 1 read back as 1,
  // while -3 reads back as 0.
  for (const auto& [value, flag] : std::vector<std::pair<int, int>>{{5, 1}, {0, 0}, {-3, 0}, {1, 1}}) {
    Call(SET_FOLLOW_FLAG, A(), {I(value)});
    EXPECT_EQ(Call(GET_FOLLOW_FLAG, A()).Int(), flag) << value;
  }
}

TEST_F(PlayerIdentityTest, ChatReachesTheOthersWithoutItsQuotes) {
  bool raised = false;
  // The string and the integer are joined into one message. The quotes inside the string have to
  // go, because the command wraps its text in quotes of its own and an inner one would end that
  // text early.
  const std::vector<std::string> toB = SentTo(kB, SAY_ALL, {S("meet \"here\""), I(3)}, &raised);
  EXPECT_FALSE(raised);
  // An assertion that stops the test, since the lines below index the first text.
  ASSERT_EQ(toB.size(), 1u);
  EXPECT_NE(toB[0].find("Ada"), std::string::npos) << toB[0];
  EXPECT_NE(toB[0].find("meet"), std::string::npos) << toB[0];
  EXPECT_NE(toB[0].find('3'), std::string::npos) << toB[0];
  // The command's own two quotes around the text, none from the text.
  EXPECT_EQ(std::count(toB[0].begin(), toB[0].end(), '"'), 2) << toB[0];
  // A player on no team speaks to everyone.
  EXPECT_EQ(SentTo(kB, SAY_TEAM, {S("all of you")}).size(), 1u);
}

// Only a final "_mp", "_sp" or "_so" is cut, in lower case and with its underscore. "q7_armp" and
// "mp" therefore stay whole, "_zm" is kept, and "_mp" alone leaves an empty name.
TEST_F(PlayerIdentityTest, WeaponStatBaseNames) {
  const struct {
    const char* name;
    const char* base;
  } cases[] = {
      {"q7_ar_mp", "q7_ar"}, {"q7_ar_sp", "q7_ar"}, {"q7_ar_so", "q7_ar"}, {"q7_ar_zm", "q7_ar_zm"},
      {"q7_armp", "q7_armp"}, {"mp", "mp"},           {"_mp", ""},           {"q7_ar_MP", "q7_ar_MP"},
  };
  for (const auto& c : cases) {
    // The function shortens the name in place, so each literal is first copied to a writable
    // buffer.
    char name[64];
    std::snprintf(name, sizeof(name), "%s", c.name);
    G_WeaponStatsBaseName(name);
    EXPECT_STREQ(name, c.base) << c.name;
  }
}

TEST_F(PlayerIdentityTest, WeaponStatAnnouncementReachesEveryClient) {
  // This level has no weapon files: every name is the empty weapon, looked up by its own name.
  // The table is this test's own, so that no earlier test's freed definitions stand in it.
  BeginZone(1, "common_mp", 0x4);
  std::vector<std::unique_ptr<WeaponBuilder>> kept;
  TestResetWeaponTable(kept);
  char weapon[128];
  // The rows are built from the name the lookup really yields and not from the one asked for, so
  // they match even though the weapon asked for does not exist.
  BG_GetWeaponName(G_GetWeaponForName("q7_nonesuch_mp"), weapon, sizeof(weapon));
  const std::string w = weapon;
  // The last row of a name wins.
  TestRegisterStringTable(GSC_STATS_TABLE, ("1,a,b,c," + w + ",d,STAT_FIRST\n2,a,b,c,other,d,STAT_OTHER\n3,a,b,c," + w +
                                            ",d,STAT_LAST\n")
                                               .c_str());
  // Each round makes a new call and reads one client, the caller included. The weapon name stands
  // in the fifth column and the announced text in the seventh; rows 1 and 3 match, and row 3
  // supplies the text.
  for (const int n : {kA, kB}) {
    const std::vector<std::string> sent = SentTo(n, ANNOUNCE_WEAPON_STAT, {S("q7_nonesuch_mp")});
    EXPECT_EQ(sent, std::vector<std::string>{"] STAT_LAST"}) << n;
  }
  // Cleared while the builders in kept still exist; they are destroyed at the end of the test, and
  // the table must not outlive them.
  BG_ClearWeaponTable();
}

TEST_F(PlayerIdentityTest, RankAndClientValues) {
  GameClient* client = a->client;
  struct Case {
    const char* what;
    std::vector<Arg> args;
    bool raised;
    uint16_t rank;
    uint8_t prestige;
  };
  // The rows depend on their order, as each starts from what the last one left. Rank is checked
  // and stored before prestige is looked at: {1024, 4} changes neither, but {5, 256} raises and
  // still leaves rank 5 beside the old prestige 3. A rank alone keeps the prestige.
  const Case cases[] = {
      {"rank and prestige", {I(12), I(3)}, false, 12, 3},
      {"rank 1024 stores nothing", {I(1024), I(4)}, true, 12, 3},
      {"rank -1 stores nothing", {I(-1)}, true, 12, 3},
      {"rank alone", {I(1023)}, false, 1023, 3},
      {"prestige 256 after the rank", {I(5), I(256)}, true, 5, 3},
      {"prestige -1 after the rank", {I(6), I(-1)}, true, 6, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Call(SET_RANK, A(), c.args).raised, c.raised) << c.what;
    EXPECT_EQ(client->rank, c.rank) << c.what;
    EXPECT_EQ(client->prestige, c.prestige) << c.what;
  }

  Call(SET_INT_VALUE, A(), {I(-7)});
  // The field is unsigned, so -7 is held as 4294967289; the cast compares the same bits.
  EXPECT_EQ(client->intValue, static_cast<uint32_t>(-7));
  Call(SET_BYTE_FLAG_B, A(), {I(9)});
  // Any nonzero value is stored as 1, here from 9.
  EXPECT_EQ(client->flagByteB, 1);
  EXPECT_TRUE(Call(SET_BYTE_FLAG_B, A(), {}).raised);
  EXPECT_EQ(client->flagByteB, 1);
  Call(SET_BYTE_FLAG_B, A(), {I(0)});
  EXPECT_EQ(client->flagByteB, 0);
  // The record must outlive the agent's use of it, so the agent is undone before this test ends.
  AgentRecord record;
  GameEntity* agent = Agent(40, &record);
  Call(SET_BYTE_FLAG_B, agent->s.number, {I(1)});
  EXPECT_EQ(record.flagByteB, 1) << "an agent keeps its own";
  Unagent(agent);

  // Either of the two lowest bits gives 1, and higher bits do not count: 0xC has both low bits
  // clear and gives 0.
  for (const auto& [flags, set] : std::vector<std::pair<uint32_t, int>>{{0x0, 0}, {0x1, 1}, {0x2, 1}, {0xC, 0}}) {
    client->clientFlags = flags;
    EXPECT_EQ(Call(IS_FLAG_MASK3, A()).Int(), set) << flags;
  }
}

TEST_F(PlayerIdentityTest, ClientTimeWindow) {
  const int32_t now = G_GetLevel()->time;
  const int window = Dvar_GetIntByHash(GSC_DVAR_CLIENT_TIME_WINDOW);
  // The rows below are written for a window of 500, so a different setting stops the test here
  // instead of failing in a confusing way further down.
  ASSERT_EQ(window, 500);
  const struct {
    int32_t start;
    int within;
  } cases[] = {{now, 1}, {now - 499, 1}, {now - 500, 0}, {now + 1, 0}};
  // The window is open at its far end: an age of 499 is within, 500 is not. A start one unit in
  // the future is outside too, so a negative age does not pass as a small one.
  for (const auto& c : cases) {
    a->client->windowStartTime = c.start;
    EXPECT_EQ(Call(IS_WITHIN_WINDOW, A()).Int(), c.within) << now - c.start;
  }
  EXPECT_TRUE(Call(THIRD_PERSON_FRACTION, A()).raised) << "third person is off";
}

TEST_F(PlayerIdentityTest, IdentityAndLobbyOutsideAnOnlineGame) {
  // The identity is served from the text in the server's client record, so the test fills that in
  // directly. An agent gets an empty text.
  std::snprintf(g_svs.clients[kA].playerIdText, sizeof(g_svs.clients[kA].playerIdText), "%s", "11000010000abcd");
  const Result guid = Call(GET_GUID, A());
  EXPECT_EQ(guid.Text(), "11000010000abcd");
  EXPECT_TRUE(Call(GET_GUID, A(), {I(1)}).raised);
  AgentRecord record;
  GameEntity* agent = Agent(41, &record);
  EXPECT_EQ(Call(GET_GUID, agent->s.number).Text(), "");
  Unagent(agent);

  EXPECT_TRUE(Call(GET_PARTY_GROUP_MEMBERS, A()).raised) << "not an online game";
  Dvar_SetBool(Dvar_FindByName(GSC_DVAR_MATCH_RECORD_NAME), true);
  EXPECT_TRUE(Call(RECORD_MATCH_MEMBER, A(), {}).raised) << "the count is checked once the record is on";
  // With the record on, no index raises, not even -1 or 30. The loop at the end shows that none of
  // these calls stored a member outside an online game.
  for (const int index : {0, 29, 30, -1}) EXPECT_FALSE(Call(RECORD_MATCH_MEMBER, A(), {I(index)}).raised);
  Dvar_SetBool(Dvar_FindByName(GSC_DVAR_MATCH_RECORD_NAME), false);
  // With the record off the method returns before it counts its arguments, so the same empty call
  // that raised above now passes.
  EXPECT_FALSE(Call(RECORD_MATCH_MEMBER, A(), {}).raised) << "the record is off";
  for (int i = 0; i < GSC_MATCH_MEMBERS; i++) EXPECT_EQ(G_GetMatchMembers()[i].memberId, 0u) << i;
}

}  // namespace

namespace {

// A struct of string fields by canonical number.
Arg Struct(std::vector<std::pair<uint32_t, const char*>> fields) {
  // The struct is built when the argument is pushed, not here. The fields are captured by copy,
  // because the parameter is gone by then.
  return [fields] {
    Scr_MakeStruct();
    for (const auto& [name, text] : fields) {
      // The value is pushed first and then taken by the field that is set next, so the two calls
      // must stay in this order.
      Scr_AddString(text);
      Scr_SetStructField(name);
    }
  };
}

constexpr uint32_t GET_STREAMED_WEAPONS = 0x841f, REQUEST_STREAMED_ASSETS = 0x8420, SET_STREAMING_HINT = 0x852b;
constexpr uint32_t kFieldTeam = 1191;

TEST_F(PlayerIdentityTest, StreamRequestArguments) {
  struct Case {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    bool raised;
  };
  // Names may come singly or in arrays, mixed with filter structs. An array is checked element by
  // element, so one number among the names refuses the call.
  const std::vector<Case> cases = {
      {"GetStreamedWeapons needs its time", GET_STREAMED_WEAPONS, {}, true},
      {"GetStreamedWeapons with a time alone", GET_STREAMED_WEAPONS, {F(0.5f)}, false},
      {"names, an array of names and a filter", GET_STREAMED_WEAPONS,
       {F(0.0f), S("q7_ar_mp"), gsc_test::A({S("q7_ar_mp"), S("q7_pistol_mp")}), Struct({{kFieldTeam, "axis"}})}, false},
      {"an array holding a number", GET_STREAMED_WEAPONS, {F(0.0f), gsc_test::A({S("q7_ar_mp"), I(3)})}, true},
      {"a filter naming no team", REQUEST_STREAMED_ASSETS, {Struct({{kFieldTeam, "martians"}})}, true},
      {"an array of filters and names", REQUEST_STREAMED_ASSETS,
       {gsc_test::A({Struct({{kFieldTeam, "allies"}}), S("q7_ar_mp")}), I(7)}, false},
      {"SetStreamingHint with two values", SET_STREAMING_HINT, {I(1), I(2)}, true},
      {"SetStreamingHint", SET_STREAMING_HINT, {I(1)}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Call(c.id, A(), c.args).raised, c.raised) << c.what;
  // Eight weapons of this level asked for: six names come back, in the order asked, each once.
  static std::vector<WeaponBuilder> builders;
  const char* const names[] = {"q7_s1_mp", "q7_s2_mp", "q7_s3_mp", "q7_s4_mp",
                               "q7_s5_mp", "q7_s6_mp", "q7_s7_mp", "q7_s8_mp"};
  BeginZone(40, "common_mp", 0x4);
  // The builders are static and are made only once, so a repeated run in the same process uses
  // them again. They are registered in a second loop because a growing vector moves its elements,
  // which would leave pointers to earlier builders stale.
  if (builders.empty()) {
    for (const char* n : names) builders.emplace_back(n);
    for (WeaponBuilder& b : builders) b.Register();
  }
  for (const char* n : names) ASSERT_NE(BG_GetOrRegisterWeaponIndex(n, nullptr), 0u) << n;
  // The second name is put in front and then comes again in the full list, making nine requests
  // for eight weapons. The repeat takes no place: the result is s2, s1, s3, s4, s5, s6, and s7 and
  // s8 fall beyond the limit of six.
  std::vector<Arg> args = {F(0.0f), S(names[1])};
  for (const char* n : names) args.push_back(S(n));
  const Result six = Call(GET_STREAMED_WEAPONS, A(), args);
  ASSERT_EQ(six.value.type, VAR_POINTER);
  const uint32_t array = six.value.u.pointerValue;
  std::vector<std::string> got;
  for (int32_t i = 0; i < static_cast<int32_t>(Scr_GetArraySize(array)); i++) {
    const uint32_t child = Scr_FindArrayVariable(array, i);
    // A missing index would return 0, so this also shows that the result is numbered from 0
    // without gaps.
    ASSERT_NE(child, 0u) << i;
    got.emplace_back(SL_ConvertToString(Scr_GetChildValue(array, child).stringValue));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"q7_s2_mp", "q7_s1_mp", "q7_s3_mp", "q7_s4_mp", "q7_s5_mp", "q7_s6_mp"}));
  // An array's names are taken in index order.
  const Result listed = Call(GET_STREAMED_WEAPONS, A(), {F(0.0f), gsc_test::A({S(names[3]), S(names[2])})});
  ASSERT_EQ(listed.value.type, VAR_POINTER);
  const uint32_t second = listed.value.u.pointerValue;
  ASSERT_EQ(Scr_GetArraySize(second), 2u);
  // The fourth name comes before the third, as in the argument, so the result follows the request
  // and not the order of registration.
  EXPECT_STREQ(SL_ConvertToString(Scr_GetChildValue(second, Scr_FindArrayVariable(second, 0)).stringValue), names[3]);
  EXPECT_STREQ(SL_ConvertToString(Scr_GetChildValue(second, Scr_FindArrayVariable(second, 1)).stringValue), names[2]);
  BG_ClearWeaponTable();

  // The names come back as an array, each weapon once.
  const Result r = Call(GET_STREAMED_WEAPONS, A(), {F(0.0f), S("q7_ar_mp"), S("q7_ar_mp")});
  ASSERT_TRUE(r.pushed);
  ASSERT_EQ(r.value.type, VAR_POINTER);
  // A pointer value can refer to other objects too, such as the followed player above, so the
  // object's own type has to be checked.
  EXPECT_EQ(Scr_GetObjectTypeById(r.value.u.pointerValue), VAR_ARRAY);
  EXPECT_LE(Scr_GetArraySize(r.value.u.pointerValue), 6u);
}

}  // namespace
