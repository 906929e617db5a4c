// The lobby data the menus read by display index: which members are listed, the neutral values
// of those that are not, names with clan tags and the name a lobby member borrows from the
// private party, absent and remote members, and the player-count texts.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_members.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "support/party_lobby_records.h"

namespace {

constexpr uint64_t kLocalId = 0x1100000001ull;
constexpr uint64_t kMateId = 0x1100000002ull;
constexpr uint64_t kStrangerId = 0x1100000003ull;
constexpr uint64_t kArrivingId = 0x1100000004ull;

// Keys not listed here get null, and the code under test then shows the bare key, as the
// MENU_READY_TO_START_GAME row of the status test expects. The "&&1" and "&&2" marks are left for
// that code to fill: "&&1 of &&2" becomes "2 of 12".
const char* Translation(const char* key) {
  if (!strcmp(key, "MP_MATCHEDPLAYER")) return "Matched player";
  if (!strcmp(key, "MENU_LOBBYPLAYERCOUNT")) return "&&1 of &&2";
  if (!strcmp(key, "MENU_PARTYPLAYERCOUNT")) return "&&1 with &&2";
  if (!strcmp(key, "MENU_INTERMISSION")) return "Intermission &&1";
  return nullptr;
}

// The setting may or may not be registered already, depending on what ran before in the same
// process, so it is looked up first.
Dvar* TextSetting(const char* name) {
  if (Dvar* d = Dvar_FindByName(name)) return d;
  return Dvar_RegisterString(Dvar_HashName(name), name, "", 0);
}

// Starts from a zeroed record, so fields a test does not set, such as team, rank and clan tag, are
// zero. The name is cut to its field and stays terminated.
PartyLobbyMember Member(uint8_t status, const char* name, uint64_t id) {
  PartyLobbyMember m = {};
  m.status = status;
  snprintf(m.name, sizeof(m.name), "%s", name);
  m.playerId = id;
  return m;
}

// Keeps an editable lobby and private party on the test's side. A change to lobby_ or party_ is
// handed to the party code by Apply, so tests edit, apply and then ask. Some tests write straight
// to the record behind Lobby() instead, for fields such as the card id, the acknowledged rules and
// the playlist history.
class PartyLobbyDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Dvar_FindByHash(LOC_DVAR_ENABLED)) Loc_RegisterDvars();
    // Saved before it is forced on, so that TearDown can put it back. The line above registers the
    // settings only when nothing earlier in the process has.
    locEnabled_ = Dvar_GetBoolByHash(LOC_DVAR_ENABLED);
    Dvar_SetBoolByHash(LOC_DVAR_ENABLED, nullptr, true);
    Loc_SetTranslationSourceForTest(Translation);
    Live_SetUserForTest(0, "Local", kLocalId);
    if (!Dvar_FindByHash(LIVE_DVAR_PRIVATE_MATCH)) Live_RegisterSessionSettings();
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", false);
    // The lobby: the local player, the private party's mate (arriving, and without a name of
    // its own), a stranger, and a stranger still arriving.
    lobby_.inParty = lobby_.running = true;
    lobby_.members[0] = Member(PARTY_STATUS_PRESENT, "Local", kLocalId);
    // The mate is in slot 1 here and in slot 3 of the party, so the two entries can be matched
    // only by player id.
    lobby_.members[1] = Member(PARTY_STATUS_IN_MATCH, "", kMateId);
    lobby_.members[2] = Member(PARTY_STATUS_PRESENT, "Stranger", kStrangerId);
    lobby_.members[4] = Member(PARTY_STATUS_JOINING, "Arriving", kArrivingId);
    party_.inParty = party_.running = true;
    party_.members[0] = Member(PARTY_STATUS_PRESENT, "Local", kLocalId);
    party_.members[3] = Member(PARTY_STATUS_PRESENT, "Mate", kMateId);
    Apply();
  }
  // What SetUp installs would outlast the fixture, so the records, the user and the translation
  // source are detached before the next test.
  void TearDown() override {
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
    Live_SetUserForTest(0, nullptr, 0);
    Loc_SetTranslationSourceForTest(nullptr);
    Dvar_SetBoolByHash(LOC_DVAR_ENABLED, nullptr, locEnabled_);
  }
  void Apply() {
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &lobby_);
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party_);
  }
  static PartyData* Lobby() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }
  static PartyData* Private() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }

  PartyTestRecord lobby_, party_;
  bool locEnabled_ = true;
};

