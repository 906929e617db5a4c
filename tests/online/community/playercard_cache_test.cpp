// The player-card cache: the 512-byte public-profile blob, the 100 cached cards, freshness, and
// the download queue filled around a watched list row.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "online/community/friends_list.h"
#include "online/community/playercard.h"
#include "online/community/playercard_profile.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/community/publisher_variables.h"
#include "online/platform/live_service.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_test_lobby.h"

namespace {

uint32_t g_now = 1;
uint32_t TestClock() { return g_now; }

constexpr uint32_t MINUTE = 60 * 1000;

std::vector<uint64_t> g_page;
uint64_t PageIdAt(int, int row) { return row >= 0 && row < static_cast<int>(g_page.size()) ? g_page[row] : 0; }

std::vector<uint64_t> Pending() {
  const PlayerCardQueueForTest* q = PlayerCard_GetQueueForTest();
  return std::vector<uint64_t>(q->ids, q->ids + q->count);
}

class PlayerCardCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1;
    PlayerCard_SetClockForTest(TestClock);
    for (int c = 0; c < 4; c++) PlayerCard_SetCachedForTest(c, 0, nullptr);
  }
  void TearDown() override {
    PlayerCard_SetClockForTest(nullptr);
    for (int c = 0; c < 4; c++) PlayerCard_SetCachedForTest(c, 0, nullptr);
  }
  static PlayerCard FullCard() {
    PlayerCard c = {};
    c.rank = 0x01020304;
    c.prestige = 9;
    c.emblemPatch[0] = 1023;
    c.emblemBackground[0] = 17;
    c.emblemPatch[1] = 5;
    c.emblemBackground[1] = 6;
    std::strcpy(c.clanTag, "ABCDE");
    std::strcpy(c.memberClanTag, "xy");
    c.clanTagType = 1;
    c.clanLevel = 0x1234;
    c.head = 0xAABBCCDD;
    c.shirt = 77;
    c.gender = 0xBEEF;
    c.accountId = 0x1122334455667788ull;
    c.customRankIcon = 0xA5;
    return c;
  }
};

TEST_F(PlayerCardCacheTest, EncodedCardDecodesToEveryFieldAtItsByte) {
  PlayerCardBlob blob;
  PlayerCard_Encode(FullCard(), &blob);
  EXPECT_EQ(blob.bytes[0], 12);
  // Little-endian rank at 9, account id at 35, the trailing values at 427-429.
  EXPECT_EQ(blob.bytes[9], 0x04);
  EXPECT_EQ(blob.bytes[12], 0x01);
  EXPECT_EQ(blob.bytes[35], 0x88);
  EXPECT_EQ(blob.bytes[42], 0x11);
  EXPECT_EQ(blob.bytes[427], 0xA5);
  EXPECT_EQ(blob.bytes[428], 0xEF);
  EXPECT_EQ(blob.bytes[429], 0xBE);
  for (int i = 43; i < 427; i++) ASSERT_EQ(blob.bytes[i], 0) << i;
  for (int i = 430; i < 512; i++) ASSERT_EQ(blob.bytes[i], 0) << i;

  PlayerCard out;
  ASSERT_TRUE(PlayerCard_Decode(blob, &out));
  const PlayerCard in = FullCard();
  EXPECT_EQ(out.rank, in.rank);
  EXPECT_EQ(out.prestige, in.prestige);
  EXPECT_EQ(out.emblemPatch[0], 1023);
  EXPECT_EQ(out.emblemBackground[0], 17);
  EXPECT_EQ(out.emblemPatch[1], 5);
  EXPECT_EQ(out.emblemBackground[1], 6);
  EXPECT_STREQ(out.clanTag, "ABCDE");
  EXPECT_STREQ(out.memberClanTag, "xy");
  EXPECT_EQ(out.clanTagType, 1);
  EXPECT_EQ(out.clanLevel, 0x1234);
  EXPECT_EQ(out.head, in.head);
  EXPECT_EQ(out.shirt, in.shirt);
  EXPECT_EQ(out.gender, in.gender);
  EXPECT_EQ(out.accountId, in.accountId);
  EXPECT_EQ(out.customRankIcon, in.customRankIcon);
}

