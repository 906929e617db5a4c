// The content-server client against the test lobby: its memory, its initialisation with the
// listing of the player's own files, the one-minute listing cache, a failed listing, the task
// names, the file-information pool and the shutdown.

#include "playerdata/live_storage_content_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/community/disk_cache.h"
#include "online/community/disk_cache_fixture.h"
#include "online/platform/live_error.h"
#include "online/platform/live_service.h"
#include "online/platform/live_user.h"
#include "online/platform/online_task.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_test_lobby.h"
#include "player_data_world.h"
#include "playerdata/live_storage_cs.h"
#include "playerdata/live_storage_tasks.h"

namespace {

// Used both as the signed-in user's id and as the owner in requests, which is what makes a listing
// the player's own.
constexpr uint64_t kSelf = 0x1100001000000bull;
// The client's clock is moved by hand, so the age of a listing is exact and no test has to wait a
// minute.
uint32_t s_nowMs = 1000;
uint32_t TestClock() { return s_nowMs; }

// What the callbacks of a listing request received. It is a global because the callbacks are
// lambdas without captures and have nowhere else to write.
struct Seen {
  int completions = 0, failures = 0;
  // The pointer handed to the callback, not a copy of the listing, so it must be read before the
  // client's memory is reset.
  const LiveStorageListing* listing = nullptr;
  uint64_t userValue = 0;
  uint32_t error = 0;
};
Seen s_seen;

LiveStorageListingRequest Request(uint64_t owner) {
  LiveStorageListingRequest r = {};
  r.owner = owner;
  // An arbitrary mark that the failure callback must hand back unchanged.
  r.userValue = 77;
  r.onComplete = [](int, const LiveStorageListing* listing) {
    s_seen.completions++;
    s_seen.listing = listing;
  };
  r.onFailure = [](int, uint64_t value, uint32_t error) {
    s_seen.failures++;
    s_seen.userValue = value;
    s_seen.error = error;
  };
  return r;
}

// Puts the client over a logged-in test lobby with each condition for going online met. Tests then
// take away the one they are about.
class ContentServerTest : public q7test::QvLoggedInLobbyTest {
 protected:
  void SetUp() override {
    // The base logs in first: the service registered below must already be connected to the lobby.
    QvLoggedInLobbyTest::SetUp();
    world_.Start();
    // The clock and the record are globals and outlive a test, so both start afresh here.
    s_nowMs = 1000;
    s_seen = {};
    LiveStorage_SetClockForTest(TestClock);
    LiveStorage_ResetTasksForTest();
    LiveStorage_ResetContentServerForTest();
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    QZSteam_SetLoggedOnForTest(true);
    Live_SetUserForTest(0, "Self", kSelf);
    // InitContentServer does nothing while this is off, even with its memory allocated.
    Live_SetOnlineServiceConnectedForTest(true);
  }
  void TearDown() override {
    // Tasks go first, while the lobby service they run on is still registered and connected. A
    // listing left unanswered by a test would otherwise stay active in the next one.
    for (OnlineTask& task : LiveStorage_GetTaskSet()->tasks) TaskManager_ReleaseTask(&task);
    LiveStorage_ResetContentServerForTest();
    // Null takes the test clock out again.
    LiveStorage_SetClockForTest(nullptr);
    Live_SetOnlineServiceConnectedForTest(false);
    QZSteam_SetLoggedOnForTest(false);
    zqLobbyConnection_ResetForTest();
    zqLobbyService_SetForTest(nullptr);
    world_.Stop();
    QvLoggedInLobbyTest::TearDown();
  }
  bool Listing() { return TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), LIVESTORAGE_TASK_GET_LISTING); }
  bool PumpListing() {
    // The pump is part of the condition, so each check first lets the client's tasks move on. The
    // result must be tested by the caller, since a listing that never ends is reported through it.
    return PumpUntil([&] {
      LiveStorage_PumpTasks();
      return !Listing();
    });
  }
  size_t Requests() {
    // The lobby's record keeps growing over a test, so tests compare totals or the difference from
    // an earlier count.
    const std::string reply = lobby.Control("{\"cmd\": \"arrived\"}");
    size_t n = 0;
    // Counts the quoted texts that begin with 32, which is 50 in hexadecimal. The search goes on
    // one character after a match so the same one is not found twice.
    for (size_t at = reply.find("\"32"); at != std::string::npos; at = reply.find("\"32", at + 1)) n++;
    return n;  // service 50's requests
  }
  // The memory, then the initialisation with its own listing answered.
  void Ready() {
    // The order matters: without the memory the initialisation leaves the state at 0, and since it
    // sends a listing at once, the answer has to be scripted before it.
    LiveStorage_CS_AllocMemory();
    Script("{\"code\": 0}");
    LiveStorage_InitContentServer(0);
    // Ready is already set while the listing is still running.
    ASSERT_TRUE(LiveStorage_IsContentServerReady(0));
    // Waits for that listing to end, because a second one would be refused meanwhile and tests
    // expect the cache to be filled. A failed ASSERT here leaves this helper, not the test that
    // called it.
    ASSERT_TRUE(PumpListing());
  }
  q7test::PlayerDataWorld world_;
};