// Style 1 sets the tag in plain brackets, 2 and 3 colour it with ^3 and ^1 and go back to ^7, and
// styles 0 and 4 drop it. An empty tag drops the brackets too, while an empty name keeps them.
TEST_F(PartyLobbyDataTest, NamesWithClanTagsByTagStyle) {
  struct Case {
    uint8_t style;
    const char* tag;
    const char* name;
    const char* text;
  } const cases[] = {
      {1, "ABC", "Fox", "[ABC]Fox"},
      {2, "ABC", "Fox", "[^3ABC^7]Fox"},
      {3, "ABC", "Fox", "[^1ABC^7]Fox"},
      {0, "ABC", "Fox", "Fox"},
      {4, "ABC", "Fox", "Fox"},
      {2, "", "Fox", "Fox"},  // a style without a tag: no empty brackets
      {1, "ABC", "", "[ABC]"},
  };
  for (const Case& c : cases) {
    PartyLobbyMember m = Member(PARTY_STATUS_PRESENT, c.name, 1);
    m.clanTagType = c.style;
    snprintf(m.clanTag, sizeof(m.clanTag), "%s", c.tag);
    EXPECT_STREQ(Party_FormatMemberName(&m), c.text) << int(c.style) << " " << c.tag;
  }
  // The longest tag and name fill the 42-byte text, which stays terminated.
  PartyLobbyMember full = Member(PARTY_STATUS_PRESENT, std::string(PARTY_PLAYER_NAME_SIZE - 1, 'n').c_str(), 1);
  full.clanTagType = 1;
  memset(full.clanTag, 't', sizeof(full.clanTag) - 1);
  const std::string text = Party_FormatMemberName(&full);
  // One byte of the text size is for the terminator: 41 characters of 42.
  EXPECT_EQ(text.size(), static_cast<size_t>(PARTY_MEMBER_NAME_TEXT_SIZE - 1));
  EXPECT_EQ(text.substr(0, 3), "[tt");
  EXPECT_STREQ(Party_FormatMemberName(nullptr), "");
}