TEST_F(PlayerCardCacheTest, OutsideBlobsDecodeSafely) {
  PlayerCardBlob blob;
  PlayerCard_Encode(FullCard(), &blob);
  // Emblem values of 1024 and above read 0.
  blob.bytes[1] = 0x00;
  blob.bytes[2] = 0x04;
  blob.bytes[3] = 0xFF;
  blob.bytes[4] = 0xFF;
  // Tag bytes without a terminator stay inside their field.
  std::memset(blob.bytes + 14, 'Q', 10);
  PlayerCard out;
  ASSERT_TRUE(PlayerCard_Decode(blob, &out));
  EXPECT_EQ(out.emblemPatch[0], 0);
  EXPECT_EQ(out.emblemBackground[0], 0);
  EXPECT_STREQ(out.clanTag, "QQQQQ");
  EXPECT_STREQ(out.memberClanTag, "QQQQQ");

  // Another version gives the empty card with only the name.
  for (uint8_t version : {0, 11, 13, 255}) {
    blob.bytes[0] = version;
    EXPECT_FALSE(PlayerCard_Decode(blob, &out)) << int(version);
    PlayerCard_Store(0, 42, &blob);
    const PlayerCard got = PlayerCard_Get(0, 42, "Name");
    EXPECT_STREQ(got.name, "Name");
    EXPECT_EQ(got.rank, UINT32_MAX);
    EXPECT_EQ(got.time, 0u);
    EXPECT_EQ(got.accountId, 0u);
  }
}

TEST_F(PlayerCardCacheTest, GetGivesTheCachedCardWithTheCallersName) {
  PlayerCard card = FullCard();
  std::strcpy(card.name, "stale");
  PlayerCard_SetCachedForTest(1, 7, &card);
  const PlayerCard got = PlayerCard_Get(1, 7, "Fresh Name");
  EXPECT_STREQ(got.name, "Fresh Name");
  EXPECT_EQ(got.rank, card.rank);
  EXPECT_EQ(got.time, g_now);
  // Per controller, and an unknown id has only the name.
  EXPECT_EQ(PlayerCard_Get(0, 7, "x").rank, UINT32_MAX);
  EXPECT_EQ(PlayerCard_Get(1, 8, "x").rank, UINT32_MAX);
  EXPECT_EQ(PlayerCard_Get(-1, 7, "x").rank, UINT32_MAX);
  EXPECT_EQ(PlayerCard_Get(4, 7, "x").rank, UINT32_MAX);
  // An id stored without a card (no profile) is known but shows the empty card.
  PlayerCard_Store(1, 9, nullptr);
  EXPECT_EQ(PlayerCard_Get(1, 9, "x").rank, UINT32_MAX);
  EXPECT_TRUE(PlayerCard_IsFresh(1, 9));
}

TEST_F(PlayerCardCacheTest, AFullCacheReplacesTheCardStoredLongestAgo) {
  PlayerCard card = FullCard();
  for (uint64_t id = 1; id <= PLAYERCARD_CACHE_SIZE; id++) {
    g_now = static_cast<uint32_t>(1000 + id);
    card.rank = static_cast<uint32_t>(id);
    PlayerCard_SetCachedForTest(0, id, &card);
  }
  // Storing id 1 again refreshes its entry instead of taking another.
  g_now = 5000;
  PlayerCard_SetCachedForTest(0, 1, &card);
  g_now = 6000;
  card.rank = 500;
  PlayerCard_SetCachedForTest(0, 500, &card);
  EXPECT_EQ(PlayerCard_Get(0, 500, "").rank, 500u);
  EXPECT_EQ(PlayerCard_Get(0, 2, "").rank, UINT32_MAX);  // the oldest went
  EXPECT_EQ(PlayerCard_Get(0, 1, "").rank, 100u);
  EXPECT_EQ(PlayerCard_Get(0, 3, "").rank, 3u);
}

TEST_F(PlayerCardCacheTest, RequestIdsQueuesOnlyWhatNeedsDownloading) {
  PlayerCard card = FullCard();
  PlayerCard_SetCachedForTest(0, 5, &card);
  const uint64_t ids[] = {0, 4, 5, 4, 6};
  PlayerCard_RequestIds(0, ids, 5);
  EXPECT_EQ(Pending(), (std::vector<uint64_t>{4, 6}));
  EXPECT_TRUE(PlayerCard_IsPending(0, 4));
  EXPECT_FALSE(PlayerCard_IsPending(0, 5));
  EXPECT_FALSE(PlayerCard_IsPending(0, 0));
  EXPECT_FALSE(PlayerCard_IsPending(1, 4));

  // The queue holds 20: more ids wait for the next request.
  std::vector<uint64_t> many;
  for (uint64_t id = 100; id < 130; id++) many.push_back(id);
  PlayerCard_RequestIds(0, many.data(), static_cast<int>(many.size()));
  EXPECT_EQ(Pending().size(), static_cast<size_t>(PLAYERCARD_QUEUE_SIZE));
  EXPECT_FALSE(PlayerCard_IsPending(0, 118));
}

