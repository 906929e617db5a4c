// The Clan rows over filled clan records, proposals, friends and recent players, cached player
// cards and playlists, with the project's clan level and clan-wars node tables: derived levels
// and tags, switches that wait for the publisher, proposals and bad indices, the requests the
// management rows start, bonuses and playlist modifiers, highlights and the viewed clan.

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "client/cl_gamer_profile.h"
#include "core/text/ddl_test_support.h"
#include "lui_test_support.h"
#include "online/community/clan.h"
#include "online/community/friends_list.h"
#include "online/community/playercard.h"
#include "online/community/recent_players.h"
#include "online/community/clan_member.h"
#include "online/community/publisher_variables.h"
#include "online/party/playlist.h"
#include "online/platform/live_service.h"
#include "online/platform/qz_steam.h"
#include "playerdata/player_data_sections.h"
#include "support/unlock_states.h"
#include "ui/menus/ui_playlist_tree.h"

namespace {

// Returns an empty string when the file cannot be read; SetUp catches that by looking for a known
// text in each table.
std::string ProjectTable(const char* file) {
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/zones/src/mp/" + file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One Lua expression and the text its value must turn into. All values are compared as text, so a
// missing field is expected as "nil" and a number as its digits.
struct RowCase {
  const char* expression;
  const char* expected;
};

// Starts a UI with the two project tables registered and the clan state emptied. Tests fill the C
// records directly and then read them back through Lua rows, so a failure points at the row or at
// the logic beneath it.
class LuiClanTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    const std::string levels = ProjectTable("clanlevelinfo.csv");
    const std::string nodes = ProjectTable("clanwarsnodemappings.csv");
    // Stops the set-up when a table is missing or is not the expected one. Otherwise the level and
    // bonus tests would fail later with misleading answers.
    ASSERT_NE(levels.find("MAX"), std::string::npos);
    ASSERT_NE(nodes.find(",war,"), std::string::npos);
    TestRegisterStringTable(CLAN_LEVEL_TABLE, levels);
    TestRegisterStringTable(CLAN_NODE_TABLE, nodes);
    Reset();
  }
  void TearDown() override {
    Reset();
    LuiTest::TearDown();
  }
  // This state lives outside the fixture object and would carry over from one test to the next, so
  // it is cleared both before and after a test. A test that sets up further state of this kind
  // needs a matching line here.
  static void Reset() {
    Clan_ResetForTest();
    FriendsList_SetForTest(0, nullptr, 0);
    RecentPlayers_SetForTest(0, nullptr, 0);
    PlayerCard_SetCachedForTest(0, 0, nullptr);
    *PlayerCard_GetQueueForTest() = {};
    PublisherVariables_SetReadyForTest(false);
    Live_SetOnlineServiceConnectedForTest(false);
    QZSteam_SetLoggedOnForTest(false);
    Playlist_SetGameTypeSlotsForTest(0, nullptr, 0);
    UI_SetPlaylistFlagForTest(2, 0);
    UI_SetPlaylistTreeForTest(nullptr);
  }

  static ClanRecord* Own() { return Clan_GetRecord(0); }
  // A ready clan of five members at level 4 with 1200 XP.
  static ClanRecord* ReadyClan(const char* name = "Wolves", const char* tag = "WLF") {
    // Fills the live record in place and touches just the fields below. Others, such as rewardMask
    // or nodeBonus, keep what the test stored earlier, so a loop that calls this again has to set
    // them itself.
    ClanRecord* r = Own();
    r->dataState = CLAN_STATE_READY;
    r->clanId = 0x1234;
    strcpy(r->name, name);
    strcpy(r->tag, tag);
    strcpy(r->motto, "Run together");
    r->memberCount = 5;
    r->level = 4;
    r->xp = 1200;
    r->xpToNext = 300;
    return r;
  }
  // Adds one person to two lists that are joined by the account id: members holds the role,
  // profiles holds the player id and the name. memberCount is a separate field and stays as it
  // was, so a test that needs it to agree must set it.
  static void AddMember(ClanRecord* r, uint64_t account, uint64_t player, const char* name, uint8_t role) {
    r->members[r->memberListCount++] = {account, role};
    ClanMemberProfile& p = r->profiles[r->profileCount++];
    p.accountId = account;
    p.playerId = player;
    strcpy(p.name, name);
  }

  // Evaluates the rows in the order given. That order matters for rows with side effects, such as
  // the invite questions that move a selection.
  void ExpectRows(const RowCase* cases, size_t count) {
    for (size_t i = 0; i < count; i++) EXPECT_EQ(Global(cases[i].expression), cases[i].expected) << cases[i].expression;
  }
  // Deduces the length from a braced list, so a test can write its rows inline without naming an
  // array or counting it.
  template <size_t N>
  void ExpectRows(const RowCase (&cases)[N]) {
    ExpectRows(cases, N);
  }
};

TEST_F(LuiClanTest, LevelAndXpToNextFollowTheMembersAndXp) {
  const struct {
    uint32_t members, xp, xpToNext;
    uint8_t level;
    const char* shownLevel;
    const char* shownToNext;
  } cases[] = {
      {5, 0, 0, 9, "1", "750"},    // members, no XP: level 1 whatever is stored
      {5, 0, 40, 9, "1", "40"},    // a stored XP to next stays
      {5, 10, 0, 9, "9", "0"},     // XP earned: the stored values
      {0, 0, 0, 0, "0", "0"},      // no clan at all
  };
  for (const auto& c : cases) {
    ClanRecord* r = ReadyClan();
    r->memberCount = c.members;
    r->xp = c.xp;
    r->xpToNext = c.xpToNext;
    r->level = c.level;
    // The single rows and the info table are both asked, so the derived level has to be the same
    // on either path. In the first case the stored level 9 must not show through, because the
    // members have no XP.
    EXPECT_EQ(Global("Clan.GetLevel(0)"), c.shownLevel) << c.members << " " << c.xp;
    EXPECT_EQ(Global("Clan.GetXPToNext(0)"), c.shownToNext) << c.members << " " << c.xp;
    EXPECT_EQ(Global("Clan.GetClanInfo(0).level"), c.shownLevel);
    EXPECT_EQ(Global("Clan.GetClanInfo(0).xpToNext"), c.shownToNext);
  }
  // The stored progress is a percentage and the rows give a fraction, so 50 reads as 0.5.
  Own()->levelProgress = 50;
  EXPECT_EQ(Global("Clan.GetNextLevelProgress(0)"), "0.5");
  EXPECT_EQ(Global("Clan.GetClanInfo(0).nextLevelProgress"), "0.5");
}

