/*
 * Feeds hand-built network messages to the user groups dispatcher and checks what they change in
 * the list of recent players and what is sent back. A test builds a body, Offer passes it in under
 * a message name, and Entry reads the player's record afterwards. Replies go through a hook that
 * stores them in s_sent, so nothing leaves the process. The fixture sets the local user, one met
 * player and three own groups beforehand, because the handlers compare and store against these.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/cmd_tokenizer.h"
#include "core/platform/sys_time.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "online/community/recent_players.h"
#include "online/community/user_groups.h"
#include "online/community/user_groups_popup.h"
#include "online/platform/live_service.h"
#include "online/platform/live_user.h"

namespace {

constexpr uint64_t kMe = 0x1100000000000007ull;
constexpr uint64_t kMet = 0x1100000000000100ull;
// Never added to the recent players, so messages under this id must leave the list alone.
constexpr uint64_t kStranger = 0x1100000000000200ull;

struct Sent {
  uint64_t to;
  std::vector<uint8_t> data;
};
std::vector<Sent> s_sent;
// The bytes are copied because the buffer belongs to the caller and may be gone when the test
// looks at it.
bool SendToLobbyMember(int, uint64_t playerId, const void* data, int size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  s_sent.push_back({playerId, std::vector<uint8_t>(bytes, bytes + size)});
  return true;
}

// The body after the message name: sender, the limit byte, the count byte, the ids.
std::vector<uint8_t> MyGroups(uint64_t sender, int limit, int count, std::vector<uint64_t> ids) {
  // The count byte is passed separately from the ids, so a body can claim more than it holds:
  // count 3 with two ids gives 8 + 1 + 1 + 16 = 26 bytes where 34 are announced.
  std::vector<uint8_t> out(8);
  memcpy(out.data(), &sender, 8);
  out.push_back(static_cast<uint8_t>(limit));
  out.push_back(static_cast<uint8_t>(count));
  for (uint64_t id : ids) {
    const size_t at = out.size();
    out.resize(at + 8);
    memcpy(out.data() + at, &id, 8);
  }
  return out;
}

std::vector<uint8_t> Id(uint64_t id) {
  std::vector<uint8_t> out(8);
  memcpy(out.data(), &id, 8);
  return out;
}

// The message name travels in the command tokenizer and the body in the NetMsg. Push and pop must
// stay paired, or the name would remain for the next call. The result tells whether the name
// belongs to this table, not whether the body was accepted.
bool Offer(const char* name, const std::vector<uint8_t>& body) {
  NetMsg msg;
  MSG_InitReadOnly(&msg, body.data(), static_cast<int>(body.size()));
  MSG_BeginReading(&msg);
  Cmd_PushTokenizer(name, 8);
  NetAdr from = {};
  const bool taken = UserGroups_DispatchMessage(0, from, &msg);
  Cmd_PopTokenizer();
  return taken;
}

const MetPlayer& Entry(uint64_t id) {
  const int pos = RecentPlayers_Find(0, id);
  EXPECT_GE(pos, 0);
  // A missing player fails the test through the EXPECT above; falling back to entry 0 only keeps
  // the index valid while the test runs on.
  return RecentPlayers_GetData(0)->entries[pos < 0 ? 0 : pos];
}

class UserGroupsMessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_sent.clear();
    Live_SetUserForTest(0, "Me", kMe);
    RecentPlayers_Init();
    RecentPlayers_Add(0, kMet, "met");
    // The position in this list is the bit number in commonMask: 10 is bit 0, 20 is bit 1 and 30
    // is bit 2.
    const uint64_t own[] = {10, 20, 30};
    UserGroups_SetGroupIdsForTest(0, own, 3);
    UserGroups_SetHooks({nullptr, SendToLobbyMember});
  }
  void TearDown() override {
    UserGroups_SetHooks({});
    UserGroups_SetGroupIdsForTest(0, nullptr, 0);
    RecentPlayers_Init();
  }
};

TEST_F(UserGroupsMessagesTest, ARecentPlayersGroupsAreStoredComparedAndConfirmed) {
  // The mixed-case name is accepted as well, so names are compared without regard to case. The
  // mask follows the own list, not the order received: 30 sets bit 2, 10 sets bit 0 and 99 sets
  // none, giving 5.
  ASSERT_TRUE(Offer("UG_My_Groups", MyGroups(kMet, 17, 3, {30, 99, 10})));
  const MetPlayer& e = Entry(kMet);
  EXPECT_EQ(e.groupCount, 3);
  EXPECT_EQ(e.groupIds[0], 30u);
  EXPECT_EQ(e.groupIds[2], 10u);
  EXPECT_EQ(e.commonMask, (1u << 0) | (1u << 2)) << "own groups 10 and 30";
  EXPECT_EQ(e.commonCount, 2);
  ASSERT_EQ(s_sent.size(), 1u);
  EXPECT_EQ(s_sent[0].to, kMet);
  // The reply is the message name with its closing zero, followed by the 8 bytes of the local
  // player's id.
  std::vector<uint8_t> expected(USER_GROUPS_MSG_CONFIRMED, USER_GROUPS_MSG_CONFIRMED + strlen(USER_GROUPS_MSG_CONFIRMED) + 1);
  const std::vector<uint8_t> me = Id(kMe);
  expected.insert(expected.end(), me.begin(), me.end());
  EXPECT_EQ(s_sent[0].data, expected);

  // A later announcement replaces the groups and the comparison.
  ASSERT_TRUE(Offer("ug_my_groups", MyGroups(kMet, 0, 1, {20})));
  EXPECT_EQ(Entry(kMet).groupCount, 1);
  // This slot held 99 before. It must be cleared, not just left beyond the new count.
  EXPECT_EQ(Entry(kMet).groupIds[1], 0u);
  EXPECT_EQ(Entry(kMet).commonMask, 1u << 1);
}

TEST_F(UserGroupsMessagesTest, BadAnnouncementsChangeNothing) {
  // Stores a valid group first, so there is something a bad message could overwrite. Every bad
  // body with ids carries 20, and an accepted one would show up as a changed groupIds[0].
  ASSERT_TRUE(Offer("ug_my_groups", MyGroups(kMet, 1, 1, {10})));
  s_sent.clear();
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
  };
  // All 18 ids are really present, so the case fails on the count alone and not for lack of data.
  std::vector<uint64_t> eighteen(18, 20);
  const Case cases[] = {
      {"count 18", MyGroups(kMet, 17, 18, eighteen)},
      {"limit byte 18", MyGroups(kMet, 18, 1, {20})},
      {"cut short", MyGroups(kMet, 17, 3, {20, 30})},
      {"no body", {}},
      {"a stranger", MyGroups(kStranger, 17, 1, {20})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Offer("ug_my_groups", c.body)) << "the table's own message is taken";
    EXPECT_EQ(Entry(kMet).groupCount, 1);
    EXPECT_EQ(Entry(kMet).groupIds[0], 10u);
    EXPECT_EQ(RecentPlayers_Find(0, kStranger), -1);
  }
  EXPECT_TRUE(s_sent.empty());
}

TEST_F(UserGroupsMessagesTest, AConfirmationHoldsForTheConfiguredTime) {
  const uint32_t before = Sys_SecondsSince2010();
  ASSERT_TRUE(Offer("ug_groups_confirmed", Id(kMet)));
  EXPECT_EQ(Entry(kMet).confirmed, 1);
  // The clock may tick during the call, so the expiry is held between the time before plus 1200
  // seconds and the time after plus 1200.
  EXPECT_GE(Entry(kMet).confirmedUntil, before + 1200);
  EXPECT_LE(Entry(kMet).confirmedUntil, Sys_SecondsSince2010() + 1200);

  const MetPlayerData before2 = *RecentPlayers_GetData(0);
  ASSERT_TRUE(Offer("ug_groups_confirmed", Id(kStranger)));
  // Three bytes are too few for the 8-byte sender id.
  ASSERT_TRUE(Offer("ug_groups_confirmed", {1, 2, 3}));
  EXPECT_EQ(memcmp(&before2, RecentPlayers_GetData(0), sizeof(before2)), 0) << "unknown or cut senders change nothing";
}

TEST_F(UserGroupsMessagesTest, OtherMessagesAreLeftToOtherTables) {
  // One letter short of the real name: a matching beginning is not enough.
  EXPECT_FALSE(Offer("ug_my_group", MyGroups(kMet, 1, 1, {10})));
  EXPECT_FALSE(Offer("relay", {}));
  EXPECT_EQ(Entry(kMet).groupCount, 0);
}

}  // namespace
