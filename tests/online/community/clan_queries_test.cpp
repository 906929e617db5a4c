// The clan's member list: its order and the cursor that follows the selected member.

#include "online/community/clan_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/community/friends_list.h"

namespace {

struct Member {
  uint64_t account;
  uint64_t platformId;
  const char* name;
};

// A clan of these members, each with a private profile (listed in reverse, as the service may).
ClanData* Clan(const std::vector<Member>& members) {
  static ClanData data;
  Clan_ResetData(&data);
  data.memberCount = static_cast<int32_t>(members.size());
  for (size_t i = 0; i < members.size(); i++) {
    data.members[i].accountId = qvAccountId(members[i].account, "Sorrel");
    PrivateTeamMemberProfile& p = data.privateProfiles[members.size() - 1 - i];
    p.userId = members[i].account;
    p.platformId = members[i].platformId;
    snprintf(p.platformName, sizeof(p.platformName), "%s", members[i].name);
  }
  data.selectedMember = qvAccountId();
  data.selectedRow = data.firstVisibleRow = 0;
  return &data;
}

std::vector<uint64_t> Order(const ClanData* data) {
  std::vector<uint64_t> out;
  for (int i = 0; i < data->memberCount; i++) out.push_back(data->members[i].accountId.id);
  return out;
}

class ClanQueriesTest : public ::testing::Test {
 protected:
  void TearDown() override { FriendsList_SetForTest(0, nullptr, 0); }
};

TEST_F(ClanQueriesTest, OnlineFriendsComeFirstThenNamesIgnoringCaseAndMembersWithoutIdsLast) {
  const FriendEntry friends[] = {{0x200, 6, 0, {}, false, 0}, {0x300, 0, 0, {}, false, 0}};
  FriendsList_SetForTest(0, friends, 2);
  ClanData* data = Clan({{1, 0, "aaron"},            // no platform id: last
                         {2, 0x300, "zed"},          // a friend who is offline: class 4
                         {3, 0x400, "Bob"},          // not a friend: class 4
                         {4, 0x200, "yvonne"},       // a friend playing: state 6 first
                         {5, 0x500, "alice"}});
  Clan_SortMembers(0, data);
  EXPECT_EQ((std::vector<uint64_t>{4, 5, 3, 2, 1}), Order(data));
  EXPECT_EQ(0, Clan_MemberOnlineClass(0, 0));
  EXPECT_EQ(6, Clan_MemberOnlineClass(0, 0x200));
  EXPECT_EQ(FRIEND_STATE_OFFLINE, Clan_MemberOnlineClass(0, 0x999));
}

TEST_F(ClanQueriesTest, TheSelectedMemberStaysSelectedAcrossASortButNotTheFirstAfterADownload) {
  ClanData* data = Clan({{1, 0x10, "carol"}, {2, 0x20, "bert"}, {3, 0x30, "al"}});
  data->selectedMember = data->members[0].accountId;  // carol, row 0
  Clan_SortMembers(0, data);                            // the first sort after the download
  EXPECT_EQ((std::vector<uint64_t>{3, 2, 1}), Order(data));
  EXPECT_EQ(0, data->selectedRow);
  EXPECT_EQ(0, data->firstSort);
  Clan_SortMembers(0, data);
  EXPECT_EQ(2, data->selectedRow) << "carol moved to the last row";
  data->selectedMember = qvAccountId(99, "Sorrel");  // gone from the clan
  data->selectedRow = 1;
  Clan_SortMembers(0, data);
  EXPECT_EQ(1, data->selectedRow);
  Clan_SortMembers(0, Clan({}));
}

TEST_F(ClanQueriesTest, TheCursorIsClampedToTheListAndTheTopRowFollowsIt) {
  struct Case {
    int members;
    int selectedMemberRow;  // -1: no selected member
    int visible, selected, top;
    int wantSelected, wantTop;
  } cases[] = {
      {0, -1, 5, 3, 2, 0, 0},      // no members
      {10, -1, 5, 20, 0, 9, 5},    // past the end: the last row, top scrolled to show it
      {10, -1, 5, 2, 4, 2, 2},     // top below the selection comes up to it
      {10, 7, 5, 0, 0, 7, 3},      // the selected member's row wins
      {10, -1, 5, 6, 2, 6, 2},     // within the window: unchanged
      {10, -1, 5, -1, 0, -1, 0},   // a negative value changes nothing
  };
  for (const Case& c : cases) {
    std::vector<Member> members;
    for (int i = 0; i < c.members; i++) members.push_back({uint64_t(i + 1), uint64_t(0x100 + i), "m"});
    ClanData* data = Clan(members);
    if (c.selectedMemberRow >= 0) data->selectedMember = data->members[c.selectedMemberRow].accountId;
    int selected = c.selected, top = c.top;
    Clan_SetMemberCursor(data, c.visible, &selected, &top);
    EXPECT_EQ(c.wantSelected, selected) << c.members << " " << c.selected << " " << c.top;
    EXPECT_EQ(c.wantTop, top) << c.members << " " << c.selected << " " << c.top;
    if (c.members > 0 && c.selected >= 0) {
      EXPECT_EQ(data->members[selected].accountId, data->selectedMember);
      EXPECT_EQ(selected, data->selectedRow);
      EXPECT_EQ(top, data->firstVisibleRow);
    }
  }
}

}  // namespace