TEST_F(LuiClanTest, TheInfoTagIsFramedByTheRewardStyle) {
  // Bit 26 wins over bit 11: with both set the tag gets the same ^1 frame as with 26 alone. With
  // neither, plain brackets remain, and an empty tag gets no brackets even when a style bit is
  // set.
  const struct {
    const char* tag;
    uint64_t mask;
    const char* shown;
  } cases[] = {
      {"WLF", (1ull << 11) | (1ull << 26), "[^1WLF^7]"},
      {"WLF", 1ull << 26, "[^1WLF^7]"},
      {"WLF", 1ull << 11, "[^3WLF^7]"},
      {"WLF", 0, "[WLF]"},
      {"", 1ull << 26, ""},
      // Colour codes from the service never reach the frame.
      {"^2WF", 0, "[WF]"},
  };
  for (const auto& c : cases) {
    ClanRecord* r = ReadyClan("Wolves", c.tag);
    r->rewardMask = c.mask;
    EXPECT_EQ(Global("Clan.GetClanInfo(0).tag"), c.shown) << c.tag << " " << c.mask;
  }
  // The plain tag row shows no frame, and nothing without a clan name.
  ReadyClan("Wolves", "WLF");
  EXPECT_EQ(Global("Clan.GetTag(0)"), "WLF");
  // Emptying the name alone is enough to hide the tag, although the tag field still holds WLF.
  Own()->name[0] = '\0';
  EXPECT_EQ(Global("Clan.GetTag(0)"), "");
}

TEST_F(LuiClanTest, RewardsAndTokens) {
  ClanRecord* r = ReadyClan();
  // Three bits are set, 0, 11 and 63, which gives the reward count of 3. Entitlement 127 and
  // entitlement -1 both come down to bit 63 modulo 64.
  r->rewardMask = 1ull | (1ull << 11) | (1ull << 63);
  // This number has 17 digits and the expected text has 16: the last digit, 7, is cut off and not
  // rounded.
  r->tokenCount = 12345678901234567ull;
  ExpectRows({
      {"Clan.GetRewardCount(0)", "3"},
      {"Clan.GetClanInfo(0).rewardCount", "3"},
      {"Clan.IsEntitlementUnlocked(0, 63)", "true"},
      {"Clan.IsEntitlementUnlocked(0, 127)", "true"},  // taken modulo 64
      {"Clan.IsEntitlementUnlocked(0, -1)", "true"},
      {"Clan.IsEntitlementUnlocked(0, 11)", "true"},
      {"Clan.IsEntitlementUnlocked(0, 12)", "false"},
      {"Clan.GetTokenCountAsString(0)", "1234567890123456"},
  });
  // Zero must come out as the digit and not as an empty text.
  r->tokenCount = 0;
  EXPECT_EQ(Global("Clan.GetTokenCountAsString(0)"), "0");
}

TEST_F(LuiClanTest, NameMottoAndCountWaitForTheData) {
  ClanRecord* r = ReadyClan();
  r->background = 7;
  // 1.5 and 62.5 are exact in binary, so the float turns into precisely these digits and the text
  // comparison holds.
  r->kdRatio = 1.5f;
  r->winPercent = 62.5f;
  ExpectRows({
      {"Clan.GetName(0)", "Wolves"},
      {"Clan.GetMotto(0)", "Run together"},
      {"Clan.GetMemberCount(0)", "5"},
      {"Clan.GetBackground(0)", "7"},
      {"Clan.GetKDRatio(0)", "1.5"},
      {"Clan.GetWinPercent(0)", "62.5"},
      {"Clan.GetCurrentXP(0)", "1200"},
      {"Clan.GetClanInfo(0).clanName", "Wolves"},
      {"Clan.GetClanInfo(0).motto", "Run together"},
      {"Clan.GetClanInfo(0).background", "7"},
      {"Clan.GetClanInfo(0).kdRatio", "1.5"},
  });
  // A state other than ready. The single rows then fall back to the placeholder text and to 0,
  // while the info table goes on showing the stored count.
  r->dataState = 3;
  ExpectRows({
      {"Clan.GetName(0)", "MENU_NO_CLAN_HEADER"},
      {"Clan.GetMotto(0)", "MENU_NO_CLAN_HEADER"},
      {"Clan.GetMemberCount(0)", "0"},
      {"Clan.GetClanInfo(0).memberCount", "5"},  // as stored
  });
  // A controller no record exists for reads no clan.
  EXPECT_EQ(Global("Clan.GetName(9)"), "MENU_NO_CLAN_HEADER");
  // A negative controller must be handled like one that is too high: the row answers no and does
  // not raise.
  EXPECT_EQ(Global("Clan.AlreadyMember(-3)"), "false");
}

TEST_F(LuiClanTest, TextsAreCleanedAndCutToTheirFields) {
  // Colour codes and a marker byte in the name; a motto that fills its field unterminated.
  ClanRecord* r = ReadyClan("^1Wol\x1f^5ves");
  // Fills the whole field and leaves no terminator, so the row has to stop at the field's size by
  // itself. The expected length is one less than the size, as one byte goes to the terminator.
  memset(r->motto, 'm', sizeof(r->motto));
  EXPECT_EQ(Global("Clan.GetName(0)"), "Wolves");
  EXPECT_EQ(Global("Clan.GetMotto(0)"), std::string(CLAN_MOTTO_SIZE - 1, 'm'));
  EXPECT_EQ(Global("#Clan.GetClanInfo(0).motto"), std::to_string(CLAN_MOTTO_SIZE - 1));
  memset(r->name, 'n', sizeof(r->name));
  EXPECT_EQ(Global("#Clan.GetName(0)"), std::to_string(CLAN_NAME_SIZE - 1));
  // A colour code at the end of an unterminated field.
  memset(r->tag, 'T', sizeof(r->tag));
  // Puts a colour code into the last two bytes. Cutting the text to its size first would split the
  // code and leave a lone caret; the expected result is just the letters in front of it.
  r->tag[CLAN_TAG_SIZE - 2] = '^';
  r->tag[CLAN_TAG_SIZE - 1] = '1';
  EXPECT_EQ(Global("Clan.GetTag(0)"), "TTTT");
  EXPECT_EQ(Global("Clan.GetClanInfo(0).tag"), "[TTTT]");  // A two-byte character across the end of the name's field is left out whole.
  memset(r->name, 'n', sizeof(r->name));
  // These two bytes are one UTF-8 character. Room for the terminator leaves space for its first
  // byte alone, so the whole character is dropped and the length is the size less 2.
  r->name[CLAN_NAME_SIZE - 2] = '\xc3';
  r->name[CLAN_NAME_SIZE - 1] = '\xa9';
  EXPECT_EQ(Global("#Clan.GetName(0)"), std::to_string(CLAN_NAME_SIZE - 2));
}