// An id of 0 marks a row where nobody is listed at that index; such a row also expects the
// "Matched player" name, no absence and a null member. Hiding strangers keeps the mate in the
// list, who is known through the private party.
TEST_F(PartyLobbyDataTest, ListedMembersAndTheNeutralValuesOfOthers) {
  // Lobby display order: Local, Mate (arriving, but the private party's), Stranger; the
  // stranger still arriving is not listed.
  struct Case {
    const char* what;
    bool hideStrangers;
    int index;
    uint64_t id;
    const char* name;
    bool absent;
  } const cases[] = {
      {"the local player", false, 0, kLocalId, "Local", false},
      {"the mate borrows the private party's name", false, 1, kMateId, "Mate", true},
      {"a stranger", false, 2, kStrangerId, "Stranger", false},
      {"past the listed members", false, 3, 0, "Matched player", false},
      {"a negative index", false, -1, 0, "Matched player", false},
      {"the mate while strangers are hidden", true, 1, kMateId, "Mate", true},
      {"a hidden stranger", true, 2, 0, "Matched player", false},
  };
  for (const Case& c : cases) {
    lobby_.flags = c.hideStrangers ? PARTY_FLAG_HIDE_STRANGERS : 0;
    Apply();
    EXPECT_EQ(Party_GetMemberXuidByDisplayIndex(Lobby(), 0, c.index), c.id) << c.what;
    EXPECT_STREQ(Party_GetMemberDisplayName(Lobby(), 0, c.index), c.name) << c.what;
    EXPECT_EQ(Party_IsMemberAbsent(Lobby(), 0, c.index), c.absent) << c.what;
    EXPECT_EQ(Party_GetMemberByDisplayIndex(Lobby(), 0, c.index) != nullptr, c.id != 0) << c.what;
  }
  // A member of status 4 that is not the private party's is listed only in a private match.
  lobby_.flags = 0;
  // With the mate gone from the party the list closes up, so index 1 moves from the mate to the
  // stranger, and returns to the mate once the private match is on.
  party_.members[3] = {};
  Apply();
  EXPECT_EQ(Party_GetMemberXuidByDisplayIndex(Lobby(), 0, 1), kStrangerId) << "the mate is no longer listed";
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", true);
  EXPECT_EQ(Party_GetMemberXuidByDisplayIndex(Lobby(), 0, 1), kMateId);
  // The mate is listed again, but the lobby entry has an empty name and the party has no entry to
  // borrow from, so the fallback name is used.
  EXPECT_STREQ(Party_GetMemberDisplayName(Lobby(), 0, 1), "Matched player") << "no name anywhere";
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", false);
}

// Absent means used but not present, so a joining member counts as well as one with status 4. An
// id held by no member gives false, the same as a present member, so false alone does not say that
// the member exists.
TEST_F(PartyLobbyDataTest, AbsentAndRemoteMembers) {
  EXPECT_TRUE(Party_GetMemberByXuidAbsent(Lobby(), kMateId)) << "used, status 4";
  EXPECT_TRUE(Party_GetMemberByXuidAbsent(Lobby(), kArrivingId)) << "used, joining";
  EXPECT_FALSE(Party_GetMemberByXuidAbsent(Lobby(), kStrangerId)) << "present";
  EXPECT_FALSE(Party_GetMemberByXuidAbsent(Lobby(), 0x99)) << "nobody's";
  EXPECT_FALSE(Party_GetMemberByXuidAbsent(Lobby(), 0)) << "id 0 is nobody's";

  EXPECT_TRUE(Party_HasRemoteMembers(Lobby())) << "the stranger is present";
  EXPECT_TRUE(Party_HasRemoteMembers(Private())) << "the mate is present";
  party_.members[3] = {};
  Apply();
  EXPECT_FALSE(Party_HasRemoteMembers(Private())) << "only the local player";
  lobby_.running = false;
  Apply();
  EXPECT_FALSE(Party_HasRemoteMembers(Lobby())) << "not running";

  // Starts at 7 so that an untouched entry cannot pass for slot 0.
  int slots[1] = {7};
  EXPECT_EQ(Party_GetLocalMemberSlots(Private(), slots), 1);
  EXPECT_EQ(slots[0], 0);
}

// The hooks echo what they are asked, so that the test sees which member and flags reached them.
std::string s_rank;
int s_iconFlags = -1;
int s_tagStyle = 0;
const char* s_tag = nullptr;
// An address to compare with, nothing more: it points at an int, so it must not be read as a
// Material.
Material* const kIcon = reinterpret_cast<Material*>(&s_iconFlags);