TEST_F(PlayerCardCacheTest, CardsAreFreshForTheirLifetime) {
  PlayerCard card = FullCard();
  PlayerCard_SetCachedForTest(0, 5, &card);
  struct Case {
    uint32_t age;
    bool fresh;
  };
  for (const Case& c : {Case{0, true}, Case{29 * MINUTE, true}, Case{30 * MINUTE - 1, true},
                        Case{30 * MINUTE, false}, Case{31 * MINUTE, false}}) {
    g_now = 1 + c.age;
    EXPECT_EQ(PlayerCard_IsFresh(0, 5), c.fresh) << c.age;
  }
  // A card downloaded 31 minutes ago is queued again when its row is watched.
  g_page = {5};
  PlayerCard_WatchPage(0, PLAYERCARD_PAGE_FRIENDS, PageIdAt, 1, 0);
  EXPECT_EQ(Pending(), (std::vector<uint64_t>{5}));

  // The clock wrapping between store and check keeps the card fresh.
  PlayerCard_SetCachedForTest(0, 0, nullptr);
  g_now = UINT32_MAX - 1000;
  PlayerCard_SetCachedForTest(0, 6, &card);
  g_now = 1000;
  EXPECT_TRUE(PlayerCard_IsFresh(0, 6));
}

TEST_F(PlayerCardCacheTest, WatchedRowsQueueOutwardsAlternatelyAndWrap) {
  struct Case {
    std::vector<uint64_t> page;
    int row;
    std::vector<uint64_t> queued;
  };
  const Case cases[] = {
      {{10, 11, 12, 13, 14}, 2, {12, 13, 11, 14, 10}},
      {{10, 11, 12, 13, 14}, 4, {14, 10, 13, 11, 12}},  // forward wraps to the top
      {{10, 11, 12, 13, 14}, 0, {10, 11, 14, 12, 13}},  // backward wraps to the end
      {{10, 11, 12}, 9, {12, 10, 11}},                  // a row past the end is clamped
      {{10, 11, 12}, -3, {10, 11, 12}},
      {{10, 0, 12, 10}, 0, {10, 12}},  // ids 0 and repeats are skipped
      {{}, 0, {}},
  };
  for (const Case& c : cases) {
    PlayerCard_SetCachedForTest(0, 0, nullptr);
    g_page = c.page;
    PlayerCard_WatchPage(0, PLAYERCARD_PAGE_RECENT, PageIdAt, static_cast<int>(c.page.size()), c.row);
    EXPECT_EQ(Pending(), c.queued) << "row " << c.row << " of " << c.page.size();
  }

  // A long page stops at the queue's 20, centred on the row.
  PlayerCard_SetCachedForTest(0, 0, nullptr);
  g_page.clear();
  for (uint64_t id = 1; id <= 50; id++) g_page.push_back(id);
  PlayerCard_WatchPage(0, PLAYERCARD_PAGE_CLAN, PageIdAt, 50, 25);
  const std::vector<uint64_t> q = Pending();
  ASSERT_EQ(q.size(), static_cast<size_t>(PLAYERCARD_QUEUE_SIZE));
  EXPECT_EQ(q.front(), 26u);
  EXPECT_EQ(*std::min_element(q.begin(), q.end()), 17u);
  EXPECT_EQ(*std::max_element(q.begin(), q.end()), 36u);
}

TEST_F(PlayerCardCacheTest, AFreshCardAtTheRowQueuesNothingAroundIt) {
  PlayerCard card = FullCard();
  PlayerCard_SetCachedForTest(0, 12, &card);
  g_page = {10, 11, 12, 13, 14};
  PlayerCard_WatchPage(0, PLAYERCARD_PAGE_FRIENDS, PageIdAt, 5, 2);
  EXPECT_TRUE(Pending().empty());
  // Fresh neighbours are skipped while the walk goes on.
  PlayerCard_WatchPage(0, PLAYERCARD_PAGE_FRIENDS, PageIdAt, 5, 1);
  EXPECT_EQ(Pending(), (std::vector<uint64_t>{11, 10, 13, 14}));
}

