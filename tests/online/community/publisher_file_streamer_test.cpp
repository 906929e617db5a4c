// The publisher-file streamer over a scripted content-server client: listings, cache answers,
// streamed downloads into the disk cache, the ring's limit, time-outs and lying transfers.

#include <cstring>
#include <string>
#include <vector>

#include "disk_cache_fixture.h"
#include "content_server_fake.h"
#include "online/community/publisher_file_streamer.h"

namespace {

FakeContentServer& s_server = g_fakeServer;
uint32_t s_now = 1000;


struct Outcome {
  int done = 0;
  int cache = -1;
  uint64_t id = 0;
  uint32_t size = 0;
  int fromCache = -1;
  std::vector<uint32_t> fails;
  uint32_t progressBytes = 0;
};
Outcome s_out;

void OnDone(int cache, uint64_t id, uint32_t, uint32_t size, uint8_t fromCache) {
  ++s_out.done;
  s_out.cache = cache;
  s_out.id = id;
  s_out.size = size;
  s_out.fromCache = fromCache;
}
void OnFail(uint32_t code) { s_out.fails.push_back(code); }
void OnProgress(int, uint64_t, uint32_t, uint32_t bytes, uint32_t, uint32_t) { s_out.progressBytes += bytes; }

class PublisherFileStreamerTest : public DiskCacheTest {
 protected:
  void SetUp() override {
    DiskCacheTest::SetUp();
    Dvar_RegisterInt(PUBLISHERFILES_DVAR_TIMEOUT, "", 30000, 0, 0x7FFFFFFF, 0);
    s_server = {};
    s_out = {};
    s_now = 1000;
    PublisherFiles_SetContentServerForTest(&k_fakeContentServer, [] { return s_now; });
    PublisherFiles_Reset();
  }
  void TearDown() override {
    PublisherFiles_Reset();
    PublisherFiles_SetContentServerForTest(nullptr, nullptr);
    DiskCacheTest::TearDown();
  }
  static bool Enqueue(const char* name, bool allowCached = true, int cache = 1) {
    return PublisherFiles_Enqueue(0, cache, DCKIND_LIVE, name, 2, allowCached, OnDone, OnFail, OnProgress);
  }
  // The client's answer to the running listing.
  static void Listed(uint64_t id, uint32_t size, uint32_t stamp1, uint32_t stamp2, const char* name) {
    qvContentFileInfo* info = s_server.list.info;
    info->fileId = id;
    info->fileSize = size;
    info->firstStamp = stamp1;
    info->secondStamp = stamp2;
    snprintf(info->fileName, sizeof(info->fileName), "%s", name);
    *s_server.list.resultCount = id ? 1 : 0;
    s_server.list.onSuccess(0, s_server.list.category);
  }
  static void Stream(const std::vector<uint8_t>& bytes, uint32_t chunk) {
    for (uint32_t at = 0; at < bytes.size(); at += chunk) {
      const uint32_t n = std::min<uint32_t>(chunk, static_cast<uint32_t>(bytes.size()) - at);
      s_server.download.onData(bytes.data() + at, n, at, static_cast<uint32_t>(bytes.size()), 77);
    }
  }
};

TEST_F(PublisherFileStreamerTest, ListsThenStreamsIntoTheCache) {
  const std::vector<uint8_t> bytes = Pattern(300000, 3);
  ASSERT_TRUE(Enqueue("mp_patch.ff"));
  PublisherFiles_Frame();
  ASSERT_EQ(s_server.lists, 1);
  EXPECT_STREQ(s_server.list.fileName, "mp_patch.ff");
  EXPECT_EQ(s_server.list.category, 2);
  EXPECT_EQ(s_server.list.maxResults, 1);
  Listed(77, 300000, 5, 6, "mp_patch.ff");
  ASSERT_EQ(s_server.downloads, 1);
  EXPECT_TRUE(s_server.download.stream);
  EXPECT_EQ(s_server.download.fileId, 77u);
  Stream(bytes, 65536);
  EXPECT_EQ(s_out.progressBytes, 300000u);
  s_server.download.onDone(0, 77, 300000);
  ASSERT_EQ(s_out.done, 1);
  EXPECT_EQ(s_out.cache, 1);
  EXPECT_EQ(s_out.id, 77u);
  EXPECT_EQ(s_out.fromCache, 0);
  EXPECT_TRUE(s_out.fails.empty());

  EXPECT_EQ(DiskCache_FindIdByName("mp_patch.ff", 1, DCKIND_LIVE), 77u);
  DiskCacheEntry entry;
  ASSERT_TRUE(DiskCache_GetEntry(1, 77, DCKIND_LIVE, &entry));
  EXPECT_EQ(entry.stamp1, 5u);
  EXPECT_EQ(entry.stamp2, 6u);
  EXPECT_EQ(entry.tag, 2u);
  std::vector<uint8_t> back(bytes.size());
  ASSERT_TRUE(DiskCache_ReadEntry(1, 77, DCKIND_LIVE, static_cast<uint32_t>(back.size()), back.data()));
  EXPECT_EQ(back, bytes);
  // The slot is free again: the ring moved on.
  PublisherFiles_Frame();
  EXPECT_EQ(s_server.lists, 1);
}

TEST_F(PublisherFileStreamerTest, CachedCopyAnswersOnlyWithEqualStamps) {
  ASSERT_TRUE(Put(1, 40, Pattern(5000, 1), DCKIND_LIVE, "mp_patch.ff"));  // stamps 1 and 2
  ASSERT_TRUE(Enqueue("mp_patch.ff"));
  PublisherFiles_Frame();
  Listed(41, 6000, 1, 2, "mp_patch.ff");
  EXPECT_EQ(s_server.downloads, 0);
  ASSERT_EQ(s_out.done, 1);
  EXPECT_EQ(s_out.id, 40u);
  EXPECT_EQ(s_out.size, 5000u);
  EXPECT_EQ(s_out.fromCache, 1);

  ASSERT_TRUE(Enqueue("mp_patch.ff"));
  PublisherFiles_Frame();
  Listed(41, 6000, 1, 3, "mp_patch.ff");
  EXPECT_EQ(s_server.downloads, 1);
  EXPECT_FALSE(DiskCache_HasEntry(1, 40, DCKIND_LIVE));
}

TEST_F(PublisherFileStreamerTest, EnqueueRefusals) {
  ASSERT_TRUE(Put(1, 40, Pattern(100, 1), DCKIND_LIVE, "cached.ff"));
  EXPECT_FALSE(Enqueue("cached.ff", false));
  EXPECT_TRUE(Enqueue("cached.ff", false, 0));  // another cache
  EXPECT_FALSE(Enqueue(""));
  EXPECT_FALSE(Enqueue(std::string(PUBLISHERFILES_NAME_SIZE, 'a').c_str()));
  for (int i = 1; i < PUBLISHERFILES_QUEUE_SIZE; ++i) ASSERT_TRUE(Enqueue("f.ff")) << i;
  EXPECT_FALSE(Enqueue("f.ff"));
}

TEST_F(PublisherFileStreamerTest, FailedListingReportsAtOnceThenAfterTheTimeOut) {
  ASSERT_TRUE(Enqueue("a.ff"));
  ASSERT_TRUE(Enqueue("b.ff"));
  PublisherFiles_Frame();
  s_server.list.onFailure(0, 2, 7);
  EXPECT_EQ(s_out.fails, std::vector<uint32_t>{PUBLISHERFILES_FAIL_LISTING});
  s_now += 30000;
  PublisherFiles_Frame();
  EXPECT_EQ(s_server.lists, 1);  // b waits until a times out
  s_now += 1;
  PublisherFiles_Frame();
  EXPECT_EQ(s_out.fails, (std::vector<uint32_t>{PUBLISHERFILES_FAIL_LISTING, PUBLISHERFILES_FAIL_TIMEOUT}));
  EXPECT_EQ(s_server.resets, 1);
  PublisherFiles_Frame();
  ASSERT_EQ(s_server.lists, 2);
  EXPECT_STREQ(s_server.list.fileName, "b.ff");
}

TEST_F(PublisherFileStreamerTest, WaitsForTheClientAndRetriesAStartThatFailed) {
  ASSERT_TRUE(Enqueue("a.ff"));
  s_server.ready = false;
  PublisherFiles_Frame();
  s_server.ready = true;
  s_server.active = true;
  PublisherFiles_Frame();
  EXPECT_EQ(s_server.lists, 0);
  s_server.active = false;
  s_server.startOk = false;
  PublisherFiles_Frame();
  PublisherFiles_Frame();
  EXPECT_EQ(s_server.lists, 2);
  EXPECT_EQ(PublisherFiles_Get()->requests[0].state, PUBLISHERFILE_QUEUED);
  s_server.startOk = true;
  PublisherFiles_Frame();
  EXPECT_EQ(PublisherFiles_Get()->requests[0].state, PUBLISHERFILE_LISTING);
}

// Each transfer fault ends the request with its code (or none) and leaves no finished entry.
TEST_F(PublisherFileStreamerTest, FaultyTransfers) {
  struct Case {
    const char* what;
    uint64_t id;
    uint32_t size;
    void (*transfer)();
    std::vector<uint32_t> fails;
  };
  const Case cases[] = {
      {"no such file", 0, 0, nullptr, {PUBLISHERFILES_FAIL_NO_FILE}},
      {"size 0", 77, 0, nullptr, {PUBLISHERFILES_FAIL_NO_FILE}},
      {"transfer failed", 77, 1000, [] { s_server.download.onFailure(0, 5); }, {PUBLISHERFILES_FAIL_DOWNLOAD}},
      {"short body",
       77,
       1000,
       [] {
         Stream(Pattern(600, 2), 600);
         s_server.download.onDone(0, 77, 1000);
       },
       {PUBLISHERFILES_FAIL_CACHE}},
      {"lying length",
       77,
       1000,
       [] {
         Stream(Pattern(1000, 2), 1000);
         s_server.download.onDone(0, 77, 2000);
       },
       {PUBLISHERFILES_FAIL_CACHE}},
      {"chunk past the listed size",
       77,
       1000,
       [] {
         const std::vector<uint8_t> bytes = Pattern(100, 2);
         s_server.download.onData(bytes.data(), 100, 950, 1050, 77);
         PublisherFiles_Frame();
       },
       {}},
      {"no progress",
       77,
       1000,
       [] {
         s_now += 30001;
         PublisherFiles_Frame();
       },
       {PUBLISHERFILES_FAIL_TIMEOUT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_out = {};
    const int resets = s_server.resets;
    ASSERT_TRUE(Enqueue("x.ff"));
    PublisherFiles_Frame();
    Listed(c.id, c.size, 1, 2, "x.ff");
    if (c.transfer) c.transfer();
    EXPECT_EQ(s_out.fails, c.fails);
    EXPECT_EQ(s_out.done, 0);
    EXPECT_EQ(DiskCache_FindIdByName("x.ff", 1, DCKIND_LIVE), 0u);
    EXPECT_TRUE(PublisherFiles_Get()->requests[PublisherFiles_Get()->current].controller < 0);
    if (std::string(c.what) == "chunk past the listed size") {
      EXPECT_EQ(s_server.resets, resets + 1);
    }
  }
}

}  // namespace
