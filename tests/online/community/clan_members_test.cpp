// The membership clan's member list over a filled clan record: selections inside and outside
// the members, the stored member, what the selection shows, and reports.

#include <gtest/gtest.h>

#include <cstring>

#include "online/community/clan.h"
#include "online/community/clan_members.h"
#include "online/platform/live_service.h"
#include "online/platform/live_tracker.h"

namespace {

// Checks the clan member list against a record filled by hand, with no download involved. The
// fixture builds three members in clan record 0, and the tests then move the selection, read back
// what it shows, store it and report it. The getters work from the selection held in that record,
// while a report works from the stored member, so storing has to come first. The record, list and
// tracker are global state, which is why they are reset around the tests.
class ClanMembersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clan_ResetForTest();
    ClanMembers_ResetForTest();
    Tracker_ResetForTest();
    Live_SetOnlineServiceConnectedForTest(true);
    ClanRecord* r = Clan_GetRecord(0);
    r->dataState = CLAN_STATE_READY;
    r->clanId = 5;
    Add(r, 100, 0xA, "^1Alpha", CLAN_ROLE_LEADER);
    Add(r, 101, 0, "", CLAN_ROLE_MEMBER);
    Add(r, 102, 0xC, "Gamma", CLAN_ROLE_COLEADER);
  }
  void TearDown() override {
    Clan_ResetForTest();
    Tracker_ResetForTest();
    Live_SetOnlineServiceConnectedForTest(false);
  }
  // Appends to both arrays, so a member and its profile share an index as long as the two counts
  // start equal. The name is copied without a length check and must fit the profile's field.
  static void Add(ClanRecord* r, uint64_t account, uint64_t player, const char* name, uint8_t role) {
    r->members[r->memberListCount++] = {account, role};
    ClanMemberProfile& p = r->profiles[r->profileCount++];
    p = {account, player, {}};
    strcpy(p.name, name);
  }
};

TEST_F(ClanMembersTest, SelectionsOutsideTheMembersLeaveTheSelection) {
  const struct {
    int index;
    int selected;  // after the call, from a selection of 2
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-1, 2}, {99, 2}, {100, 2}, {1 << 30, 2}};
  // Selecting 2 first gives each case the same start, so a refused index shows up as 2 and not as
  // the result of the case before.
  for (const auto& c : cases) {
    ClanMembers_Select(0, 2);
    ClanMembers_Select(0, c.index);
    EXPECT_EQ(Clan_GetRecord(0)->memberSelected, c.selected) << c.index;
  }
  // A count beyond the profiles the record holds never reads past them.
  Clan_GetRecord(0)->profileCount = 5000;
  ClanMembers_Select(0, 150);
  EXPECT_EQ(Clan_GetRecord(0)->memberSelected, 2);
  // Index 99 is accepted under the inflated count while 150 is refused, so the limit is the
  // record's capacity and not the count alone. The slot was never filled, hence the empty name.
  ClanMembers_Select(0, 99);
  EXPECT_EQ(Clan_GetRecord(0)->memberSelected, 99);
  EXPECT_STREQ(ClanMembers_GetSelectedName(0), "");
}

TEST_F(ClanMembersTest, TheSelectedMemberShowsItsProfileAndRole) {
  const struct {
    int index;
    const char* name;
    uint64_t playerId;
    int role;
    const char* roleText;
  } cases[] = {
      {0, "Alpha", 0xA, CLAN_ROLE_LEADER, "CLANS_LEADER"},
      {1, "", 0, CLAN_ROLE_MEMBER, "CLANS_STATUS_MEMBER"},
      {2, "Gamma", 0xC, CLAN_ROLE_COLEADER, "CLANS_STATUS_COLEADER"},
  };
  for (const auto& c : cases) {
    ClanMembers_Select(0, c.index);
    EXPECT_STREQ(ClanMembers_GetSelectedName(0), c.name) << c.index;
    EXPECT_EQ(ClanMembers_GetSelectedPlayerId(0), c.playerId) << c.index;
    EXPECT_EQ(ClanMembers_GetSelectedRole(0), c.role) << c.index;
    EXPECT_STREQ(ClanMembers_GetSelectedRoleText(0), c.roleText) << c.index;
  }
  // A selection the record no longer holds shows nothing.
  Clan_GetRecord(0)->memberSelected = 250;
  // The bad index was written straight into the record, past the check in ClanMembers_Select, so
  // the getters have to check the range themselves.
  EXPECT_STREQ(ClanMembers_GetSelectedName(0), "");
  EXPECT_EQ(ClanMembers_GetSelectedPlayerId(0), 0u);
  EXPECT_STREQ(ClanMembers_GetPresence(0, 1000), "");
}

TEST_F(ClanMembersTest, StoringAndReporting) {
  ClanMembers_Report(0, 3);
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, -1);  // nobody stored: nothing recorded
  ClanMembers_Select(0, 2);
  ClanMembers_StoreSelected(0);
  EXPECT_EQ(Clan_GetRecord(0)->storedMember, 102u);
  Clan_GetRecord(0)->memberSelected = -4;
  ClanMembers_StoreSelected(0);  // no member there: the stored one stays
  EXPECT_EQ(Clan_GetRecord(0)->storedMember, 102u);
  // The selection is still -4 here, so the reported 102 can only come from the stored member. It
  // is the account id, not Gamma's player id 0xC.
  ClanMembers_Report(0, 3);
  EXPECT_EQ(Tracker_GetLastEventForTest()->playerId, 102u);
  EXPECT_EQ(Tracker_GetLastEventForTest()->kind, 3);
}

TEST_F(ClanMembersTest, MembersWithAPlatformIdCountOnceDownloaded) {
  EXPECT_EQ(ClanMembers_CountWithPlatformId(0), 2);
  Clan_SetDownloadingForTest(true, false);
  EXPECT_EQ(ClanMembers_CountWithPlatformId(0), 0);
  Clan_SetDownloadingForTest(false, false);
  Clan_GetRecord(0)->profileCount = 1u << 31;
  // The count would be negative if read as a signed 32-bit number. The answer is still 2, Alpha
  // and Gamma, because member 101 has player id 0.
  EXPECT_EQ(ClanMembers_CountWithPlatformId(0), 2);
}

}  // namespace
