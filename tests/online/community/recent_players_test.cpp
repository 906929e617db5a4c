#include "online/community/recent_players.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/community/friends_list.h"
#include "online/community/met_players.h"
#include "online/platform/live_service.h"
#include "online/platform/live_user.h"

namespace {

constexpr uint64_t kMe = 0x1100000000000007ull;
constexpr uint32_t kNow = 500000000;  // seconds since 2010

uint32_t s_ms = 1000;
uint32_t FakeMs() { return s_ms; }
bool s_inGame;
bool InGame() { return s_inGame; }

struct Transfer {
  std::string name;
  uint32_t size;
  uint8_t* readInto;
  MetPlayerData written;
};
std::vector<Transfer> s_reads, s_writes;
bool s_refuse;

bool ReadFile(int, const char* name, uint8_t* buffer, uint32_t size) {
  if (s_refuse) return false;
  s_reads.push_back({name, size, buffer, {}});
  return true;
}
bool WriteFile(int, const char* name, const uint8_t* data, uint32_t size) {
  if (s_refuse) return false;
  Transfer t{name, size, nullptr, {}};
  if (size == sizeof(MetPlayerData)) memcpy(&t.written, data, size);
  s_writes.push_back(t);
  return true;
}

std::vector<uint64_t> Ids() {
  std::vector<uint64_t> ids;
  const MetPlayerData* d = RecentPlayers_GetData(0);
  for (int i = 0; i < d->count; i++) ids.push_back(d->entries[i].playerId);
  return ids;
}

MetPlayerData Stored(std::initializer_list<std::pair<uint64_t, uint32_t>> players) {
  MetPlayerData d = {};
  d.version = MET_PLAYER_DATA_VERSION;
  for (const auto& [id, met] : players) {
    MetPlayer& e = d.entries[d.count++];
    e.playerId = id;
    snprintf(e.name, sizeof(e.name), "p%llu", static_cast<unsigned long long>(id));
    e.lastMet = met;
  }
  return d;
}

class RecentPlayersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ms = 1000;
    s_inGame = false;
    s_refuse = false;
    s_reads.clear();
    s_writes.clear();
    Live_SetUserForTest(0, "Me", kMe);
    Live_SetOnlineServiceConnectedForTest(true);
    FriendsList_SetForTest(0, nullptr, 0);
    RecentPlayers_SetClockForTest(kNow);
    RecentPlayers_SetMsClockForTest(FakeMs);
    RecentPlayers_SetHooks({ReadFile, WriteFile, InGame, nullptr});
    RecentPlayers_Init();
  }
  void TearDown() override {
    // Transfers still running end, as the task manager ends every one.
    MetPlayers_OnReadDone(0);
    MetPlayers_OnWriteDone(0, false);
    RecentPlayers_SetHooks({});
    RecentPlayers_SetMsClockForTest(nullptr);
    RecentPlayers_SetClockForTest(0);
    RecentPlayers_Init();
    FriendsList_SetForTest(0, nullptr, 0);
    Live_SetOnlineServiceConnectedForTest(false);
  }
  // Answers the frame's read of the record with these bytes.
  void LoadThroughFrame(const MetPlayerData& d, bool failed = false) {
    RecentPlayers_Frame(0);
    ASSERT_EQ(s_reads.size(), 1u);
    memcpy(s_reads[0].readInto, &d, sizeof(d));
    if (failed) MetPlayers_OnReadFailed(0);
    MetPlayers_OnReadDone(0);
  }
};

TEST_F(RecentPlayersTest, TheFiftyFirstPlayerReplacesTheOneMetLongestAgo) {
  for (uint64_t id = 1; id <= 50; id++) {
    RecentPlayers_SetClockForTest(kNow + static_cast<uint32_t>(id));
    RecentPlayers_Add(0, id, ("p" + std::to_string(id)).c_str());
  }
  RecentPlayers_SetClockForTest(kNow + 100);
  RecentPlayers_Add(0, 51, "newcomer");
  const std::vector<uint64_t> ids = Ids();
  ASSERT_EQ(ids.size(), 50u);
  EXPECT_EQ(ids.front(), 51u);
  EXPECT_EQ(ids.back(), 2u) << "player 1 was met longest ago";
  for (size_t i = 1; i < ids.size(); i++) EXPECT_GT(ids[i - 1], ids[i]) << "newest first at " << i;
}