TEST_F(PartyLobbyDataTest, RankTextsIconsAndTheLocalNameComeThroughTheHooks) {
  lobby_.members[2].rank = 41;
  lobby_.members[2].prestige = 3;
  lobby_.members[2].customRankIcon = 1;
  Apply();
  Party_SetLobbyDataHooks({});
  EXPECT_STREQ(Party_GetMemberRankText(Lobby(), 0, 2), "") << "no hooks";
  EXPECT_EQ(Party_GetMemberRankIcon(Lobby(), 0, 2), nullptr);
  char name[64];
  EXPECT_STREQ(Party_GetLocalDisplayName(0, name, sizeof(name)), "Local");

  Party_SetLobbyDataHooks({[](int rank, int prestige) {
                             // The text is kept in a static string because the hook returns a
                             // pointer into it, which has to outlive the call.
                             s_rank = std::to_string(rank) + "/" + std::to_string(prestige);
                             return s_rank.c_str();
                           },
                           [](int, int, int flags) {
                             s_iconFlags = flags;
                             return kIcon;
                           },
                           [](int, int* style) {
                             *style = s_tagStyle;
                             return s_tag;
                           },
                           nullptr});
  EXPECT_STREQ(Party_GetMemberRankText(Lobby(), 0, 2), "41/3");
  EXPECT_EQ(Party_GetMemberRankIcon(Lobby(), 0, 2), kIcon);
  EXPECT_EQ(s_iconFlags, 1) << "the custom-rank-icon byte";
  lobby_.flags = PARTY_FLAG_HIDE_STRANGERS;
  Apply();
  EXPECT_STREQ(Party_GetMemberRankText(Lobby(), 0, 2), "") << "a hidden stranger";
  EXPECT_EQ(Party_GetMemberRankIcon(Lobby(), 0, 2), nullptr);

  // The local name treats style 1 differently from Party_FormatMemberName: there it gives "[ABC]"
  // in front of the name, here the tag is left out. Styles 2 and 3 agree. A null tag counts as an
  // empty one.
  struct Case {
    int style;
    const char* tag;
    const char* text;
  } const cases[] = {
      {2, "ABC", "[^3ABC^7]Local"}, {3, "ABC", "[^1ABC^7]Local"}, {1, "ABC", "Local"},
      {0, "ABC", "Local"},          {2, "", "Local"},             {2, nullptr, "Local"},
  };
  for (const Case& c : cases) {
    s_tagStyle = c.style;
    s_tag = c.tag;
    EXPECT_STREQ(Party_GetLocalDisplayName(0, name, sizeof(name)), c.text) << c.style;
  }
  s_tagStyle = 2;
  s_tag = "ABC";
  // Six bytes hold five characters and the terminator, so "[^3ABC^7]Local" is cut inside the tag
  // to "[^3AB".
  char small[6];
  EXPECT_STREQ(Party_GetLocalDisplayName(0, small, sizeof(small)), "[^3AB") << "cut to the buffer";
  Party_SetLobbyDataHooks({});
}

bool s_customRules = false;

// With custom rules an intermission shows its seconds, and a stopped lobby shows one text to the
// host, another to a member and a third once the start is allowed. Under standard rules the
// intermission text keeps its unfilled "&&1" and a stopped lobby shows nothing.
TEST_F(PartyLobbyDataTest, TheStatusStringFollowsTheLobbyAndTheCustomRules) {
  Dvar* status = TextSetting("party_statusString");
  Party_SetLobbyDataHooks({nullptr, nullptr, nullptr, [] { return s_customRules; }});
  // Nobody on the way, who would be waited for first.
  lobby_.members[1].status = PARTY_STATUS_PRESENT;
  lobby_.members[4] = {};
  struct Case {
    const char* what;
    bool running, hosting, custom, startAllowed;
    // Goes into the record's flags whole, so each row runs with the phase alone and no other flag.
    uint32_t phase;
    const char* text;
  } const cases[] = {
      {"an intermission under custom rules shows its seconds", true, true, true, false, PARTY_STATE_INTERMISSION,
       "Intermission 5"},
      {"an intermission under standard rules", true, true, false, false, PARTY_STATE_INTERMISSION, "Intermission &&1"},
      {"a stopped lobby, custom rules, the host", false, true, true, false, 0, "MENU_READY_TO_START_GAME"},
      {"a stopped lobby, custom rules, the start allowed", false, true, true, true, 0, "MENU_MATCH_WILL_BEGIN"},
      {"a stopped lobby, custom rules, a member", false, false, true, false, 0, "MENU_WAITING_FOR_HOST_TO_START"},
      {"a stopped lobby, standard rules", false, true, false, false, 0, ""},
  };
  for (const Case& c : cases) {
    lobby_.running = c.running;
    lobby_.hosting = c.hosting;
    lobby_.matchStartAllowed = c.startAllowed;
    lobby_.flags = c.phase;
    // Recomputed for each row from the current time. 5500 ms is shown as 5 whole seconds, and the
    // extra 500 ms keep it at 5 while the row runs: 5400 ms left still gives 5.
    lobby_.intermissionEndTime = static_cast<int32_t>(Sys_GetTimeMs()) + 5500;
    s_customRules = c.custom;
    Apply();
    Party_UpdateStatusString(Lobby());
    EXPECT_STREQ(Dvar_GetString(status), c.text) << c.what;
  }
  Party_SetLobbyDataHooks({});
}