TEST_F(LuiClanTest, TheSwitchesWaitForThePublisherAndFollowTheRole) {
  EXPECT_EQ(Global("Clan.IsEnabled()"), "false");
  Dvar_SetIntByHash(CLAN_DVAR_ENABLED, "clan_enabled", 1);
  EXPECT_EQ(Global("Clan.IsEnabled()"), "false");  // the switch is on, the publisher's files are not here
  PublisherVariables_SetReadyForTest(true);
  // The row needs both the switch and the publisher's files, and it puts up with surplus
  // arguments, unlike the rows that check their argument count.
  EXPECT_EQ(Global("Clan.IsEnabled(1, 2, 3)"), "true");
  Dvar_SetIntByHash(CLAN_DVAR_ENABLED, "clan_enabled", 0);
  EXPECT_EQ(Global("Clan.IsEnabled()"), "false");

  // The answers are joined in this order, so it has to match the words in the expected strings
  // below.
  const char* const rows[] = {"AlreadyMember", "AmILeader", "CanIKickMember", "CanIChangeMemberStatus",
                              "CanAccessClanManage"};
  // A role counts only together with a clan id: the leader role with id 0 gives five times false.
  // A co-leader may open the management screen but may not kick members or change their status.
  const struct {
    uint64_t clanId;
    uint8_t role;
    const char* expected;  // one answer per row above
  } cases[] = {
      {0, CLAN_ROLE_LEADER, "false false false false false"},
      {7, CLAN_ROLE_MEMBER, "true false false false false"},
      {7, CLAN_ROLE_COLEADER, "true false false false true"},
      {7, CLAN_ROLE_LEADER, "true true true true true"},
  };
  for (const auto& c : cases) {
    Own()->clanId = c.clanId;
    Own()->ownRole = c.role;
    std::string answers;
    for (const char* row : rows) answers += (answers.empty() ? "" : " ") + Global((std::string("Clan.") + row + "(0)").c_str());
    EXPECT_EQ(answers, c.expected) << c.clanId << " " << int(c.role);
    // These three answers are the same for all four cases, so they depend on neither the clan id
    // nor the role.
    EXPECT_EQ(Global("Clan.CanAcceptInvites(0)"), "true");
    EXPECT_EQ(Global("Clan.CanIUploadEmblemToClan()"), "false");
    EXPECT_EQ(Global("Clan.CanISendInviteToLiveParty(0, 1)"), "false");
  }
  EXPECT_EQ(Global("Clan.IsDownloadingData(0)"), "false");
  Clan_SetDownloadingForTest(true, true);
  EXPECT_EQ(Global("Clan.IsDownloadingData(0)"), "true");
  EXPECT_EQ(Global("Clan.IsDownloadingRemoteData()"), "true");
}

TEST_F(LuiClanTest, ProposalsAndIndicesOutsideTheTen) {
  ClanProposals* p = Clan_GetProposals(0);
  p->held = 2;
  p->received = 14;
  // Indices count from zero, so this is the second of the two proposals held, and the first one
  // stays empty. The leader's name is stored here and shows in the info table, while the separate
  // leader-name row is expected to give an empty text.
  ClanProposal& first = p->proposals[1];
  strcpy(first.clanName, "Owls");
  strcpy(first.leaderName, "Hoot");
  strcpy(first.senderName, "^3Screech");
  first.senderRank = 40;
  first.level = 6;
  first.memberCount = 12;
  first.kdRatio = 0.75f;
  first.winPercent = 55.5f;
  first.hoursPlayed = 300;
  first.warsWon = 4;
  first.totalCP = 9000;
  ExpectRows({
      {"Clan.GetNumProposals(0)", "2"},
      {"Clan.GetTotalNumProposals(0)", "14"},
      {"Clan.GetProposalClanName(0, 1)", "Owls"},
      {"Clan.GetProposalClanLeaderName(0, 1)", ""},
      {"Clan.GetProposalClanLevel(0, 1)", "6"},
      {"Clan.GetProposalClanKD(0, 1)", "0.75"},
      {"Clan.GetProposalClanMemberCount(0, 1)", "12"},
      {"Clan.GetProposalInfo(0, 1).leaderName", "Hoot"},
      {"Clan.GetProposalInfo(0, 1).senderName", "Screech"},
      {"Clan.GetProposalInfo(0, 1).senderRank", "40"},
      {"Clan.GetProposalInfo(0, 1).clanName", "Owls"},
      {"Clan.GetProposalInfo(0, 1).winPercent", "55.5"},
      {"Clan.GetProposalInfo(0, 1).hoursPlayed", "300"},
      {"Clan.GetProposalInfo(0, 1).warsWon", "4"},
      {"Clan.GetProposalInfo(0, 1).totalCP", "9000"},
  });
  // More held than the ten kept counts as ten.
  p->held = 300;
  EXPECT_EQ(Global("Clan.GetNumProposals(0)"), "10");
  // With the count limited to ten the valid indices are 0 to 9. The list takes the nearest value
  // on either side and two very large ones, each of which must read as an empty proposal.
  for (const char* index : {"10", "-1", "1e9", "-1e9"}) {
    const std::string args = std::string("(0, ") + index + ")";
    EXPECT_EQ(Global(("Clan.GetProposalClanName" + args).c_str()), "") << index;
    EXPECT_EQ(Global(("Clan.GetProposalClanLevel" + args).c_str()), "0") << index;
    EXPECT_EQ(Global(("Clan.GetProposalInfo" + args + ".senderName").c_str()), "") << index;
    ASSERT_EQ(Run("Clan.AcceptClanProposal" + args + " Clan.DeclineClanProposal" + args), "");
    // Operation 0 means that no request was started.
    EXPECT_EQ(Clan_GetLastRequestForTest()->operation, 0) << index;
  }
  ASSERT_EQ(Run("Clan.AcceptClanProposal(0, 1)"), "");
  EXPECT_EQ(Clan_GetLastRequestForTest()->operation, 5);
  EXPECT_EQ(Clan_GetLastRequestForTest()->argument, 1);
  // Index 9 is the last valid one while ten proposals count as held, so this call must go through
  // where index 10 did not.
  ASSERT_EQ(Run("Clan.DeclineClanProposal(0, 9)"), "");
  EXPECT_EQ(Clan_GetLastRequestForTest()->operation, 6);
  EXPECT_EQ(Clan_GetLastRequestForTest()->argument, 9);
}