TEST(PlayerCardBackOffTest, DelayDoublesUpToTheCap) {
  struct Case {
    int retries, step, cap, delay;
  };
  for (const Case& c : {Case{0, 1000, 30000, 1000}, Case{1, 1000, 30000, 2000}, Case{4, 1000, 30000, 16000},
                        Case{5, 1000, 30000, 30000}, Case{200, 1000, 30000, 30000},
                        Case{3, 0, 30000, 30000}, Case{3, 1000, 0, 0}}) {
    EXPECT_EQ(PlayerCard_BackOffDelay(c.retries, c.step, c.cap), c.delay)
        << c.retries << " " << c.step << " " << c.cap;
  }
}

class PublicProfileInfoTest : public q7test::QvMemoryTest {};

TEST_F(PublicProfileInfoTest, ReadsTheUserIdAndAWholeCardBlobOnly) {
  struct Case {
    uint32_t blobLength;
    bool accepted;
  };
  for (const Case& c : {Case{512, true}, Case{511, false}, Case{513, false}, Case{0, false}}) {
    std::vector<uint8_t> bytes(c.blobLength, 0x5A);
    if (!bytes.empty()) bytes[0] = PLAYERCARD_BLOB_VERSION;
    qvByteBuffer b(8192u, true);
    ASSERT_TRUE(b.writeUInt64(0x77));
    ASSERT_TRUE(b.writeBlob(bytes.data(), c.blobLength));
    PublicProfileInfo info;
    EXPECT_EQ(info.deserialize(new qvByteBuffer(b.getData(), b.getDataSize(), true)), c.accepted) << c.blobLength;
    if (!c.accepted) {
      EXPECT_EQ(info.blob.bytes[1], 0) << c.blobLength;
      continue;
    }
    EXPECT_EQ(info.userId, 0x77u);
    EXPECT_EQ(info.blob.bytes[0], PLAYERCARD_BLOB_VERSION);
    EXPECT_EQ(info.blob.bytes[511], 0x5A);
  }
  // A truncated message fails instead of reading past it.
  qvByteBuffer cut(8192u, true);
  ASSERT_TRUE(cut.writeUInt64(0x77));
  PublicProfileInfo info;
  EXPECT_FALSE(info.deserialize(new qvByteBuffer(cut.getData(), cut.getDataSize(), true)));
}

TEST_F(PublicProfileInfoTest, AnUploadedCardReadsBackAsTheSameCard) {
  PublicProfileInfo out;
  PlayerCard card = {};
  card.rank = 55;
  card.accountId = 99;
  PlayerCard_Encode(card, &out.blob);
  qvByteBuffer b(8192u, true);
  ASSERT_TRUE(out.serialize(b));
  // The base writes no user id; the reader's answer carries one ahead of the blob.
  qvByteBuffer answer(8192u, true);
  ASSERT_TRUE(answer.writeUInt64(3));
  uint8_t copy[PLAYERCARD_BLOB_SIZE];
  uint32_t size = sizeof(copy);
  qvReference<qvByteBuffer> sent = new qvByteBuffer(b.getData(), b.getDataSize(), true);
  ASSERT_TRUE(sent->readBlob(copy, size));
  ASSERT_EQ(size, sizeof(copy));
  ASSERT_TRUE(answer.writeBlob(copy, size));
  PublicProfileInfo in;
  ASSERT_TRUE(in.deserialize(new qvByteBuffer(answer.getData(), answer.getDataSize(), true)));
  PlayerCard got;
  ASSERT_TRUE(PlayerCard_Decode(in.blob, &got));
  EXPECT_EQ(got.rank, 55u);
  EXPECT_EQ(got.accountId, 99u);
}

// Downloads against the test lobby's profile service.
class PlayerCardDownloadTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    g_now = 100000;
    PlayerCard_SetClockForTest(TestClock);
    PlayerCard_SetCachedForTest(0, 0, nullptr);
    PlayerCard_Init();
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    Live_SetOnlineServiceConnectedForTest(true);
    PublisherVariables_SetReadyForTest(true);
  }
  void TearDown() override {
    PlayerCard_ResetDownloads();
    PlayerCard_SetCachedForTest(0, 0, nullptr);
    PlayerCard_SetClockForTest(nullptr);
    PublisherVariables_SetReadyForTest(false);
    Live_SetOnlineServiceConnectedForTest(false);
    zqLobbyConnection_SetState(0);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  static void WriteProfile(qvByteBuffer& b, uint64_t id, uint32_t rank) {
    PlayerCard card = {};
    card.rank = rank;
    PlayerCardBlob blob;
    PlayerCard_Encode(card, &blob);
    ASSERT_TRUE(b.writeUInt64(id));
    ASSERT_TRUE(b.writeBlob(blob.bytes, sizeof(blob.bytes)));
  }
  // Frames until the read under way has its answer.
  void RunDownload() {
    PlayerCard_Frame(0);
    ASSERT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_FETCHING);
    ASSERT_TRUE(PumpUntil([] {
      PlayerCard_Frame(0);
      return PlayerCard_GetDownloadState(0) != PLAYERCARD_DOWNLOAD_FETCHING;
    }));
  }
  static void Queue(std::vector<uint64_t> ids) { PlayerCard_RequestIds(0, ids.data(), static_cast<int>(ids.size())); }
};