TEST_F(RecentPlayersTest, OnEqualTimesTheNameSortingLaterIsReplaced) {
  MetPlayerData d = {};
  d.version = MET_PLAYER_DATA_VERSION;
  for (int i = 0; i < RECENT_PLAYERS_MAX; i++) {
    d.entries[i].playerId = 100 + static_cast<uint64_t>(i);
    snprintf(d.entries[i].name, sizeof(d.entries[i].name), "m%02d", i);
    d.entries[i].lastMet = kNow - 10;
  }
  strcpy(d.entries[7].name, "Zed");  // case is ignored: sorts after every "m.."
  d.count = RECENT_PLAYERS_MAX;
  LoadThroughFrame(d);
  RecentPlayers_Add(0, 999, "new");
  EXPECT_EQ(RecentPlayers_Find(0, 107), -1);
  EXPECT_EQ(RecentPlayers_Find(0, 999), 0);
  EXPECT_EQ(RecentPlayers_GetCount(0), RECENT_PLAYERS_MAX);
}

TEST_F(RecentPlayersTest, MeetingAgainMovesToTheTopAndKeepsOneEntry) {
  RecentPlayers_SetClockForTest(kNow - 30);
  RecentPlayers_Add(0, 1, "one");
  RecentPlayers_SetClockForTest(kNow - 20);
  RecentPlayers_Add(0, 2, "two");
  RecentPlayers_SetClockForTest(kNow);
  RecentPlayers_Add(0, 1, "uno");
  EXPECT_EQ(Ids(), (std::vector<uint64_t>{1, 2}));
  EXPECT_STREQ(RecentPlayers_GetData(0)->entries[0].name, "uno");
  EXPECT_EQ(RecentPlayers_GetData(0)->entries[0].lastMet, kNow);

  RecentPlayers_Add(0, 2, "");
  EXPECT_STREQ(RecentPlayers_GetData(0)->entries[0].name, "two") << "an empty name keeps the known one";
  RecentPlayers_Add(0, 3, "");
  RecentPlayers_Add(0, 0, "zero");
  EXPECT_EQ(RecentPlayers_GetCount(0), 2) << "nameless and id-0 players are not recorded";
}

TEST_F(RecentPlayersTest, TheSelectionFollowsTheStoredPlayerThroughASort) {
  RecentPlayers_SetClockForTest(kNow - 20);
  RecentPlayers_Add(0, 1, "one");
  RecentPlayers_SetClockForTest(kNow - 10);
  RecentPlayers_Add(0, 2, "two");
  RecentPlayers_Select(0, 1);  // player 1
  RecentPlayers_StoreSelected(0);
  RecentPlayers_SetClockForTest(kNow);
  RecentPlayers_Add(0, 3, "three");
  EXPECT_EQ(RecentPlayers_GetSelectedId(0), 1u);
  EXPECT_EQ(RecentPlayers_GetStoredId(0), 1u);
  EXPECT_STREQ(RecentPlayers_GetSelectedName(0), "one");
}

TEST_F(RecentPlayersTest, IdleTenSecondsAfterTheLastMeeting) {
  EXPECT_TRUE(RecentPlayers_IsIdle(0)) << "nobody met yet";
  s_ms = 5000;
  RecentPlayers_Add(0, 1, "one");
  s_ms = 14999;
  EXPECT_FALSE(RecentPlayers_IsIdle(0));
  s_ms = 15000;
  EXPECT_TRUE(RecentPlayers_IsIdle(0));
}

TEST_F(RecentPlayersTest, ALoadedRecordKeepsItsPlayersWithoutFriendsAndIsNotRewritten) {
  const FriendEntry friends[] = {{20, FRIEND_STATE_OFFLINE, 0, FRIEND_GAME_THIS, false, 0},
                                 {30, FRIEND_STATE_NOT_CONFIRMED, 0, FRIEND_GAME_THIS, false, 0}};
  FriendsList_SetForTest(0, friends, 2);
  LoadThroughFrame(Stored({{10, kNow - 5}, {20, kNow - 1}, {30, kNow - 9}}));
  EXPECT_EQ(s_reads[0].name, "metplayerdata");
  EXPECT_EQ(s_reads[0].size, 11216u);
  EXPECT_EQ(Ids(), (std::vector<uint64_t>{10, 30})) << "a confirmed friend leaves; a pending one stays";

  RecentPlayers_Frame(0);
  EXPECT_EQ(s_reads.size(), 1u) << "the owner's record is read once";
  s_ms += 400000;
  RecentPlayers_Frame(0);
  // Removing the friend changed the list, so it is saved; a second save waits for a change.
  ASSERT_EQ(s_writes.size(), 1u);
  MetPlayers_OnWriteDone(0, true);
  s_ms += 400000;
  RecentPlayers_Frame(0);
  EXPECT_EQ(s_writes.size(), 1u);
}