TEST_F(LuiClanTest, ManagementRowsStartTheirRequests) {
  // The operation numbers tell the requests apart. The two role rows share operation 8 and differ
  // in the role passed as the argument, so both columns have to be checked.
  const struct {
    const char* call;
    int operation;
    int argument;
  } cases[] = {
      {"Clan.Create(0)", 1, 0},
      {"Clan.KickMemberFromClan(0)", 7, 0},
      {"Clan.SetToCoLeader(0)", 8, CLAN_ROLE_COLEADER},
      {"Clan.SetToClanMember(0)", 8, CLAN_ROLE_MEMBER},
      {"Clan.LeaveClan(0)", 9, 0},
      {"Clan.TransferLeadership(0)", 10, 0},
      {"Clan.SavePlayerEmblemToClan(0, 33)", 11, 0},
  };
  for (const auto& c : cases) {
    // Clears the last request, so that a row which starts nothing cannot pass on what the previous
    // case left.
    Clan_ResetForTest();
    ASSERT_EQ(Run(c.call), "") << c.call;
    EXPECT_EQ(Clan_GetLastRequestForTest()->operation, c.operation) << c.call;
    EXPECT_EQ(Clan_GetLastRequestForTest()->argument, c.argument) << c.call;
  }
  // Reads the request left by the final case of the loop, so the emblem call has to stay last in
  // the table.
  EXPECT_EQ(Clan_GetLastRequestForTest()->emblem, 33);
  EXPECT_FALSE(Clan_GetLastRequestForTest()->hasText || Clan_GetLastRequestForTest()->hasTag);
  // This row takes an argument of the wrong kind without raising an error.
  EXPECT_EQ(Run("Clan.InviteLivePartyToClan('anything')"), "");
}

TEST_F(LuiClanTest, SavingThePublicProfileAsksForOnlyWhatIsGiven) {
  ReadyClan("Wolves", "WLF");
  Own()->background = 4;
  ASSERT_EQ(Run("Clan.SavePublicProfile(0, nil, 'NEW', nil, nil)"), "");
  // The pointer is fetched once and read again after the second save below, which relies on the
  // request being rewritten in place.
  const ClanRequestForTest* q = Clan_GetLastRequestForTest();
  EXPECT_EQ(q->operation, 11);
  EXPECT_FALSE(q->hasText);
  EXPECT_FALSE(q->hasMotto);
  EXPECT_TRUE(q->hasTag);
  EXPECT_STREQ(q->tag, "NEW");
  // Values that were not given are marked by -1 for the background and the emblem, while the texts
  // have has flags of their own. An argument of nil therefore differs from an empty text or a 0.
  EXPECT_EQ(q->background, -1);
  EXPECT_EQ(q->emblem, -1);
  // Without the clan service nothing is stored: the shown profile stays as downloaded.
  EXPECT_EQ(Global("Clan.GetTag(0)"), "WLF");
  EXPECT_EQ(Global("Clan.GetMotto(0)"), "Run together");
  EXPECT_EQ(Global("Clan.GetBackground(0)"), "4");
  // Numbers stand for their texts; a number background is kept.
  ASSERT_EQ(Run("Clan.SavePublicProfile(0, 'hello', 42, 'Onwards', 9)"), "");
  EXPECT_STREQ(q->text, "hello");
  EXPECT_STREQ(q->tag, "42");
  EXPECT_STREQ(q->motto, "Onwards");
  EXPECT_EQ(q->background, 9);
}

TEST_F(LuiClanTest, TheShownTagTakesTheRewardStyleOnceClansAreAllowed) {
  ReadyClan()->rewardMask = 1ull << 26;
  ASSERT_EQ(Run("Clan.SetTag(0, 1)"), "");
  // A value that counts as on is stored as the style the clan has earned: 3 with bit 26, 2 with
  // bit 11 and 1 with neither. Off is stored as 0. Storing does not wait for clans to be allowed,
  // though the row that reads the value back does.
  EXPECT_EQ(GamerProfile_Get(0)->useCobaltClanTag, 3);
  // The profile row also asks whether clans are allowed: publisher, switch and sign-in.
  EXPECT_EQ(Global("Engine.GetProfileDataUseCobaltClanTag(0)"), "false");
  // The conditions are met one after another, and the answer must stay false until the sign-in
  // completes them.
  PublisherVariables_SetReadyForTest(true);
  Dvar_SetIntByHash(CLAN_DVAR_ENABLED, "clan_enabled", 1);
  EXPECT_EQ(Global("Engine.GetProfileDataUseCobaltClanTag(0)"), "false");
  QZSteam_SetLoggedOnForTest(true);
  EXPECT_EQ(Global("Engine.GetProfileDataUseCobaltClanTag(0)"), "true");
  Own()->rewardMask = 1ull << 11;
  ASSERT_EQ(Run("Clan.SetTag(0, 0.5)"), "");  // read as the integer 0: off
  EXPECT_EQ(GamerProfile_Get(0)->useCobaltClanTag, 0);
  // A negative number counts as on, and the style comes from bit 11, which is the one set at this
  // point.
  ASSERT_EQ(Run("Clan.SetTag(0, -2)"), "");
  EXPECT_EQ(GamerProfile_Get(0)->useCobaltClanTag, 2);
  Own()->rewardMask = 0;
  ASSERT_EQ(Run("Clan.SetTag(0, 7)"), "");
  EXPECT_EQ(GamerProfile_Get(0)->useCobaltClanTag, 1);
  ASSERT_EQ(Run("Clan.SetTag(0, 0)"), "");
  EXPECT_EQ(Global("Engine.GetProfileDataUseCobaltClanTag(0)"), "false");
}

