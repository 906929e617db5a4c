// The image of the day over a scripted content-server client: off counts as ready, a listing
// then a download into the 128000-byte buffer, refusals of oversized or lying answers, and the
// spacing of retries.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "online/community/content_of_the_day.h"
#include "online/community/iotd.h"
#include "content_server_fake.h"
#include "online/community/publisher_file_streamer.h"
#include "online/services/qv_content_results.h"

namespace {

// Runs the image of the day against a fake content server that keeps the last listing and download
// request together with their callbacks, so a test decides when and how each is answered.
// IOTD_StartDownload sends the listing, a good listing answer starts the download within the same
// call, and the download's onDone completes the image. Being ready means there is nothing left to
// wait for, which also holds after a failure; ContentOfTheDay_IsImageReady tells whether an image
// is there. Time moves only when a test changes s_now.
FakeContentServer& s_server = g_fakeServer;
uint32_t s_now = 1000;


class IotdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_Init();
    Dvar_RegisterBool(IOTD_DVAR_ENABLED, "", true, 0);
    Dvar_RegisterBool(IOTD_DVAR_RETRIES, "", true, 0);
    // s_server is a reference, so this clears the shared fake itself, counters included.
    s_server = {};
    s_now = 1000;
    PublisherFiles_SetContentServerForTest(&k_fakeContentServer, nullptr);
    IOTD_ResetForTest([] { return s_now; });
    IOTD_AllocBuffers();
  }
  void TearDown() override {
    PublisherFiles_SetContentServerForTest(nullptr, nullptr);
    IOTD_ResetForTest(nullptr);
    Dvar_Shutdown();
  }
  // Answers the pending listing. The entry and the count go through pointers taken from the
  // request, so a start must come first, and both are written before onSuccess runs because the
  // callback takes no size or count.
  static void Listed(uint32_t count, uint32_t size) {
    s_server.list.info->fileId = 9;
    s_server.list.info->fileSize = size;
    *s_server.list.resultCount = count;
    s_server.list.onSuccess(0, s_server.list.category);
  }
};

TEST_F(IotdTest, OffCountsAsReadyAndFetchesNothing) {
  Dvar_SetBoolByHash(IOTD_DVAR_ENABLED, "", false);
  EXPECT_TRUE(IOTD_IsReady());
  IOTD_StartDownload(0);
  EXPECT_EQ(s_server.lists, 0);
  EXPECT_FALSE(ContentOfTheDay_IsEnabled());
}

TEST_F(IotdTest, ListsThenDownloadsIntoTheBuffer) {
  EXPECT_FALSE(IOTD_IsReady());
  IOTD_StartDownload(0);
  ASSERT_EQ(s_server.lists, 1);
  EXPECT_EQ(s_server.list.category, IOTD_CATEGORY);
  EXPECT_EQ(s_server.list.maxResults, 1);
  // rfind with position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(std::string(s_server.list.fileName).rfind("iotd-", 0), 0u);
  EXPECT_NE(std::string(s_server.list.fileName).find(".jpg"), std::string::npos);
  Listed(1, 5000);
  ASSERT_EQ(s_server.downloads, 1);
  uint8_t* jpeg = nullptr;
  uint32_t size = 0;
  IOTD_GetBuffers(&jpeg, &size, nullptr, nullptr);
  EXPECT_EQ(s_server.download.buffer, jpeg);
  EXPECT_EQ(s_server.download.bufferSize, 5000u);
  EXPECT_EQ(size, 5000u);
  // The id and size repeat what Listed announced, 9 and 5000; the short body row below shows that
  // a different size is refused.
  s_server.download.onDone(0, 9, 5000);
  EXPECT_TRUE(IOTD_IsReady());
  EXPECT_TRUE(ContentOfTheDay_IsImageReady());
  EXPECT_EQ(ContentOfTheDay_GetImageSize(), 5000u);
  IOTD_StartDownload(0);
  EXPECT_EQ(s_server.lists, 1);
}

// Each bad answer gives the image up for the run without loading anything.
TEST_F(IotdTest, BadAnswersGiveUp) {
  struct Case {
    const char* what;
    void (*answer)();
    // 0 means the answer was refused at the listing, 1 that the download had already begun.
    int downloads;
  };
  const Case cases[] = {
      {"listing failed", [] { s_server.list.onFailure(0, IOTD_CATEGORY, 3); }, 0},
      {"nothing listed", [] { Listed(0, 5000); }, 0},
      {"larger than the buffer", [] { Listed(1, IOTD_FILE_SIZE + 1); }, 0},
      {"download failed",
       [] {
         Listed(1, 5000);
         s_server.download.onFailure(0, 1);
       },
       1},
      {"short body",
       [] {
         Listed(1, 5000);
         s_server.download.onDone(0, 9, 4000);
       },
       1},
      {"buffers forgotten",
       [] {
         Listed(1, 5000);
         // The buffers go away between the request and its completion, so the late onDone must not
         // report an image.
         IOTD_ForgetBuffers();
         s_server.download.onDone(0, 9, 5000);
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_server = {};
    IOTD_ResetForTest([] { return s_now; });
    IOTD_AllocBuffers();
    IOTD_StartDownload(0);
    c.answer();
    EXPECT_EQ(s_server.downloads, c.downloads);
    EXPECT_TRUE(IOTD_IsReady());
    EXPECT_FALSE(ContentOfTheDay_IsImageReady());
    IOTD_StartDownload(0);
    EXPECT_EQ(s_server.lists, 1);
  }
}

TEST_F(IotdTest, LargestImageFitsAndCancelStops) {
  IOTD_StartDownload(0);
  // The limit is inclusive: exactly IOTD_FILE_SIZE is fetched, while one byte more is refused
  // above.
  Listed(1, IOTD_FILE_SIZE);
  EXPECT_EQ(s_server.download.bufferSize, IOTD_FILE_SIZE);
  IOTD_Cancel();
  s_server.download.onDone(0, 9, IOTD_FILE_SIZE);
  EXPECT_FALSE(ContentOfTheDay_IsImageReady());
  EXPECT_TRUE(IOTD_IsReady());
}

TEST_F(IotdTest, RepeatsNeedTheRetrySettingAndTheBackoff) {
  // An attempt whose answer has not come: without the retry setting no second one starts.
  IOTD_StartDownload(0);
  ASSERT_EQ(s_server.lists, 1);
  Dvar_SetBoolByHash(IOTD_DVAR_RETRIES, "", false);
  // 100 seconds is longer than the longest wait below, so only the retry setting can hold this
  // start back.
  s_now += 100000;
  IOTD_StartDownload(0);
  EXPECT_EQ(s_server.lists, 1);
  Dvar_SetBoolByHash(IOTD_DVAR_RETRIES, "", true);
  // Seconds between attempts: doubling from 2, then capped at 60.
  const uint32_t waits[] = {2, 4, 8, 16, 32, 60, 60};
  s_now = 1000;
  IOTD_ResetForTest([] { return s_now; });
  IOTD_AllocBuffers();
  IOTD_StartDownload(0);
  int lists = s_server.lists;
  for (uint32_t w : waits) {
    // Each wait is probed 1 ms early and then on time. For the first, a start at 2999 sends
    // nothing and one at 3000 does; the next falls due at 7000. The early call must not restart
    // the wait.
    s_now += w * 1000 - 1;
    IOTD_StartDownload(0);
    EXPECT_EQ(s_server.lists, lists) << w;
    s_now += 1;
    IOTD_StartDownload(0);
    EXPECT_EQ(s_server.lists, ++lists) << w;
  }
}

}  // namespace