TEST_F(ContentServerTest, TheMemoryCompletesOnceAndAResetForgetsIt) {
  EXPECT_EQ(LiveStorage_CS_GetMemoryFlags(), LIVESTORAGE_CS_MEMORY_RESET);
  // Initialising too early is harmless: the state stays 0 and a later call can still succeed.
  LiveStorage_InitContentServer(0);
  EXPECT_FALSE(LiveStorage_IsContentServerReady(0)) << "no memory yet";
  EXPECT_EQ(LiveStorage_GetContentServerState(0), 0u);
  LiveStorage_CS_AllocMemory();
  const uint32_t flags = LiveStorage_CS_GetMemoryFlags();
  // Each part's bit must be set as well as the separate bit for the whole.
  EXPECT_EQ(flags & LIVESTORAGE_CS_MEMORY_MASK, LIVESTORAGE_CS_MEMORY_MASK);
  EXPECT_TRUE(flags & LIVESTORAGE_CS_MEMORY_COMPLETE);
  LiveStorage_CS_ResetMemory();
  EXPECT_EQ(LiveStorage_CS_GetMemoryFlags(), LIVESTORAGE_CS_MEMORY_RESET);

  // Offline, nothing initialises even with the memory.
  LiveStorage_CS_AllocMemory();
  Live_SetOnlineServiceConnectedForTest(false);
  LiveStorage_InitContentServer(0);
  EXPECT_EQ(LiveStorage_GetContentServerState(0), 0u);
}

TEST_F(ContentServerTest, AnOwnListingWithinAMinuteComesFromTheCacheWithoutATask) {
  Ready();
  EXPECT_EQ(LiveStorage_GetContentServerState(0), LIVESTORAGE_CS_INITIALISED | LIVESTORAGE_CS_READY);
  EXPECT_EQ(Requests(), 1u) << "the initialisation listed the player's own files";
  const LiveStorageListingRequest own = Request(kSelf);
  // The listing was stored at 1000 and the clock has not moved since, so its age is now one
  // millisecond under the limit.
  s_nowMs += LIVESTORAGE_CS_LISTING_MAX_AGE_MS - 1;
  // False means that no task was started, not that the request failed: the completion callback has
  // already run inside the call.
  EXPECT_FALSE(LiveStorage_GetListing(0, &own));
  EXPECT_FALSE(Listing());
  EXPECT_EQ(s_seen.completions, 1) << "answered at once";
  ASSERT_NE(s_seen.listing, nullptr);
  EXPECT_TRUE(s_seen.listing->valid);
  EXPECT_EQ(s_seen.listing->owner, kSelf);
  EXPECT_EQ(Requests(), 1u);

  // A minute on, and for another owner, the service is asked.
  s_nowMs += 1;
  // One answer for each of the two listings below, as each sends a request of its own.
  Script("{\"code\": 0}, {\"code\": 0}");
  EXPECT_TRUE(LiveStorage_GetListing(0, &own));
  EXPECT_TRUE(LiveStorage_IsContentTaskActive(0, "getlisting"));
  // Refused while the first is running, without a callback and without using up the second answer.
  EXPECT_FALSE(LiveStorage_GetListing(0, &own)) << "one listing at a time";
  ASSERT_TRUE(PumpListing());
  const LiveStorageListingRequest other = Request(0x42);
  EXPECT_TRUE(LiveStorage_GetListing(0, &other));
  ASSERT_TRUE(PumpListing());
  // One from the initialisation, one for the own files and one for the other owner; the cached
  // answer added none.
  EXPECT_EQ(Requests(), 3u);
  // The cached answer and the two from the service.
  EXPECT_EQ(s_seen.completions, 3);
  EXPECT_EQ(s_seen.listing->owner, 0x42u);
  // Owner 0 stands for nobody, so no listing is started.
  const LiveStorageListingRequest nobody = Request(0);
  EXPECT_FALSE(LiveStorage_GetListing(0, &nobody));
}