TEST_F(LuiClanTest, InvitesAskAboutTheSelectionAndSendToTheStoredPlayer) {
  FriendEntry friends[4] = {};
  // The friends get the ids 0x100 to 0x103, so the id seen in an invitation tells which list index
  // it came from.
  for (int i = 0; i < 4; i++) friends[i].playerId = 0x100 + i;
  FriendsList_SetForTest(0, friends, 4);
  // Selecting and storing are two steps: the stored friend stays at index 3 while later questions
  // move the selection. The invitations at the end depend on this difference.
  FriendsList_Select(0, 3);
  FriendsList_StoreSelected(0);
  RecentPlayerEntry recent[2] = {};
  recent[0].playerId = 0x200;
  recent[1].playerId = 0x201;
  RecentPlayers_SetForTest(0, recent, 2);
  RecentPlayers_Select(0, 0);
  RecentPlayers_StoreSelected(0);
  ClanRecord* r = ReadyClan();
  // This member has the player id of friend 2, which makes that friend someone who is already in
  // the clan.
  AddMember(r, 1, 0x102, "Already", CLAN_ROLE_MEMBER);
  r->ownRole = CLAN_ROLE_COLEADER;

  // Offline: never.
  EXPECT_EQ(Global("Clan.CanISendInviteToFriend(0, 1)"), "false");
  Live_SetOnlineServiceConnectedForTest(true);
  QZSteam_SetLoggedOnForTest(true);
  // The order of these rows is part of the test, since asking about an index inside the list also
  // selects it. Index 4 answers false because friend 2 is still selected and is a member already;
  // after friend 1 the same question would give true.
  ExpectRows({
      {"Clan.CanISendInviteToFriend(0, 1)", "true"},
      {"Clan.CanISendInviteToFriend(0, 2)", "false"},  // already a member
      // Outside the list the selection stays on friend 2.
      {"Clan.CanISendInviteToFriend(0, 4)", "false"},
      {"Clan.CanISendInviteToFriend(0, -1)", "false"},
      {"Clan.CanISendInviteToRecentPlayer(0, 1)", "true"},
      // Past the 50 recent players the selection stays.
      {"Clan.CanISendInviteToRecentPlayer(0, 50)", "true"},
  });
  // Confirms that index 50 left the selection on entry 1 and did not clear it.
  EXPECT_EQ(RecentPlayers_GetSelectedId(0), 0x201u);
  // The friend and the connection are unchanged from the earlier true answer, so the plain member
  // role alone makes it false.
  r->ownRole = CLAN_ROLE_MEMBER;
  EXPECT_EQ(Global("Clan.CanISendInviteToFriend(0, 1)"), "false");
  r->ownRole = CLAN_ROLE_LEADER;
  // Even a leader cannot invite while clan data is being downloaded.
  Clan_SetDownloadingForTest(true, false);
  EXPECT_EQ(Global("Clan.CanISendInviteToFriend(0, 1)"), "false");

  // The selection is on friend 1 by now, so the expected 0x103 can come only from the friend
  // stored at the start.
  ASSERT_EQ(Run("Clan.InviteFriendToClan(0)"), "");
  EXPECT_EQ(Clan_GetMemberCallsForTest()->invited, 0x103u);  // the stored friend, not the selection
  ASSERT_EQ(Run("Clan.InviteRecentPlayerToClan(0)"), "");
  EXPECT_EQ(Clan_GetMemberCallsForTest()->invited, 0x200u);
}

TEST_F(LuiClanTest, BonusesInNodeOrder) {
  ClanRecord* r = ReadyClan();
  // A bonus index counts the nodes that have a bonus, not the nodes themselves: node 1 is bonus 0
  // and node 3 is bonus 1. Past the end the value is 0 and the type is empty. The modifier list
  // holds the same entries but starts at 1, as Lua lists do.
  r->nodeBonus[1] = 5;
  r->nodeBonus[3] = 3;
  ExpectRows({
      {"Clan.GetBonusCount(0)", "2"},
      {"Clan.GetBonusValueByIndex(0, 0)", "5"},
      {"Clan.GetBonusValueByIndex(0, 1)", "3"},
      {"Clan.GetBonusValueByIndex(0, 2)", "0"},
      {"Clan.GetBonusValueByIndex(0, -1)", "0"},
      {"Clan.GetBonusTypeByIndex(0, 0)", "CLANS_NODE_BONUS_WAR"},
      {"Clan.GetBonusTypeByIndex(0, 1)", "CLANS_NODE_BONUS_SD"},
      {"Clan.GetBonusTypeByIndex(0, 2)", ""},
      {"#Clan.GetIntelData(0).modifierList", "2"},
      {"Clan.GetIntelData(0).modifierList[1].bonusName", "CLANS_NODE_BONUS_WAR"},
      {"Clan.GetIntelData(0).modifierList[1].modValue", "5"},
      {"Clan.GetIntelData(0).modifierList[2].bonusName", "CLANS_NODE_BONUS_SD"},
      {"Clan.GetIntelData(0).modifierList[2].modValue", "3"},
  });
  // The last node counts; the variant node of a game type is its own.
  r->nodeBonus[19] = 8;
  // Node 19 is the third node with a bonus, so it appears as index 2 here and as entry 3 in the
  // list.
  EXPECT_EQ(Global("Clan.GetBonusTypeByIndex(0, 2)"), "CLANS_NODE_BONUS_GUN_VARIANT");
  EXPECT_EQ(Global("Clan.GetIntelData(0).modifierList[3].modValue"), "8");
}