TEST_F(PlayerCardDownloadTest, AnsweredIdsGetTheirCardsAndTheRestAreStoredWithout) {
  Answer({{2, [](qvByteBuffer& b) {
             WriteProfile(b, 0x30, 30);  // out of order: matched by user id
             WriteProfile(b, 0x10, 10);
           }}});
  Queue({0x10, 0x20, 0x30});
  RunDownload();
  EXPECT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_IDLE);
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(PlayerCard_Get(0, 0x10, "a").rank, 10u);
  EXPECT_EQ(PlayerCard_Get(0, 0x30, "c").rank, 30u);
  EXPECT_EQ(PlayerCard_Get(0, 0x20, "b").rank, UINT32_MAX);
  // The cardless id is not asked again within the lifetime.
  EXPECT_TRUE(PlayerCard_IsFresh(0, 0x20));
  Queue({0x20});
  EXPECT_TRUE(Pending().empty());
}

TEST_F(PlayerCardDownloadTest, NoProfilesFoundStoresEveryIdCardless) {
  Script(R"({"code": 800})");
  Queue({0x10, 0x20});
  RunDownload();
  EXPECT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_IDLE);
  EXPECT_TRUE(PlayerCard_IsFresh(0, 0x10));
  EXPECT_TRUE(PlayerCard_IsFresh(0, 0x20));
  EXPECT_EQ(PlayerCard_Get(0, 0x10, "a").rank, UINT32_MAX);

  // "download_playercard" opens a finished download to the next ids.
  ASSERT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_IDLE);
  Cmd_ExecuteString(0, 0, "download_playercard");
  EXPECT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_FETCH);
}

TEST_F(PlayerCardDownloadTest, AFailedReadKeepsTheIdsAndWaitsBeforeTryingAgain) {
  Script(R"({"code": 5}, {"code": 0})");
  Queue({0x10});
  RunDownload();
  EXPECT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_FETCH);
  EXPECT_EQ(Pending(), (std::vector<uint64_t>{0x10}));
  EXPECT_FALSE(PlayerCard_IsFresh(0, 0x10));
  // The first retry waits 2 s.
  g_now += 2000;
  PlayerCard_Frame(0);
  EXPECT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_FETCH);
  g_now += 1;
  RunDownload();
  EXPECT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_IDLE);
  EXPECT_TRUE(Pending().empty());
}

TEST_F(PlayerCardDownloadTest, TheFriendsCardsAreFetchedOnceAfterTheStart) {
  FriendEntry friends[3] = {};
  for (int i = 0; i < 3; i++) friends[i].playerId = 0x50 + static_cast<uint64_t>(i);
  FriendsList_SetForTest(0, friends, 3);
  Script(R"({"code": 800})");
  PlayerCard_Frame(0);  // nothing pending yet
  EXPECT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_IDLE);
  RunDownload();
  for (int i = 0; i < 3; i++) EXPECT_TRUE(PlayerCard_IsFresh(0, friends[i].playerId)) << i;
  // Later idle frames leave the list to its page.
  g_now += 31 * MINUTE;
  PlayerCard_Frame(0);
  EXPECT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_IDLE);
  EXPECT_TRUE(Pending().empty());
  FriendsList_SetForTest(0, nullptr, 0);
}

TEST_F(PlayerCardDownloadTest, NothingStartsOfflineOrBeforeThePublisherVariables) {
  Queue({0x10});
  PublisherVariables_SetReadyForTest(false);
  PlayerCard_Frame(0);
  EXPECT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_FETCH);
  PublisherVariables_SetReadyForTest(true);
  zqLobbyConnection_SetState(0);
  PlayerCard_Frame(0);
  EXPECT_EQ(PlayerCard_GetDownloadState(0), PLAYERCARD_DOWNLOAD_FETCH);
  EXPECT_EQ(Pending(), (std::vector<uint64_t>{0x10}));
}

}  // namespace