TEST_F(PartyLobbyDataTest, PlayerCountTexts) {
  Dvar* lobbyCount = TextSetting("party_lobbyPlayerCount");
  Dvar* partyCount = TextSetting("party_partyPlayerCount");
  Dvar* countNum = Dvar_FindByName("party_partyPlayerCountNum");
  if (!countNum) countNum = Dvar_RegisterInt(Dvar_HashName("party_partyPlayerCountNum"), "party_partyPlayerCountNum", 0, 0, 32, 0);
  SessionData* session = Session_GetGameSession();
  // The game session is reached through a global call and outlives this test, so its two slot
  // counts are saved here and put back at the end.
  const uint32_t privateSlots = session->privateSlots, publicSlots = session->publicSlots;
  // 2 private and 10 public slots make the 12 in "2 of 12"; the 2 in front counts the private
  // party's members, not the lobby's.
  session->privateSlots = 2;
  session->publicSlots = 10;
  party_.hostSlot = 3;
  Apply();
  Party_UpdatePlayerCountTexts(Private());
  EXPECT_STREQ(Dvar_GetString(lobbyCount), "2 of 12");
  EXPECT_STREQ(Dvar_GetString(partyCount), "2 with Mate") << "the host's name";
  EXPECT_EQ(Dvar_GetInt(countNum), 2);
  // Without members: one player, the local one.
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
  Party_UpdatePlayerCountTexts(Private());
  EXPECT_STREQ(Dvar_GetString(lobbyCount), "1 of 12");
  EXPECT_STREQ(Dvar_GetString(partyCount), "1 with Local");
  EXPECT_EQ(Dvar_GetInt(countNum), 1);
  session->privateSlots = privateSlots;
  session->publicSlots = publicSlots;
}

}  // namespace

// The host's view of whether its members hold the current settings: only present members other
// than the host count, and a record not in use holds nobody up to date.
TEST_F(PartyLobbyDataTest, MembersAreUpToDateOnceEachPresentMemberAckedTheRules) {
  struct Case {
    const char* what;
    uint32_t strangerAcked, arrivingAcked, hostAcked;
    bool inUse, upToDate;
  } const cases[] = {
      {"every present member acked", 3, 3, 3, true, true},
      {"a present member behind", 2, 3, 3, true, false},
      {"only a member still arriving behind", 3, 0, 3, true, true},
      {"only the host's own slot behind", 3, 3, 0, true, true},
      {"the record not in use", 3, 3, 3, false, false},
  };
  PartyData* lobby = Lobby();
  lobby->rulesVersion = 3;
  lobby->hostSlot = 0;
  for (const Case& c : cases) {
    lobby->inUse = c.inUse;
    lobby->members[0].ackedRulesVersion = c.hostAcked;
    // Behind in each row: the rows that expect true would fail if status 4 counted as present.
    lobby->members[1].ackedRulesVersion = 0;  // away (in a match): not present
    lobby->members[2].ackedRulesVersion = c.strangerAcked;
    lobby->members[4].ackedRulesVersion = c.arrivingAcked;
    EXPECT_EQ(Party_AreClientsUpToDate(lobby), c.upToDate) << c.what;
  }
}