TEST_F(ContentServerTest, AFailedListingCallsItsFailureAndLeavesTheCacheInvalid) {
  Ready();
  // Makes the listing from Ready() too old; otherwise the request would be answered from the cache
  // and never reach the scripted failure.
  s_nowMs += LIVESTORAGE_CS_LISTING_MAX_AGE_MS;
  Script("{\"code\": 1003}");
  const LiveStorageListingRequest own = Request(kSelf);
  ASSERT_TRUE(LiveStorage_GetListing(0, &own));
  ASSERT_TRUE(PumpListing());
  EXPECT_EQ(s_seen.failures, 1);
  EXPECT_EQ(s_seen.userValue, 77u);
  // The service's code arrives unchanged as the error.
  EXPECT_EQ(s_seen.error, 1003u);
  // The next request asks again.
  Script("{\"code\": 0}");
  // The clock has not moved since the failure, so a true result shows that the failed listing was
  // not kept as a fresh one.
  EXPECT_TRUE(LiveStorage_GetListing(0, &own));
}

TEST_F(ContentServerTest, TaskNamesAnswerOnlyWhileReady) {
  EXPECT_FALSE(LiveStorage_IsContentTaskActive(0, "getlisting")) << "not ready";
  Ready();
  s_nowMs += LIVESTORAGE_CS_LISTING_MAX_AGE_MS;
  // The lobby takes the request but gives no answer, which keeps the listing active while the
  // names are checked.
  Script("{\"silent\": true}");
  const LiveStorageListingRequest own = Request(kSelf);
  ASSERT_TRUE(LiveStorage_GetListing(0, &own));
  // Names are compared with regard to case, and a null or empty name is simply not active.
  struct Case {
    const char* name;
    bool active;
  } const cases[] = {{"getlisting", true}, {"readfile", false}, {"downloadpublisherfile", false},
                     {"GetListing", false}, {"", false}, {nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(LiveStorage_IsContentTaskActive(0, c.name), c.active) << (c.name ? c.name : "null");
  EXPECT_FALSE(LiveStorage_IsContentTaskActive(1, "getlisting")) << "another controller";

  // The shutdown ends the listing, and a second one does nothing.
  LiveStorage_ShutdownContentServer(0);
  EXPECT_FALSE(Listing());
  // The state is exactly this value: the initialised and ready bits are gone.
  EXPECT_EQ(LiveStorage_GetContentServerState(0), LIVESTORAGE_CS_SHUT_DOWN);
  EXPECT_FALSE(LiveStorage_IsContentServerReady(0));
  LiveStorage_ShutdownContentServer(0);
  EXPECT_EQ(LiveStorage_GetContentServerState(0), LIVESTORAGE_CS_SHUT_DOWN);
}

// Offline, the online frame shuts an initialised content server down, once; one that never came
// up is left alone. Online again, it comes up and lists the player's files again.
TEST_F(ContentServerTest, GoingOfflineShutsAnInitialisedServerDownUntilOnlineAgain) {
  LiveStorage_ContentServerOfflineFrame(0);
  EXPECT_EQ(LiveStorage_GetContentServerState(0), 0u) << "never initialised";
  Ready();
  // Uses the other controller while the server of controller 0 is up, to show that the frame
  // leaves it alone.
  LiveStorage_ContentServerOfflineFrame(1);
  EXPECT_TRUE(LiveStorage_IsContentServerReady(0)) << "only controller 0 has a content server";
  LiveStorage_ContentServerOfflineFrame(0);
  EXPECT_EQ(LiveStorage_GetContentServerState(0), LIVESTORAGE_CS_SHUT_DOWN);
  EXPECT_FALSE(LiveStorage_IsContentServerReady(0));
  // Counted after the shutdown, so that the further offline frame and the new start are measured
  // from here.
  const size_t asked = Requests();
  LiveStorage_ContentServerOfflineFrame(0);
  EXPECT_EQ(LiveStorage_GetContentServerState(0), LIVESTORAGE_CS_SHUT_DOWN);
  Script("{\"code\": 0}");
  // A server that was shut down can be initialised again, and its memory need not be allocated a
  // second time.
  LiveStorage_InitContentServer(0);
  EXPECT_TRUE(LiveStorage_IsContentServerReady(0));
  EXPECT_TRUE(PumpListing());
  // The clock still stands at 1000, so a listing kept across the shutdown would have been young
  // enough to use. The extra request shows that it was not.
  EXPECT_EQ(Requests(), asked + 1) << "its own listing again";
}

TEST_F(ContentServerTest, TheFilePoolKeepsTheNewestInformationOfASlot) {
  // The pool is part of this memory; the content server itself need not be initialised to use it.
  LiveStorage_CS_AllocMemory();
  qvContentFileInfo first, second;
  first.fileId = 5;
  second.fileId = 0x100000004ull;  // 1 XOR 4: the slot of 5
  first.fileSize = 10;
  second.fileSize = 20;
  LiveStorage_StoreFileInfo(first.fileId, &first);
  ASSERT_NE(LiveStorage_GetStoredFileInfo(5), nullptr);
  EXPECT_EQ(LiveStorage_GetStoredFileInfo(5)->fileSize, 10u);
  // Both ids fall into slot 5, which holds a single entry, so this store replaces the first.
  LiveStorage_StoreFileInfo(second.fileId, &second);
  // The lookup compares the whole id and not just the slot, so asking for 5 gives null and not the
  // other file's information.
  EXPECT_EQ(LiveStorage_GetStoredFileInfo(5), nullptr);
  ASSERT_NE(LiveStorage_GetStoredFileInfo(second.fileId), nullptr);
  EXPECT_EQ(LiveStorage_GetStoredFileInfo(second.fileId)->fileSize, 20u);
  LiveStorage_CS_ResetMemory();
  EXPECT_EQ(LiveStorage_GetStoredFileInfo(second.fileId), nullptr) << "the pool went with the memory";
}

// A stored file's description as the service sends it.
void Description(qvByteBuffer& b, uint64_t fileId, const char* name) {
  // The order and types of these writes are the format the client reads. Empty texts, the empty
  // blob and the empty array are still written, to keep the fields after them in their places.
  b.writeUInt64(fileId);
  b.writeUInt32(1);
  b.writeUInt32(2);
  b.writeUInt32(100);  // size
  b.writeUInt64(0);
  b.writeString("publisher", 64);
  b.writeUInt16(0);
  b.writeString(name, 128);
  b.writeString("", 512);
  b.writeUInt16(0);
  b.writeBlob(nullptr, 0);
  b.writeUInt32(0);
  b.writeArrayStart(QV_TYPE_UINT64, 0, 8);
  b.writeArrayEnd();
  b.writeUInt32(0);
  b.writeUInt64(0);
}

// Filled by the callbacks of a publisher listing. SetUp does not clear it, so a test that uses it
// has to.
struct PublisherSeen {
  int successes = 0, failures = 0;
  uint64_t value = 0;
  uint32_t error = 0;
};
PublisherSeen s_publisher;

// The results array and the count belong to the caller and are filled in when the answer comes, so
// both must outlive the running task.
LiveStoragePublisherListingRequest PublisherRequest(qvContentFileInfo* results, uint16_t maximum, uint32_t* count) {
  LiveStoragePublisherListingRequest r = {};
  r.failure.onFailure = [](int, uint64_t value, uint32_t error) {
    s_publisher.failures++;
    s_publisher.value = value;
    s_publisher.error = error;
  };
  // Set under the failure part, yet the success callback is handed the same value.
  r.failure.userValue = 0x99;
  r.results = results;
  r.maximum = maximum;
  r.resultCount = count;
  r.onSuccess = [](int, uint64_t value) {
    s_publisher.successes++;
    s_publisher.value = value;
  };
  return r;
}

TEST_F(ContentServerTest, PublisherListingsWriteTheirCountOrCallTheirFailure) {
  s_publisher = {};
  qvContentFileInfo results[2];
  // Starts at a value the answer cannot give, so a count that was never written would show.
  uint32_t count = 77;
  const LiveStoragePublisherListingRequest request = PublisherRequest(results, 2, &count);
  EXPECT_FALSE(LiveStorage_ListPublisherFiles(0, &request)) << "not ready";
  Ready();
  // Describes three files for an array of two: the first two are kept and the third is dropped.
  Answer({{3, [](qvByteBuffer& b) {
             Description(b, 11, "first");
             Description(b, 12, "second");
             Description(b, 13, "third");
           }}});
  ASSERT_TRUE(LiveStorage_ListPublisherFiles(0, &request));
  EXPECT_TRUE(LiveStorage_IsContentTaskActive(0, "listpublisherfiles"));
  // The same request is refused while it runs, so its array is not written by two tasks.
  EXPECT_FALSE(LiveStorage_ListPublisherFiles(0, &request)) << "one at a time";
  ASSERT_TRUE(PumpUntil([&] {
    LiveStorage_PumpTasks();
    return !LiveStorage_IsContentTaskActive(0, "listpublisherfiles");
  }));
  EXPECT_EQ(s_publisher.successes, 1);
  EXPECT_EQ(s_publisher.value, 0x99u);
  EXPECT_EQ(count, 2u) << "no more than the array holds";
  EXPECT_STREQ(results[1].fileName, "second");

  Script("{\"code\": 1002}");
  // Can be started at once: the finished listing no longer counts as active.
  ASSERT_TRUE(LiveStorage_ListPublisherFiles(0, &request));
  ASSERT_TRUE(PumpUntil([&] {
    LiveStorage_PumpTasks();
    return !LiveStorage_IsContentTaskActive(0, "listpublisherfiles");
  }));
  EXPECT_EQ(s_publisher.failures, 1);
  EXPECT_EQ(s_publisher.value, 0x99u);
  EXPECT_EQ(s_publisher.error, 1002u);

  // A download is refused once the content server is shut down.
  LiveStorage_ShutdownContentServer(0);
  uint8_t buffer[16];
  LiveStorageDownloadRequest download = {};
  download.fileId = 11;
  // The request is complete, with a file id and a buffer, so the refusal comes from the shutdown
  // alone.
  download.buffer = buffer;
  download.bufferSize = sizeof(buffer);
  EXPECT_FALSE(LiveStorage_DownloadPublisherFile(0, &download));
}

// The content server ready over a logged-in lobby, with the disk cache open in a scratch folder.
// The community services' calls: a listing's answer reaches their callbacks with their
// category, a failure with its code, and a reset drops a running listing without an answer.
struct CommunitySeen {
  // Successes and failures are counted apart, so that an answer to the wrong callback, or a second
  // one, is noticed.
  int successes = 0, failures = 0;
  uint16_t category = 0;
  uint32_t code = 0;
};
CommunitySeen s_community;

LiveStorageCSListRequest CommunityListing(qvContentFileInfo* info, uint32_t* count) {
  LiveStorageCSListRequest r = {};
  // Handed back to both callbacks, which tells a caller which of its listings was answered.
  r.category = 100;
  r.info = info;
  // Room for one result, matching the one-element array in the test; a larger number would let the
  // answer write past it.
  r.maxResults = 1;
  r.resultCount = count;
  r.fileName = "iotd-english.jpg";
  r.onSuccess = [](int, uint16_t category) {
    s_community.successes++;
    s_community.category = category;
  };
  r.onFailure = [](int, uint16_t category, uint32_t code) {
    s_community.failures++;
    s_community.category = category;
    s_community.code = code;
  };
  return r;
}

TEST_F(ContentServerTest, CommunityListingsForwardTheirAnswersAndAResetDropsThem) {
  // Cleared here because the fixture's SetUp does not know this record.
  s_community = {};
  qvContentFileInfo info[1];
  uint32_t count = 0;
  const LiveStorageCSListRequest request = CommunityListing(info, &count);
  EXPECT_FALSE(LiveStorage_CS_IsReady(0));
  EXPECT_FALSE(LiveStorage_CS_ListPublisherFiles(0, &request)) << "not ready";
  Ready();
  EXPECT_TRUE(LiveStorage_CS_IsReady(0));
  // Waits through the community services' own names for operations, not through the task set.
  auto pumpListing = [&] {
    return PumpUntil([&] {
      LiveStorage_PumpTasks();
      return !LiveStorage_CS_IsOperationActive(0, "listpublisherfiles");
    });
  };
  // Two files are described but the request has room for one, so the count is 1 and the first file
  // is kept.
  Answer({{3, [](qvByteBuffer& b) {
             Description(b, 21, "iotd-english.jpg");
             Description(b, 22, "other");
           }}});
  ASSERT_TRUE(LiveStorage_CS_ListPublisherFiles(0, &request));
  EXPECT_TRUE(LiveStorage_CS_IsOperationActive(0, "listpublisherfiles"));
  EXPECT_FALSE(LiveStorage_CS_ListPublisherFiles(0, &request)) << "one at a time";
  ASSERT_TRUE(pumpListing());
  EXPECT_EQ(s_community.successes, 1);
  EXPECT_EQ(s_community.category, 100);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(info[0].fileId, 21u);

  Script("{\"code\": 1002}");
  ASSERT_TRUE(LiveStorage_CS_ListPublisherFiles(0, &request));
  ASSERT_TRUE(pumpListing());
  EXPECT_EQ(s_community.failures, 1);
  EXPECT_EQ(s_community.category, 100);
  EXPECT_EQ(s_community.code, 1002u);

  Script("{\"code\": 0}");
  ASSERT_TRUE(LiveStorage_CS_ListPublisherFiles(0, &request));
  // The listing is dropped while its answer is still on the way.
  LiveStorage_CS_ResetController(0);
  EXPECT_FALSE(LiveStorage_CS_IsOperationActive(0, "listpublisherfiles"));
  // Enough rounds to give a late answer the chance to reach a callback.
  for (int i = 0; i < 20; i++) LiveStorage_PumpTasks();
  // The one success and the one failure from above make 2; a callback for the dropped listing
  // would make it 3.
  EXPECT_EQ(s_community.successes + s_community.failures, 2) << "the dropped listing answers nobody";
  ASSERT_TRUE(LiveStorage_CS_ListPublisherFiles(0, &request)) << "the next listing starts afresh";
}

// A buffered download needs room for the listed bytes before anything starts.
TEST_F(ContentServerTest, ACommunityDownloadWithoutRoomForItsBytesIsRefused) {
  Ready();
  uint8_t buffer[16];
  LiveStorageCSDownloadRequest request = {};
  request.fileId = 21;
  // 17 bytes for a buffer of 16, one more than fits.
  request.size = sizeof(buffer) + 1;
  request.buffer = buffer;
  request.bufferSize = sizeof(buffer);
  EXPECT_FALSE(LiveStorage_CS_DownloadPublisherFile(0, &request));
  EXPECT_FALSE(LiveStorage_CS_IsOperationActive(0, "downloadpublisherfile"));
  // No buffer and no listed bytes is refused as well, although nothing would overflow.
  request.buffer = nullptr;
  request.size = 0;
  EXPECT_FALSE(LiveStorage_CS_DownloadPublisherFile(0, &request));
}

// The disk cache comes from the base class here, so the login to the lobby and the start of the
// content server are repeated by hand.
class ContentServerDiskCacheTest : public DiskCacheTest {
 protected:
  void SetUp() override {
    DiskCacheTest::SetUp();
    q7test::QvInstallCountingHooks();
    // A fatal failure inside the helper would not stop SetUp on its own; this wrapper makes it do
    // so.
    ASSERT_NO_FATAL_FAILURE(q7test::QvLogInToTestLobby(lobby, service));
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    Live_SetOnlineServiceConnectedForTest(true);
    // Clears what an earlier test left before the memory is allocated, as a reset afterwards would
    // take that memory away again.
    LiveStorage_ResetContentServerForTest();
    LiveStorage_CS_AllocMemory();
    LiveStorage_InitContentServer(0);
    ASSERT_TRUE(LiveStorage_IsContentServerReady(0));
  }
  void TearDown() override {
    for (OnlineTask& task : LiveStorage_GetTaskSet()->tasks) TaskManager_ReleaseTask(&task);
    LiveStorage_ResetContentServerForTest();
    Live_SetOnlineServiceConnectedForTest(false);
    zqLobbyConnection_ResetForTest();
    zqLobbyService_SetForTest(nullptr);
    // Disconnects while both the service and the lobby still exist; as members they are destroyed
    // after TearDown.
    service.disconnect();
    DiskCacheTest::TearDown();
  }
  // Declared before the service, so it is destroyed after it and the lobby outlives its client.
  q7test::TestService lobby{"lobby_server.py"};
  qvLobbyService service;
};

TEST_F(ContentServerDiskCacheTest, AFileInTheDiskCacheIsServedWithoutATaskOrTraffic) {
  // The entry holds five bytes under key 0x77, without a terminating zero.
  ASSERT_TRUE(DiskCache_WriteEntry(DISKCACHE_GENERAL, 0x77, DCKIND_STORAGE_FILE, "", 0, 0, 0, 0, false, 5, "hello"));
  // Filled with zeros so that the five bytes read as a finished string in the comparison below.
  char buffer[16] = {};
  bool served = false;
  LiveStorageDownloadRequest request = {};
  request.fileId = 11;
  request.buffer = buffer;
  request.bufferSize = sizeof(buffer);
  request.cacheKey = 0x77;
  // The result true is also given when a download is started, so this flag is what tells the two
  // apart.
  request.servedFromCache = &served;
  // The whole record of arrivals is compared as text, so a request to another service of the lobby
  // would be noticed too.
  const std::string before = lobby.Control("{\"cmd\": \"arrived\"}");
  EXPECT_TRUE(LiveStorage_DownloadPublisherFile(0, &request));
  EXPECT_TRUE(served);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_FALSE(TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), LIVESTORAGE_TASK_DOWNLOAD_PUBLISHER_FILE));
  EXPECT_EQ(lobby.Control("{\"cmd\": \"arrived\"}"), before) << "nothing asked of the lobby";

  // A file the buffer cannot hold, or another key, is not served from the cache.
  struct Case {
    // Five bytes do not fit a buffer of 4; 0x78 has no entry; key 0 finds none either, though the
    // buffer is large enough.
    uint64_t key;
    uint32_t size;
  } const cases[] = {{0x77, 4}, {0x78, sizeof(buffer)}, {0, sizeof(buffer)}};
  // The downloads these start stay unanswered.
  ASSERT_EQ(lobby.Control("{\"cmd\": \"answers\", \"list\": [{\"silent\": true}, {\"silent\": true}, "
                          "{\"silent\": true}]}"),
            "{\"ok\": true}");
  for (const Case& c : cases) {
    // Ends the download the previous case started, which gets no answer and would otherwise still
    // be active.
    for (OnlineTask& task : LiveStorage_GetTaskSet()->tasks) TaskManager_ReleaseTask(&task);
    served = false;
    request.cacheKey = c.key;
    request.bufferSize = c.size;
    LiveStorage_DownloadPublisherFile(0, &request);
    EXPECT_FALSE(served) << c.key << " " << c.size;
  }
}

}  // namespace