TEST_F(LuiClanTest, WarStandingAndTheLastUnlock) {
  ClanRecord* r = ReadyClan();
  // The six war fields get different numbers, so a row that reads its neighbour's field fails.
  r->warPosition = 3;
  r->clanPoints = 4500;
  r->heldNodeCount = 2;
  r->division = 1;
  r->warWins = 11;
  r->activeTarget = 4;
  ExpectRows({
      {"Clan.GetClanPoints(0)", "4500"},
      {"Clan.GetHeldNodeCount(0)", "2"},
      {"Clan.GetWarPosition(0)", "3"},
      {"Clan.GetClanDivision(0)", "1"},
      {"Clan.GetActiveTarget(0)", "4"},
      {"Clan.GetClanWarInfo(0).cwRank", "3"},
      {"Clan.GetClanWarInfo(0).cwPoints", "4500"},
      {"Clan.GetClanWarInfo(0).cwNodesHeld", "2"},
      {"Clan.GetClanWarInfo(0).cwDivision", "1"},
      {"Clan.GetClanWarInfo(0).cwWins", "11"},
      {"Clan.GetClanWarInfo(0).cwActive", "false"},
      {"Clan.GetIntelData(0).activeTarget", "4"},
      {"Clan.GetIntelData(0).cwRank", "3"},
      {"Clan.GetIntelData(0).lastUnlock", "CLANS_UNLOCK_XP_BOOST"},  // level 4
      {"#Clan.GetIntelData(0).modifierList", "0"},
      {"Clan.GetCurrentClanWarName(1, 2)", ""},
      {"select('#', Clan.ViewHighlightGamercard(0))", "0"},
  });
  // The stored number has to arrive as a boolean, since 0 would count as true in Lua.
  r->warActive = 1;
  EXPECT_EQ(Global("Clan.GetClanWarInfo(0).cwActive"), "true");
  // Full progress overrides the level: at 100 the unlock is the one for everything, although the
  // level is still 4.
  r->levelProgress = 100;
  EXPECT_EQ(Global("Clan.GetIntelData(0).lastUnlock"), "CLANS_UNLOCK_ALL");
  // Taking the progress below 100 brings back the lookup by level, without which the missing row
  // for level 60 would not be reached.
  r->levelProgress = 99;
  r->level = 60;  // no such row
  EXPECT_EQ(Global("Clan.GetIntelData(0).lastUnlock"), "");
  // The lookup uses the derived level and not the stored one. Five members with no XP are at level
  // 1, so the row for level 1 is found while 60 is still stored.
  r->xp = 0;  // members without XP are at level 1
  EXPECT_EQ(Global("Clan.GetIntelData(0).lastUnlock"), "CLANS_UNLOCK_CLAN_TAG");
}

// Adds a small playlist tree and three game types to the clan set-up. In calls such as
// Clan.GetModifierForPlaylist(0, 0, 1) the last two arguments pick the category and the entry in
// that tree.
class LuiClanPlaylistTest : public LuiClanTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because its Reset takes away the playlist tree that is
    // installed below.
    LuiClanTest::SetUp();
    // Category 0: entry 0 is playlist 2, entry 1 is a category.
    tree_.categories[0].entryCount = 2;
    tree_.categories[0].entries[0] = {UI_PLAYLIST_ENTRY_PLAYLIST, 2};
    tree_.categories[0].entries[1] = {UI_PLAYLIST_ENTRY_CATEGORY, 1};
    UI_SetPlaylistTreeForTest(&tree_);
    // The first argument is the number that Slots refers to. Game type 3 is registered with a last
    // argument of 1, and the tests below expect it to match the variant node 13 and not its plain
    // node 3.
    Playlist_SetGameTypeForTest(1, "war", "TDM", 0);
    Playlist_SetGameTypeForTest(3, "sd", "SD", 1);
    Playlist_SetGameTypeForTest(4, "dom", "DOM", 0);
  }
  // Replaces the game types of playlist 2, the one that entry 0 points at. The list may hold at
  // most PLAYLIST_MAX_GAMETYPE_SLOTS numbers.
  static void Slots(std::initializer_list<uint8_t> gameTypes) {
    PlaylistGameTypeSlot slots[PLAYLIST_MAX_GAMETYPE_SLOTS] = {};
    int n = 0;
    for (uint8_t g : gameTypes) slots[n++] = {0, g};
    Playlist_SetGameTypeSlotsForTest(2, slots, n);
  }
  // UI_SetPlaylistTreeForTest is given the address of this member. Reset in TearDown replaces it
  // with null while the fixture still exists, so no pointer to a destroyed tree is left behind.
  UIPlaylistTree tree_ = {};
};

TEST_F(LuiClanPlaylistTest, AGameTypeTwiceInAPlaylistIsListedOnce) {
  ClanRecord* r = ReadyClan();
  r->nodeBonus[1] = 5;   // war
  r->nodeBonus[13] = 6;  // sd, variant
  r->nodeBonus[3] = 2;   // sd
  // War stands here twice but gives one entry with 5. The sd entry shows 6, the bonus of its
  // variant node, and not 2 or the sum 8. Game type 4 has no bonus and is left out, so two entries
  // remain.
  Slots({1, 3, 1, 4});
  ExpectRows({
      {"#Clan.GetModifierForPlaylist(0, 0, 0)", "2"},
      {"Clan.GetModifierForPlaylist(0, 0, 0)[1].gametypeAbbrv", "TDM"},
      {"Clan.GetModifierForPlaylist(0, 0, 0)[1].modValue", "5"},
      {"Clan.GetModifierForPlaylist(0, 0, 0)[2].gametypeAbbrv", "SD"},
      {"Clan.GetModifierForPlaylist(0, 0, 0)[2].modValue", "6"},  // the variant node
      {"#Clan.GetModifierForPlaylist(0, 0, 1)", "0"},             // a category entry
      {"type(Clan.GetModifierForPlaylist(0, 0, 1))", "table"},
  });
  // A playlist without any bonus gives an empty list.
  Slots({4});
  EXPECT_EQ(Global("#Clan.GetModifierForPlaylist(0, 0, 0)"), "0");
}

TEST_F(LuiClanPlaylistTest, TheTargetIsInAPlaylistOfItsGameType) {
  ClanRecord* r = ReadyClan();
  // The playlist has dom and war but not sd, which decides the rows for targets 2, 5 and 14 below.
  Slots({4, 1});
  // The target is stored as the node row plus one, which leaves 0 free for no target: 2 means row
  // 1 and 14 means row 13. The nodes end at row 19, so 21 is already past them.
  const struct {
    uint8_t target;
    int flag;
    const char* expected;
  } cases[] = {
      {0, 0, "false"},    // no target
      {2, 0, "true"},     // node row 1: war
      {2, 1, "false"},    // the playlist's flag byte
      {14, 0, "false"},   // node row 13: sd's variant, not in the playlist
      {5, 0, "true"},     // node row 4: dom
      {21, 0, "false"},   // past the nodes
      {255, 0, "false"},
  };
  for (const auto& c : cases) {
    r->activeTarget = c.target;
    UI_SetPlaylistFlagForTest(2, c.flag);
    EXPECT_EQ(Global("Clan.DoesPlaylistContainTarget(0, 0, 0)"), c.expected) << int(c.target) << " " << c.flag;
  }
  // Goes back to a target that is in the playlist, so the false answer that follows is due to the
  // category entry alone.
  r->activeTarget = 2;
  UI_SetPlaylistFlagForTest(2, 0);
  EXPECT_EQ(Global("Clan.DoesPlaylistContainTarget(0, 0, 1)"), "false");
  // With sd as the one game type, the war target no longer matches, while target 14, the sd
  // variant, now does.
  Slots({3});
  EXPECT_EQ(Global("Clan.DoesPlaylistContainTarget(0, 0, 0)"), "false");
  r->activeTarget = 14;
  EXPECT_EQ(Global("Clan.DoesPlaylistContainTarget(0, 0, 0)"), "true");
}