// A member's card, loadout and away mark as the member record carries them: the card id's low
// word is the patch and its high word the background (0: no card of its own), the optional
// server-side block holds the loadout with the two weapons first, and status 4 is away.
TEST_F(PartyLobbyDataTest, CardsLoadoutsAndTheAwayMarkComeFromTheMemberRecord) {
  // Card id 0x0000002A00000007 splits into background 0x2A, which is 42, and patch 7. For slot 2
  // the patch is 0 and the background all ones, and that still counts as a card, so a patch of 0
  // does not mean no card. The weapons are compared as signed 16-bit values: 0xFFFD comes back as
  // -3.
  struct Case {
    int slot;
    uint64_t cardId;
    bool loadout;
    uint16_t primary, secondary;
    bool found, hasCard;
    uint32_t patch, background;
    bool away;
  } cases[] = {
      {0, 0x0000002A00000007ull, true, 12, 0xFFFD, true, true, 7, 42, false},
      {1, 0, false, 0, 0, true, false, 0, 0, true},       // status 4, no card, no loadout yet
      {2, 0xFFFFFFFF00000000ull, true, 0, 1, true, true, 0, 0xFFFFFFFF, false},
      {3, 0x0000000100000002ull, true, 5, 6, false, false, 0, 0, false},  // an empty slot
  };
  for (const Case& c : cases) {
    PartyMember& m = Lobby()->members[c.slot];
    m.info.cardId = c.cardId;
    m.info.hasExtra = c.loadout;
    m.info.extra.a[0] = c.primary;
    m.info.extra.a[1] = c.secondary;
  }
  for (const Case& c : cases) {
    const PartyLobbyMember* v = Party_GetMember(Lobby(), c.slot);
    ASSERT_NE(v, nullptr) << "slot " << c.slot;
    EXPECT_EQ(v->loadoutPresent, c.loadout) << "slot " << c.slot;
    EXPECT_EQ(v->primaryWeapon, static_cast<int16_t>(c.primary)) << "slot " << c.slot;
    EXPECT_EQ(v->secondaryWeapon, static_cast<int16_t>(c.secondary)) << "slot " << c.slot;
    EXPECT_EQ(v->away, c.away) << "slot " << c.slot;
    // The id 1 and the two 99s match no row, so a field left unwritten is noticed.
    PartyMemberCard card = {1, true, 99, 99};
    EXPECT_EQ(Party_GetMemberCard(Lobby(), c.slot, &card), c.found) << "slot " << c.slot;
    // An empty slot has no card even though a card id was written to it, while its loadout fields
    // are still carried over and checked above. The card checks below are for found members.
    if (!c.found) continue;
    EXPECT_EQ(v->patch, c.patch) << "slot " << c.slot;
    EXPECT_EQ(v->background, c.background) << "slot " << c.slot;
    EXPECT_EQ(card.playerId, Lobby()->members[c.slot].xuid) << "slot " << c.slot;
    EXPECT_EQ(card.hasCard, c.hasCard) << "slot " << c.slot;
    EXPECT_EQ(card.patch, c.patch) << "slot " << c.slot;
    EXPECT_EQ(card.background, c.background) << "slot " << c.slot;
  }
  PartyMemberCard card = {};
  // The two slots just outside the range, -1 and PARTY_MEMBER_SLOTS, and a null record are refused
  // rather than read.
  EXPECT_FALSE(Party_GetMemberCard(Lobby(), -1, &card));
  EXPECT_FALSE(Party_GetMemberCard(Lobby(), PARTY_MEMBER_SLOTS, &card));
  EXPECT_FALSE(Party_GetMemberCard(nullptr, 0, &card));
}

