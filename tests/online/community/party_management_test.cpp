// The friends screen's party-management cursor over the private party's members with a player
// id: it follows the stored player, clamps and stores without one, selects and stores by list
// position, reads the lobby's record of a player while the party is not running, and reports
// only a player still in the party.

#include "online/community/party_management.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "online/party/party_lobby_members.h"
#include "online/platform/live_service.h"
#include "online/platform/live_tracker.h"
#include "support/party_lobby_records.h"

namespace {

constexpr uint64_t kBase = 0x5000;

class PartyManagementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PartyManagement_Reset();
    Fill({0, 2, 5, 6});
  }
  void TearDown() override {
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, nullptr);
    PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
    Live_SetOnlineServiceConnectedForTest(false);
    Tracker_ResetForTest();
    PartyManagement_Reset();
  }
  // Private-party members with ids at those slots (id kBase + slot), and one without an id.
  void Fill(std::initializer_list<int> slots) {
    party_ = PartyTestRecord{};
    party_.inParty = party_.running = true;
    for (int slot : slots) {
      party_.members[slot].status = PARTY_STATUS_PRESENT;
      party_.members[slot].playerId = kBase + static_cast<uint64_t>(slot);
    }
    party_.members[1].status = PARTY_STATUS_PRESENT;  // no player id: not in the list
    PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party_);
  }
  // The cursor update's (top, cursor) from the given ones.
  static std::pair<int, int> Update(int visible, int cursor, int top) {
    PartyManagement_UpdateCursor(0, visible, &cursor, &top);
    return {top, cursor};
  }
  PartyTestRecord party_;
};

TEST_F(PartyManagementTest, TheCursorFollowsTheStoredPlayerOrStoresTheOneAtTheCursor) {
  struct Step {
    const char* what;
    int visible, cursor, top;
    int wantTop, wantCursor;
    uint64_t wantStored;
  } const steps[] = {
      {"nobody stored: clamped to the last member and stored", 2, 9, 0, 2, 3, kBase + 6},
      {"the stored player wins over the cursor", 2, 0, 0, 2, 3, kBase + 6},
      {"a top below the cursor's window moves up to it", 1, 0, 3, 3, 3, kBase + 6},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(Update(s.visible, s.cursor, s.top), std::make_pair(s.wantTop, s.wantCursor)) << s.what;
    EXPECT_EQ(PartyManagement_GetStoredXuid(0), s.wantStored) << s.what;
    EXPECT_EQ(PartyManagement_GetCursorXuid(0), kBase + 6) << s.what;
  }
  EXPECT_EQ(PartyManagement_GetCursor(0)->memberCount, 4);
  // The stored player leaves: the cursor stays where it is asked and stores who is there.
  Fill({0, 2, 5});
  EXPECT_EQ(Update(2, 1, 0), std::make_pair(0, 1));
  EXPECT_EQ(PartyManagement_GetStoredXuid(0), kBase + 2);
  EXPECT_EQ(PartyManagement_GetCursor(0)->memberCount, 3);
  // An empty list puts both at 0 and stores nobody new.
  Fill({});
  EXPECT_EQ(Update(2, 1, 1), std::make_pair(0, 0));
  EXPECT_EQ(PartyManagement_GetCursorXuid(0), 0u);
  // Controllers outside the four change nothing.
  int cursor = 3, top = 3;
  PartyManagement_UpdateCursor(4, 2, &cursor, &top);
  EXPECT_EQ(cursor, 3);
  EXPECT_EQ(PartyManagement_GetCursor(-1), nullptr);
}

TEST_F(PartyManagementTest, SelectionStoresOnlyAPlayerStillInTheParty) {
  PartyManagement_Select(0, 2);
  EXPECT_EQ(PartyManagement_GetSelectedXuid(0), kBase + 5) << "the third member with an id";
  PartyManagement_Select(0, 9);
  EXPECT_EQ(PartyManagement_GetSelectedXuid(0), kBase + 5) << "past the list: unchanged";
  PartyManagement_StoreSelected(0);
  EXPECT_EQ(PartyManagement_GetStoredXuid(0), kBase + 5);
  EXPECT_EQ(PartyManagement_GetCursor(0)->secondStoredId, kBase + 5);
  Fill({0, 2});
  PartyManagement_StoreSelected(0);
  EXPECT_EQ(PartyManagement_GetCursor(0)->secondStoredId, kBase + 5) << "the selected player left";
  PartyManagement_Reset();
  EXPECT_EQ(PartyManagement_GetStoredXuid(0), 0u);
  EXPECT_EQ(PartyManagement_GetSelectedXuid(0), 0u);
}

TEST_F(PartyManagementTest, AMemberIsTheLobbysRecordWhileThePartyIsNotRunning) {
  PartyTestRecord lobby;
  lobby.inParty = lobby.running = true;
  lobby.members[4].status = PARTY_STATUS_PRESENT;
  lobby.members[4].playerId = kBase + 2;
  lobby.members[4].rank = 33;
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &lobby);
  ASSERT_NE(PartyManagement_GetMember(0, 2), nullptr);
  EXPECT_EQ(PartyManagement_GetMember(0, 2)->playerId, kBase + 2) << "display index 2 is slot 2 (slot 1 counts)";
  EXPECT_EQ(PartyManagement_GetMember(0, 2)->rank, 0u) << "the party's own record while it runs";
  party_.running = false;
  PartyTest_SetRecord(PARTY_PRIVATE_INSTANCE, &party_);
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &lobby);
  EXPECT_EQ(PartyManagement_GetMember(0, 2)->rank, 33u);
  EXPECT_EQ(PartyManagement_GetMember(0, 0)->playerId, kBase) << "a player the lobby lacks: the party's record";
  EXPECT_EQ(PartyManagement_GetMember(0, 9), nullptr);
}

TEST_F(PartyManagementTest, AReportNamesTheStoredPlayerOnlineWhileItIsAMember) {
  struct Case {
    const char* what;
    bool online;
    bool stillMember;
    int kind;
  } const cases[] = {
      {"offline", false, true, -1},
      {"the stored player left", true, false, -1},
      {"online, a member", true, true, 4},
  };
  for (const Case& c : cases) {
    Tracker_ResetForTest();
    Fill({0, 2, 5});
    PartyManagement_Select(0, 1);
    PartyManagement_StoreSelected(0);
    if (!c.stillMember) Fill({0, 5});
    Live_SetOnlineServiceConnectedForTest(c.online);
    PartyManagement_Report(0, 4);
    EXPECT_EQ(Tracker_GetLastEventForTest()->kind, c.kind) << c.what;
    if (c.kind >= 0) {
      EXPECT_EQ(Tracker_GetLastEventForTest()->playerId, kBase + 2) << c.what;
    }
  }
}

}  // namespace