TEST_F(LuiClanTest, LeaderAndHighlightCards) {
  ClanRecord* r = ReadyClan();
  AddMember(r, 10, 0xA0, "Member", CLAN_ROLE_MEMBER);
  // Two members have the leader role, and the first in the list is the one the leader card shows.
  AddMember(r, 11, 0xB0, "^1Boss", CLAN_ROLE_LEADER);
  AddMember(r, 12, 0xC0, "Second", CLAN_ROLE_LEADER);
  // This member has the player id 0, so no card can be found and the name from the profile is all
  // that shows.
  AddMember(r, 13, 0, "NoPlatform", CLAN_ROLE_MEMBER);
  // Highlights hold account ids, not positions in the member list. 10 and 13 are found among the
  // members, while 99 matches nobody and gives an empty card.
  r->highlights[0] = 10;
  r->highlights[1] = 99;  // no such member
  r->highlights[2] = 13;
  PlayerCard boss = {};
  boss.rank = 41;
  boss.prestige = 2;
  // The two emblem values sit on either side of the limit: 1024 is shown as 0 and 1023 is kept.
  boss.emblemPatch[0] = 1024;  // out of range: 0
  boss.emblemBackground[0] = 1023;
  strcpy(boss.clanTag, "PLN");
  strcpy(boss.memberClanTag, "WLF");
  // Chooses which of the two tags the card shows: 1 gives the member tag WLF, and 0, tried further
  // down, gives PLN.
  boss.clanTagType = 1;
  PlayerCard member = {};
  member.gender = 1;
  member.shirt = 5;
  member.head = 6;
  // Cached cards are found by player id, while roles and highlights use the account id. The
  // member's profile links the two.
  PlayerCard_SetCachedForTest(0, 0xB0, &boss);
  PlayerCard_SetCachedForTest(0, 0xA0, &member);
  ExpectRows({
      {"Clan.GetLeaderPlayercard(0).hasPlatformInfo", "true"},
      {"Clan.GetLeaderPlayercard(0).gamertag", "Boss"},
      {"Clan.GetLeaderPlayercard(0).rank", "41"},
      {"Clan.GetLeaderPlayercard(0).prestige", "2"},
      {"Clan.GetLeaderPlayercard(0).patchEmblem", "0"},
      {"Clan.GetLeaderPlayercard(0).background", "1023"},
      {"Clan.GetLeaderPlayercard(0).clantag", "WLF"},
      {"Clan.GetHighlightName(0, 0)", "Member"},
      {"Clan.GetHighlightName(0, 1)", ""},
      {"Clan.GetHighlightName(0, 2)", "NoPlatform"},
      {"Clan.GetHighlightName(0, 3)", ""},
      {"Clan.GetHighlightName(0, -1)", ""},
      {"Clan.GetHighlightCacheInfo(0, 0).gamertag", "Member"},
      {"Clan.GetHighlightCacheInfo(0, 0).shirt", "5"},
      {"Clan.GetHighlightCacheInfo(0, 0).head", "6"},
      {"Clan.GetHighlightCacheInfo(0, 0).gender", "1"},
      {"Clan.GetHighlightCacheInfo(0, 1).hasPlatformInfo", "false"},
      {"Clan.GetHighlightCacheInfo(0, 1).gamertag", "nil"},
      {"Clan.GetHighlightCacheInfo(0, 2).gamertag", "NoPlatform"},  // not cached: the name alone
      {"Clan.GetHighlightCacheInfo(0, 2).shirt", "0"},
      {"Clan.GetHighlightCacheInfo(0, 7).hasPlatformInfo", "false"},
  });
  boss.clanTagType = 0;
  // Empties the cache with a null card, as Reset does, before the changed card goes in. The other
  // member's card is gone after this, so later checks should ask about the leader alone.
  PlayerCard_SetCachedForTest(0, 0, nullptr);
  PlayerCard_SetCachedForTest(0, 0xB0, &boss);
  EXPECT_EQ(Global("Clan.GetLeaderPlayercard(0).clantag"), "PLN");
  // With no leader left, the card must be empty, even though the card for 0xB0 is still cached.
  for (ClanMember& m : r->members) m.role = CLAN_ROLE_MEMBER;
  EXPECT_EQ(Global("Clan.GetLeaderPlayercard(0).hasPlatformInfo"), "false");
  EXPECT_EQ(Global("Clan.GetLeaderPlayercard(0).gamertag"), "nil");
}

TEST_F(LuiClanTest, CardDownloadsQueueTheLeaderAndHighlights) {
  ClanRecord* r = ReadyClan();
  AddMember(r, 11, 0xB0, "Boss", CLAN_ROLE_LEADER);
  AddMember(r, 10, 0xA0, "Member", CLAN_ROLE_MEMBER);
  // The same account is highlighted twice to show that it is queued once. The remaining highlights
  // are left unset and add nothing, so the queue holds the leader first and then this member.
  r->highlights[0] = 10;
  r->highlights[1] = 10;
  EXPECT_EQ(Global("Clan.IsDownloadingClanPlayercards(0)"), "false");
  ASSERT_EQ(Run("Clan.DownloadClanPlayercardCache(0)"), "");
  const PlayerCardQueueForTest* queue = PlayerCard_GetQueueForTest();
  ASSERT_EQ(queue->count, 2);  // absent highlights and repeats are not queued
  EXPECT_EQ(queue->ids[0], 0xB0u);
  EXPECT_EQ(queue->ids[1], 0xA0u);
  EXPECT_EQ(Global("Clan.IsDownloadingClanPlayercards(0)"), "true");
  // The queued cards belong to the player's own clan, so the question about the viewed clan still
  // has to answer no.
  EXPECT_EQ(Global("Clan.IsDownloadingRemoteClanPlayercards(0)"), "false");

  ClanRecord* remote = Clan_GetRemoteRecord();
  AddMember(remote, 21, 0xD0, "Far", CLAN_ROLE_LEADER);
  ASSERT_EQ(Run("Clan.DownloadRemoteClanPlayercardCache(0)"), "");
  // The viewed clan's leader is added behind the two cards already waiting, and the queue is not
  // started afresh.
  EXPECT_EQ(queue->count, 3);
  EXPECT_EQ(Global("Clan.IsDownloadingRemoteClanPlayercards(0)"), "true");
}