// The local member's description carries the loadout its player broadcast, whole, and nothing of
// a hook that has none to give.
bool s_hasLoadout = false;
bool TestLoadout(int controller, PartyMemberExtra* out) {
  std::memset(out, 0xAB, sizeof(*out));  // a hook without a loadout may still have written
  if (!s_hasLoadout) return false;
  *out = {};
  // 100 plus the controller shows which controller was asked for: the calls below pass 1 and
  // expect 101.
  out->a[0] = static_cast<uint16_t>(100 + controller);
  out->d[12] = 6;
  out->e = 29;
  return true;
}

TEST_F(PartyLobbyDataTest, TheLocalMemberInfoCarriesTheBroadcastLoadout) {
  PartyMemberInfo info;
  const PartyMemberExtra none = {};
  Party_BuildLocalMemberInfo(Private(), 1, &info);
  EXPECT_EQ(info.hasExtra, 0) << "no hook";
  Party_SetLocalLoadoutHook(TestLoadout);
  s_hasLoadout = false;
  Party_BuildLocalMemberInfo(Private(), 1, &info);
  EXPECT_EQ(info.hasExtra, 0);
  // The hook filled the whole block with 0xAB before returning false, so a match with a zeroed
  // block, byte for byte, shows that what a refusing hook wrote is discarded.
  EXPECT_EQ(std::memcmp(&info.extra, &none, sizeof(none)), 0) << "nothing of what the hook wrote";
  s_hasLoadout = true;
  Party_BuildLocalMemberInfo(Private(), 1, &info);
  EXPECT_EQ(info.hasExtra, 1);
  EXPECT_EQ(info.extra.a[0], 101) << "the controller's own";
  EXPECT_EQ(info.extra.d[12], 6);
  EXPECT_EQ(info.extra.e, 29);
  Party_SetLocalLoadoutHook(nullptr);
}

// The local member's description carries the profile's membership-clan tag, mode and level.
int s_tagMode = 0;
int TestTagMode(int) { return s_tagMode; }
// Controller 1's tag is longer than the four characters a member's description keeps, so the two
// controllers give one tag that fits and one that is cut.
const char* TestTag(int controller) { return controller == 1 ? "LONGTAG" : "ABC"; }
// 10 bits hold 0 to 1023, so 1025, which is 1024 + 1, is stored as 1.
int TestClanLevel(int) { return 1025; }

TEST_F(PartyLobbyDataTest, TheLocalMemberInfoCarriesTheProfilesClan) {
  PartyMemberInfo info;
  // Relies on no clan hooks being set yet, which is why a test that sets them clears them at its
  // end.
  Party_BuildLocalMemberInfo(Private(), 0, &info);
  EXPECT_EQ(info.clanTagMode, 0) << "no hooks: no clan";
  EXPECT_STREQ(info.clanTag, "");
  Party_SetLocalClanHooks(TestTagMode, TestTag, TestClanLevel);
  s_tagMode = 2;
  Party_BuildLocalMemberInfo(Private(), 0, &info);
  EXPECT_EQ(info.clanTagMode, 2);
  EXPECT_STREQ(info.clanTag, "ABC");
  EXPECT_EQ(info.clanLevel, 1u) << "the level's 10 bits";
  Party_BuildLocalMemberInfo(Private(), 1, &info);
  EXPECT_STREQ(info.clanTag, "LONG") << "a tag keeps 4 characters and its terminator";
  Party_SetLocalClanHooks(nullptr, nullptr, nullptr);
}

