// The lobby's party-group table as the server reads it: the snapshot takes only a newer table,
// never waits for a busy one, and keeps nothing of the shared copy that would index past its
// own 18 entries or the client slots, even while a hostile lobby thread publishes garbage.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "online/party/party_groups.h"

namespace {

class PartyGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override { Party_ResetGroupTable(); }
  void TearDown() override { Party_ResetGroupTable(); }

  static std::vector<int> Mates(const PartyGroupSnapshot& s, int clientNum) {
    int out[PARTY_MAX_CLIENT_GROUPS];
    const int n = Party_GetGroupMates(&s, clientNum, out);
    return std::vector<int>(out, out + n);
  }
  PartyGroupSnapshot snapshot{};
};

TEST_F(PartyGroupsTest, GroupMatesInTableOrder) {
  const PartyClientGroup table[] = {{4, 2}, {1, 7}, {9, 2}, {3, PARTY_NO_GROUP}, {0, 2}, {6, PARTY_NO_GROUP}};
  Party_PublishGroupTable(table, 6);
  ASSERT_TRUE(Party_RefreshGroupSnapshot(&snapshot));
  const struct {
    int clientNum;
    std::vector<int> mates;
  } cases[] = {
      {4, {9, 0}},
      {0, {4, 9}},
      {1, {}},  // alone in its group
      {3, {}},  // no group: not grouped with the other entry without one
      {12, {}},  // no entry
  };
  for (const auto& c : cases) EXPECT_EQ(Mates(snapshot, c.clientNum), c.mates) << c.clientNum;
}

TEST_F(PartyGroupsTest, RefreshTakesOnlyANewerTableAndNeverWaits) {
  const PartyClientGroup first[] = {{1, 5}, {2, 5}};
  Party_PublishGroupTable(first, 2);
  ASSERT_TRUE(Party_RefreshGroupSnapshot(&snapshot));
  EXPECT_FALSE(Party_RefreshGroupSnapshot(&snapshot)) << "the same version again";
  EXPECT_EQ(Mates(snapshot, 1), std::vector<int>{2});

  const PartyClientGroup second[] = {{1, 5}, {3, 5}};
  Party_PublishGroupTable(second, 2);
  // The lobby holds the table: the reader keeps what it has rather than wait.
  ASSERT_TRUE(Party_TryLockGroupTable());
  EXPECT_FALSE(Party_RefreshGroupSnapshot(&snapshot));
  EXPECT_EQ(Mates(snapshot, 1), std::vector<int>{2});
  Party_UnlockGroupTable();
  EXPECT_TRUE(Party_RefreshGroupSnapshot(&snapshot));
  EXPECT_EQ(Mates(snapshot, 1), std::vector<int>{3});
}

TEST_F(PartyGroupsTest, CountAndClientNumbersFromTheLobbyAreBounded) {
  PartyClientGroup table[PARTY_MAX_CLIENT_GROUPS];
  for (int i = 0; i < PARTY_MAX_CLIENT_GROUPS; i++) table[i] = {i, 1};
  table[2] = {18, 1};
  table[3] = {-1, 1};
  table[4] = {2047, 1};
  const struct {
    const char* what;
    int32_t count;
    int kept;  // entries of the snapshot
  } cases[] = {
      {"a count beyond the table", 1000, PARTY_MAX_CLIENT_GROUPS - 3},
      {"a negative count", -7, 0},
      {"the whole table", PARTY_MAX_CLIENT_GROUPS, PARTY_MAX_CLIENT_GROUPS - 3},
      {"a part of it", 5, 2},
  };
  for (const auto& c : cases) {
    Party_PublishGroupTable(table, c.count);
    ASSERT_TRUE(Party_RefreshGroupSnapshot(&snapshot)) << c.what;
    EXPECT_EQ(snapshot.count, c.kept) << c.what;
    for (int i = 0; i < snapshot.count; i++) {
      EXPECT_GE(snapshot.entries[i].clientNum, 0) << c.what;
      EXPECT_LT(snapshot.entries[i].clientNum, PARTY_MAX_CLIENT_GROUPS) << c.what;
    }
  }
  // The server's copy of the same table is bounded the same way.
  PartyClientGroup copy[PARTY_MAX_CLIENT_GROUPS];
  Party_PublishGroupTable(table, 1000);
  EXPECT_EQ(Party_CopyClientGroups(copy, PARTY_MAX_CLIENT_GROUPS), PARTY_MAX_CLIENT_GROUPS - 3);
}

// Under ThreadSanitizer this also shows that the flag orders every access of the shared copy.
TEST_F(PartyGroupsTest, AHostileLobbyThreadNeverReachesPastTheSnapshot) {
  constexpr int kPublishes = 4000;
  std::atomic<bool> done{false};
  std::thread lobby([&] {
    std::mt19937 random(67);
    std::uniform_int_distribution<int32_t> count(-50, 5000);
    std::uniform_int_distribution<int32_t> client(-3000, 3000);
    std::uniform_int_distribution<int32_t> group(-2, 3);
    PartyClientGroup table[PARTY_MAX_CLIENT_GROUPS];
    for (int n = 0; n < kPublishes; n++) {
      for (PartyClientGroup& e : table) e = {n % 3 ? client(random) : client(random) & 31, group(random)};
      Party_PublishGroupTable(table, count(random));
    }
    done.store(true);
  });
  int refreshed = 0;
  for (bool last = false; !last;) {
    last = done.load();
    refreshed += Party_RefreshGroupSnapshot(&snapshot) ? 1 : 0;
    ASSERT_GE(snapshot.count, 0);
    ASSERT_LE(snapshot.count, PARTY_MAX_CLIENT_GROUPS);
    for (int clientNum = -1; clientNum <= PARTY_MAX_CLIENT_GROUPS; clientNum++) {
      for (const int mate : Mates(snapshot, clientNum)) {
        ASSERT_GE(mate, 0);
        ASSERT_LT(mate, PARTY_MAX_CLIENT_GROUPS);
        ASSERT_NE(mate, clientNum);
      }
    }
  }
  lobby.join();
  EXPECT_GT(refreshed, 0);
  // Once the lobby is quiet the last table is taken.
  Party_RefreshGroupSnapshot(&snapshot);
  EXPECT_EQ(snapshot.version, kPublishes);
}

}  // namespace
