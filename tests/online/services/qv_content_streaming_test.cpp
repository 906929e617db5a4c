// A download in its two steps: the file's description answered through the task manager as the
// lobby would answer it, then the bytes fetched from the test storage host. Whole files, ranges,
// short bodies, a failed description, a cancel, and calls made while a download runs.

#include "online/services/qv_content_streaming.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "online/services/qv_remote_task_manager.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_storage_host.h"

namespace {

class QvContentStreamingTest : public q7test::QvStorageHostTest {
 protected:
  void SetUp() override {
    QvStorageHostTest::SetUp();
    connection = new q7test::TakingConnection();
    manager = new qvRemoteTaskManager(qvReference<qvLobbyConnection>(connection.get()), 0);
    streaming = new qvContentStreaming(manager);
  }
  void TearDown() override {
    delete streaming;
    delete manager;
    connection.reset();
    QvStorageHostTest::TearDown();
  }

  // Stores a file of the given size on the host (a counting pattern).
  void Store(const std::string& name, uint32_t size) {
    std::string body(size, '\0');
    for (uint32_t i = 0; i < size; i++) body[i] = static_cast<char>(i * 7);
    qvHTTPStorageOperation put;
    ASSERT_EQ(put.uploadFile(Url("/files/" + name).c_str(), body.data(), nullptr, size, 0, 0, nullptr, nullptr, 0,
                             nullptr, 0),
              QV_STORAGE_RUNNING);
    for (int i = 0; i < 20000 && !put.isIdle(); i++) usleep(1000);
    ASSERT_EQ(put.getStatus(), QV_STORAGE_COMPLETE);
  }
  // The lobby's answer to the oldest waiting call: one description, or an error code.
  void AnswerDescription(uint64_t transaction, const std::string& url, uint32_t fileSize, uint32_t code = 0) {
    qvReference<qvByteBuffer> b = new qvByteBuffer(4096u, true);
    b->writeUInt64(transaction);
    b->writeUInt32(code);
    if (code == 0) {
      b->writeUChar8(0);
      b->writeUInt32(1);
      b->writeUInt32(1);
      b->writeUInt64(7);  // file id
      b->writeUInt32(1);
      b->writeUInt32(2);
      b->writeUInt32(fileSize);
      b->writeUInt64(0);
      b->writeString("owner", 64);
      b->writeUInt16(0);
      b->writeString("file", 128);
      b->writeString(url.c_str(), 512);
      b->writeUInt16(0);
      b->writeBlob(nullptr, 0);
      b->writeUInt32(0);
      b->writeArrayStart(QV_TYPE_UINT64, 0, 8);
      b->writeArrayEnd();
      b->writeUInt32(0);
      b->writeUInt64(0);
    }
    manager->handleAnswer(new qvByteBuffer(b->getData(), b->getDataSize(), true));
  }
  // Pumps as the online frame would until the download has ended.
  uint32_t Run(qvReference<qvRemoteTask> task) {
    for (int i = 0; i < 20000 && task->getStatus() == QV_TASK_PENDING; i++) {
      streaming->pump();
      usleep(500);
    }
    streaming->pump();
    return task->getStatus();
  }

  qvReference<q7test::TakingConnection> connection;
  qvRemoteTaskManager* manager = nullptr;
  qvContentStreaming* streaming = nullptr;
};

TEST_F(QvContentStreamingTest, ADownloadEndsByTheBytesItsDescriptionOrRangePromises) {
  Store("thousand", 1000);
  Store("short", 999);
  struct Case {
    const char* file;
    uint32_t described;
    uint32_t start, end;
    uint32_t status, error, bytes;
  } cases[] = {
      {"thousand", 1000, 0, 0, QV_TASK_DONE, 0, 1000},
      {"short", 1000, 0, 0, QV_TASK_FAILED, 0, 999},           // a short body fails without an error code
      {"thousand", 1000, 100, 199, QV_TASK_DONE, 0, 100},
      {"thousand", 1000, 900, 5000, QV_TASK_DONE, 0, 100},     // the end is clamped to the file
      {"absent", 1000, 0, 0, QV_TASK_FAILED, QV_CONTENTSTREAMING_HTTP_ERROR, 12},  // the host's "no such file"
  };
  uint64_t transaction = 40;
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(2000);
    qvContentFileInfo info;
    ASSERT_TRUE(streaming->isReady());
    qvReference<qvRemoteTask> task = streaming->downloadFile(7, buffer.data(), 2000, &info, c.start, c.end);
    ASSERT_EQ(task->getStatus(), QV_TASK_PENDING);
    EXPECT_FALSE(streaming->isReady());
    AnswerDescription(++transaction, Url(std::string("/files/") + c.file), c.described);
    EXPECT_EQ(Run(task), c.status) << c.file << " " << c.start << ".." << c.end;
    EXPECT_EQ(task->getErrorCode(), c.error) << c.file;
    uint32_t bytes = 0;
    float rate = -1;
    streaming->getProgress(&bytes, &rate);
    EXPECT_EQ(bytes, c.bytes) << c.file;
    EXPECT_EQ(rate, 0.0f);
    // The bytes were fetched under the description call's transaction.
    EXPECT_TRUE(LastArrived().Has("X-TransactionID: " + std::to_string(transaction)));
    if (c.status == QV_TASK_DONE) {
      EXPECT_EQ(buffer[c.bytes - 1], static_cast<uint8_t>((c.start + c.bytes - 1) * 7));
    }
    EXPECT_EQ(streaming->getState(), c.status == QV_TASK_DONE ? QV_STREAMING_DONE : QV_STREAMING_FAILED);
  }
  EXPECT_EQ(streaming->getLastHTTPStatus(), 404u);
}