// A party shares a clan when every present member shows the same membership-clan tag.
TEST_F(PartyLobbyDataTest, MembersShareAClanOnlyWhenEveryPresentMemberShowsTheSameTag) {
  struct Mate {
    uint8_t status, mode;
    const char* tag;
  };
  struct Case {
    const char* name;
    Mate mate;
    bool inUse, shared;
  } const cases[] = {
      {"same tag and a mode", {PARTY_STATUS_PRESENT, 3, "ABC"}, true, true},
      {"another tag", {PARTY_STATUS_PRESENT, 2, "ABD"}, true, false},
      {"the tag in another case", {PARTY_STATUS_PRESENT, 2, "abc"}, true, false},
      {"the tag hidden (mode 0)", {PARTY_STATUS_PRESENT, 0, "ABC"}, true, false},
      {"no tag", {PARTY_STATUS_PRESENT, 2, ""}, true, false},
      {"a mate not present does not count", {PARTY_STATUS_IN_MATCH, 0, ""}, true, true},
      {"a party not in use", {PARTY_STATUS_PRESENT, 2, "ABC"}, false, false},
  };
  for (const Case& c : cases) {
    party_.inParty = c.inUse;
    // The local member is the fixed side of each comparison, with tag "ABC" in mode 2. The first
    // row's mate has mode 3 and still matches, so the modes need not be equal; a mode of 0 is what
    // hides a tag.
    party_.members[0].clanTagType = 2;
    snprintf(party_.members[0].clanTag, sizeof(party_.members[0].clanTag), "%s", "ABC");
    party_.members[3].status = c.mate.status;
    party_.members[3].clanTagType = c.mate.mode;
    snprintf(party_.members[3].clanTag, sizeof(party_.members[3].clanTag), "%s", c.mate.tag);
    Apply();
    EXPECT_EQ(Party_MembersShareClan(Private()), c.shared) << c.name;
  }
  party_.inParty = true;
  // With no one present there is no tag to share, so the answer is false rather than true for want
  // of a mismatch.
  party_.members[0].status = party_.members[3].status = PARTY_STATUS_IN_MATCH;
  Apply();
  EXPECT_FALSE(Party_MembersShareClan(Private())) << "nobody present";
  EXPECT_FALSE(Party_MembersShareClan(nullptr));
}

// The map vote offers the current entry of the playlist history and the next one beside it.
TEST_F(PartyLobbyDataTest, VoteEntriesOfferTheCurrentAndTheNextPlaylistEntry) {
  PartyData* lobby = Lobby();
  const uint8_t history[8] = {4, 9, 2, 7, 0, 0, 0, 0};
  std::memcpy(lobby->playlistHistory, history, sizeof(history));
  // Index 3 picks 7, the fourth entry of the history, for vote entry 0. Vote entry 1 takes
  // nextPlaylist, 5, and does not read on to history[4]. The other entry numbers tried, 2 and -1,
  // give 0.
  lobby->playlistHistoryIndex = 3;
  lobby->nextPlaylist = 5;
  const struct {
    int entry, playlist;
  } cases[] = {{0, 7}, {1, 5}, {2, 0}, {-1, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(Party_GetVotePlaylist(lobby, c.entry), c.playlist) << "entry " << c.entry;
    EXPECT_EQ(Party_GetVoteGameTypeEntry(lobby, c.entry), c.playlist) << "entry " << c.entry;
  }
  EXPECT_EQ(Party_GetVotePlaylist(nullptr, 0), 0);
}

// A member's team by player id: present members only, and nobody's for id 0.
TEST_F(PartyLobbyDataTest, TeamsByPlayerIdAreThePresentMembersOwn) {
  // Each used slot gets a non-zero team, so the 0 expected for the mate and the arriving member
  // can only come from their status, not from an unset team.
  lobby_.members[0].team = 2;
  lobby_.members[1].team = 1;  // status 4
  lobby_.members[2].team = 1;
  lobby_.members[4].team = 2;  // joining
  Apply();
  const struct {
    uint64_t id;
    int team;
  } cases[] = {{kLocalId, 2}, {kMateId, 0}, {kStrangerId, 1}, {kArrivingId, 0}, {0x99, 0}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(Party_GetMemberTeam(Lobby(), c.id), c.team) << std::hex << c.id;
  EXPECT_EQ(Party_GetMemberTeam(nullptr, kLocalId), 0);
}