TEST_F(RecentPlayersTest, BadRecordsAreDiscarded) {
  struct Case {
    const char* name;
    void (*spoil)(MetPlayerData*);
  };
  const Case cases[] = {
      {"version 2", [](MetPlayerData* d) { d->version = 2; }},
      {"count 51", [](MetPlayerData* d) { d->count = 51; }},
      {"name without its end", [](MetPlayerData* d) { memset(d->entries[0].name, 'x', RECENT_PLAYER_NAME_SIZE); }},
      {"18 group ids", [](MetPlayerData* d) { d->entries[1].groupCount = 18; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecentPlayers_Init();
    s_reads.clear();
    s_writes.clear();
    MetPlayerData d = Stored({{10, kNow - 5}, {11, kNow - 6}});
    c.spoil(&d);
    LoadThroughFrame(d);
    EXPECT_EQ(RecentPlayers_GetCount(0), 0);
    EXPECT_EQ(RecentPlayers_GetData(0)->version, MET_PLAYER_DATA_VERSION);
    s_ms += 300001;
    RecentPlayers_Frame(0);
    EXPECT_EQ(s_writes.size(), 1u) << "the cleared record replaces the bad one";
    MetPlayers_OnWriteDone(0, true);
  }
}

TEST_F(RecentPlayersTest, AFailedReadStartsEmptyWithoutOverwritingTheStoredRecord) {
  LoadThroughFrame(Stored({{10, kNow}}), /*failed=*/true);
  EXPECT_EQ(RecentPlayers_GetCount(0), 0);
  s_ms += 400000;
  RecentPlayers_Frame(0);
  EXPECT_TRUE(s_writes.empty());
  EXPECT_EQ(s_reads.size(), 1u);
}

TEST_F(RecentPlayersTest, ChangesAreWrittenEveryFiveMinutesOutOfAGame) {
  LoadThroughFrame(Stored({}));
  RecentPlayers_Add(0, 5, "five");
  s_ms += 300000;
  RecentPlayers_Frame(0);
  EXPECT_TRUE(s_writes.empty()) << "300000 ms is not yet past the interval";
  s_ms += 1;
  s_inGame = true;
  RecentPlayers_Frame(0);
  EXPECT_TRUE(s_writes.empty()) << "nothing is written during a game";
  s_inGame = false;
  RecentPlayers_Frame(0);
  ASSERT_EQ(s_writes.size(), 1u);
  EXPECT_EQ(s_writes[0].name, "metplayerdata");
  EXPECT_EQ(s_writes[0].size, 11216u);
  EXPECT_EQ(s_writes[0].written.version, 3);
  EXPECT_EQ(s_writes[0].written.count, 1);
  EXPECT_EQ(s_writes[0].written.entries[0].playerId, 5u);

  // A meeting while the write runs is saved by the next write; a failed write is retried.
  RecentPlayers_Add(0, 6, "six");
  MetPlayers_OnWriteDone(0, true);
  s_ms += 300001;
  RecentPlayers_Frame(0);
  ASSERT_EQ(s_writes.size(), 2u);
  EXPECT_EQ(s_writes[1].written.count, 2);
  MetPlayers_OnWriteDone(0, false);
  s_ms += 300001;
  RecentPlayers_Frame(0);
  EXPECT_EQ(s_writes.size(), 3u);
}

TEST_F(RecentPlayersTest, AReadIsAskedOnlyOnlineAndNotEveryFrameWhenRefused) {
  Live_SetOnlineServiceConnectedForTest(false);
  RecentPlayers_Frame(0);
  EXPECT_TRUE(s_reads.empty());
  Live_SetOnlineServiceConnectedForTest(true);
  s_refuse = true;
  RecentPlayers_Frame(0);
  RecentPlayers_Frame(0);
  s_refuse = false;
  s_ms += 1999;
  RecentPlayers_Frame(0);
  EXPECT_TRUE(s_reads.empty()) << "a refused read waits before it is asked again";
  s_ms += 1;
  RecentPlayers_Frame(0);
  EXPECT_EQ(s_reads.size(), 1u);
}

TEST_F(RecentPlayersTest, OfflineTheListIsClearedAndNothingIsStored) {
  RecentPlayers_Add(0, 5, "five");
  Live_SetOnlineServiceConnectedForTest(false);
  const MetPlayerData d = Stored({{10, kNow}});
  RecentPlayers_Load(0, &d);
  EXPECT_EQ(RecentPlayers_GetCount(0), 0);
}

TEST_F(RecentPlayersTest, CleanRemovesPlayersWhoBecameFriends) {
  RecentPlayers_Add(0, 5, "five");
  RecentPlayers_Add(0, 6, "six");
  const FriendEntry friends[] = {{6, FRIEND_STATE_JOINABLE, 0, FRIEND_GAME_THIS, false, 0}};
  FriendsList_SetForTest(0, friends, 1);
  RecentPlayers_Clean(0);
  EXPECT_EQ(Ids(), (std::vector<uint64_t>{5}));
}

}  // namespace