TEST_F(QvContentStreamingTest, AFailedDescriptionFailsTheTransferWithItsCodeAndFetchesNothing) {
  char buffer[64];
  qvContentFileInfo info;
  qvReference<qvRemoteTask> task = streaming->downloadFile(7, buffer, sizeof(buffer), &info, 0, 0);
  AnswerDescription(1, "", 0, QV_CONTENTSTREAMING_FILE_NOT_AVAILABLE);
  EXPECT_EQ(Run(task), QV_TASK_FAILED);
  EXPECT_EQ(task->getErrorCode(), QV_CONTENTSTREAMING_FILE_NOT_AVAILABLE);
  EXPECT_TRUE(LastArrived().method.empty()) << "no HTTP request is made";
  EXPECT_TRUE(streaming->isReady());
  // A link that refuses the call: the caller gets the failed service task itself.
  connection->refuse = true;
  qvReference<qvRemoteTask> unsent = streaming->downloadFile(7, buffer, sizeof(buffer), &info, 0, 0);
  EXPECT_EQ(unsent->getStatus(), QV_TASK_FAILED);
  EXPECT_TRUE(streaming->isReady());
}

TEST_F(QvContentStreamingTest, OneDownloadAtATimeListingsBesideItAndACancelEndsTheFetch) {
  Store("thousand", 1000);
  char buffer[2000];
  qvContentFileInfo info;
  qvReference<qvRemoteTask> task = streaming->downloadFile(7, buffer, sizeof(buffer), &info, 0, 0);
  // A second download while the first runs fails at once with 5; a listing is sent beside it.
  qvReference<qvRemoteTask> second = streaming->downloadFile(8, buffer, sizeof(buffer), &info, 0, 0);
  EXPECT_EQ(second->getStatus(), QV_TASK_FAILED);
  EXPECT_EQ(second->getErrorCode(), QV_START_TASK_FAILED);
  qvContentFileInfo listed[2];
  qvReference<qvRemoteTask> listing = streaming->listPublisherFiles(0, 11, 22, "name", listed, 2);
  ASSERT_TRUE(listing);
  ASSERT_EQ(connection->sent.size(), 2u);
  // The second u16 value goes out before the first: ... 06 16 00 06 0b 00 ...
  const std::vector<uint8_t>& bytes = connection->sent[1];
  const uint8_t order[] = {6, 22, 0, 6, 11, 0};
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), order, order + 6), bytes.end());
  AnswerDescription(1, Url("/slow/5000"), 4);
  for (int i = 0; i < 2000 && streaming->getState() != QV_STREAMING_HTTP_OPERATION; i++) streaming->pump();
  ASSERT_EQ(streaming->getState(), QV_STREAMING_HTTP_OPERATION);
  EXPECT_EQ(listing->getStatus(), QV_TASK_PENDING);
  // The caller cancels: the fetch is cancelled at the next pump and the task stays cancelled.
  task->setCancelled();
  streaming->pump();
  EXPECT_EQ(streaming->getState(), QV_STREAMING_FAILED);
  EXPECT_TRUE(streaming->getStorageOperation()->wasCancelled());
  for (int i = 0; i < 20000 && !streaming->isReady(); i++) usleep(1000);
  EXPECT_TRUE(streaming->isReady());
  EXPECT_EQ(task->getStatus(), QV_TASK_CANCELLED);
  // And the next download runs.
  qvReference<qvRemoteTask> next = streaming->downloadFile(7, buffer, sizeof(buffer), &info, 0, 0);
  AnswerDescription(2, "", 0, 0);  // the listing's answer (one description)
  AnswerDescription(3, Url("/files/thousand"), 1000);
  EXPECT_EQ(Run(next), QV_TASK_DONE);
  EXPECT_EQ(listing->getStatus(), QV_TASK_DONE);
}

}  // namespace