TEST_F(LuiClanTest, TheViewedClan) {
  // The viewed clan has a record of its own. Its three members have no XP here, so the same level
  // rule as for the own clan gives level 1.
  ClanRecord* remote = Clan_GetRemoteRecord();
  strcpy(remote->name, "^2Foxes");
  strcpy(remote->tag, "FOX");
  remote->rewardMask = 1ull << 11;
  remote->memberCount = 3;
  remote->nodeBonus[0] = 4;
  remote->warPosition = 8;
  AddMember(remote, 31, 0xE0, "Vixen", CLAN_ROLE_LEADER);
  remote->highlights[2] = 31;
  // The remote bonus row returns two values, the amount and then the type. Past the last bonus it
  // still returns two, 0 and an empty text, so a script that takes both gets no nil.
  ExpectRows({
      {"Clan.GetRemoteName()", "Foxes"},
      {"Clan.GetRemoteClanInfo().clanName", "Foxes"},
      {"Clan.GetRemoteClanInfo().tag", "[^3FOX^7]"},
      {"Clan.GetRemoteClanInfo().level", "1"},
      {"Clan.GetRemoteClanWarInfo().cwRank", "8"},
      {"Clan.GetRemoteClanIntelData().modifierList[1].bonusName", "CLANS_NODE_BONUS_DM"},
      {"Clan.GetRemoteClanBonusCount()", "1"},
      {"select('#', Clan.GetRemoteClanBonusByIndex(0))", "2"},
      {"select(2, Clan.GetRemoteClanBonusByIndex(0))", "CLANS_NODE_BONUS_DM"},
      {"Clan.GetRemoteClanBonusByIndex(0)", "4"},
      {"select('#', Clan.GetRemoteClanBonusByIndex(1))", "2"},
      {"Clan.GetRemoteClanBonusByIndex(1)", "0"},
      {"select(2, Clan.GetRemoteClanBonusByIndex(1))", ""},
      {"Clan.GetRemoteLeaderPlayercard(0).gamertag", "Vixen"},
      {"Clan.GetRemoteHighlightCacheInfo(0, 2).gamertag", "Vixen"},
      {"Clan.GetRemoteHighlightCacheInfo(0, 0).hasPlatformInfo", "false"},
      // The player's own clan is another record.
      {"Clan.GetBonusCount(0)", "0"},
  });
  EXPECT_EQ(Global("Clan.IsRemoteViewEnabled()"), "false");
  // The remote view follows its own switch and, unlike Clan.IsEnabled, is on here without the
  // publisher's files being ready.
  Dvar_SetIntByHash(CLAN_DVAR_REMOTE_VIEW, "clan_remoteViewEnabled", 1);
  EXPECT_EQ(Global("Clan.IsRemoteViewEnabled('ignored')"), "true");
}

TEST_F(LuiClanTest, EntitlementsFollowTheUnlockTable) {
  // The project's items, each unlocked by a challenge of its row: row 1 is locked, row 2 not.
  TestRegisterStringTable("mp/unlocktable.csv", q7test::UnlockStates::Row("defaultweapon_mp", 0) +
                                                    q7test::UnlockStates::Row("specialty_bulletaccuracy", 1) +
                                                    q7test::UnlockStates::Row("specialty_fastreload", 2));
  DDL_TestReset(true);
  q7test::UnlockStates data(3);
  // The states belong to the three rows in order: the 1 for row 1 makes its item unusable, and the
  // 0 for row 2 leaves its item usable. A name that is not in the table answers false and does not
  // raise.
  data.Publish({0, 1, 0});
  ExpectRows({
      {"Clan.CanUseEntitlement(0, 'specialty_bulletaccuracy')", "false"},
      {"Clan.CanUseEntitlement(0, 'specialty_fastreload')", "true"},
      {"Clan.CanUseEntitlement(0, 'not_an_item')", "false"},
  });
}

TEST_F(LuiClanTest, TheClanTableHoldsEveryRowOnce) {
  // Counts the functions in the table, so adding or removing a row means changing this number.
  EXPECT_EQ(Global("(function() local n = 0 for _, f in pairs(Clan) do n = n + (type(f) == 'function' and 1 or 0) end return n end)()"),
            "81");
}

TEST_F(LuiClanTest, WrongArgumentsRaiseAndStartNothing) {
  // Covers arguments that are missing, surplus or of the wrong type. The public profile row wants
  // exactly five: nil may stand for a value that is not given, but not for the controller.
  const char* const calls[] = {
      "Clan.GetName()",
      "Clan.GetName(0, 1)",
      "Clan.GetName('zero')",
      "Clan.GetLevel({})",
      "Clan.IsEntitlementUnlocked(0)",
      "Clan.IsEntitlementUnlocked(0, 'x')",
      "Clan.GetProposalInfo(0)",
      "Clan.AcceptClanProposal(0)",
      "Clan.DeclineClanProposal(0, 1, 2)",
      "Clan.LeaveClan()",
      "Clan.SetTag(0)",
      "Clan.SavePublicProfile(0, nil, nil, nil)",
      "Clan.SavePublicProfile(0, nil, nil, nil, nil, nil)",
      "Clan.SavePublicProfile(nil, nil, nil, nil, nil)",
      "Clan.SavePublicProfile(0, {}, nil, nil, nil)",
      "Clan.SavePublicProfile(0, nil, nil, nil, 'x')",
      "Clan.SavePlayerEmblemToClan(0)",
      "Clan.GetBonusValueByIndex(0)",
      "Clan.GetModifierForPlaylist(0, 0)",
      "Clan.DoesPlaylistContainTarget(0, 0, {})",
      "Clan.CanUseEntitlement(0, {})",
      "Clan.GetRemoteClanBonusByIndex()",
      "Clan.GetRemoteHighlightCacheInfo(0)",
      "Clan.DownloadClanPlayercardCache()",
  };
  for (const char* call : calls) {
    EXPECT_EQ(Run(call), "(empty)") << call;
    // The arguments have to be checked before any work begins. A row that started its request and
    // raised afterwards would be caught here.
    EXPECT_EQ(Clan_GetLastRequestForTest()->operation, 0) << call;
  }
  // Covers the card download call, which fills the queue and leaves no clan request to look at.
  EXPECT_EQ(PlayerCard_GetQueueForTest()->count, 0);
}

}  // namespace
