// The storage operation against the test storage host: what each request puts on the wire
// (ranges, the transaction id, the header order of an upload), how its status follows the
// transfer, refused set-ups that leave it idle, and a cancelled download.

#include "online/services/qv_storage_operation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "online/services/qv_test_storage_host.h"

namespace {

class QvStorageOperationTest : public q7test::QvStorageHostTest {
 protected:
  void SetUp() override {
    QvStorageHostTest::SetUp();
    op = new qvHTTPStorageOperation();
    op->addReference();
  }
  void TearDown() override {
    if (op->releaseReference()) delete op;
    QvStorageHostTest::TearDown();
  }
  // Polls as the content streaming's frame would until the transfer has ended.
  uint32_t Finish() {
    for (int i = 0; i < 20000 && !op->isIdle(); i++) usleep(1000);
    return op->getStatus();
  }
  void Put(const std::string& name, const std::string& body) {
    ASSERT_EQ(op->uploadFile(Url("/files/" + name).c_str(), body.data(), nullptr, static_cast<uint32_t>(body.size()),
                             0, 0, nullptr, nullptr, 0, nullptr, 0),
              QV_STORAGE_RUNNING);
    ASSERT_EQ(Finish(), QV_STORAGE_COMPLETE);
  }

  qvHTTPStorageOperation* op = nullptr;
};

TEST_F(QvStorageOperationTest, ADownloadAsksForItsRangeAndCarriesItsTransaction) {
  std::string file(1000, '\0');
  for (size_t i = 0; i < file.size(); i++) file[i] = static_cast<char>('a' + i % 26);
  Put("ranged", file);
  struct Case {
    uint32_t start, end;
    uint64_t transaction;
    const char* range;  // null: no range header
    const char* transactionLine;
    uint32_t status;
    size_t first, length;
  } cases[] = {
      {0, 99, 0, "range: bytes=0-99", nullptr, 206, 0, 100},
      {100, 0, 42, "range: bytes=100-", "X-TransactionID: 42", 206, 100, 900},
      {0, 0, 18446744073709551615ull, nullptr, "X-TransactionID: 18446744073709551615", 200, 0, 1000},
      {900, 5000, 7, "range: bytes=900-5000", "X-TransactionID: 7", 206, 900, 100},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(2000);
    ASSERT_EQ(op->downloadFile(Url("/files/ranged").c_str(), buffer.data(), 2000, nullptr, c.transaction, c.start,
                               c.end),
              QV_STORAGE_RUNNING);
    EXPECT_EQ(Finish(), QV_STORAGE_COMPLETE) << c.start << ".." << c.end;
    const q7test::Arrived a = LastArrived();
    EXPECT_EQ(a.HasName("range"), c.range != nullptr) << c.start << ".." << c.end;
    if (c.range) {
      EXPECT_TRUE(a.Has(c.range)) << c.range;
    }
    EXPECT_EQ(a.HasName("X-TransactionID"), c.transactionLine != nullptr);
    if (c.transactionLine) {
      EXPECT_TRUE(a.Has(c.transactionLine)) << c.transactionLine;
    }
    EXPECT_EQ(op->getHTTPStatusCode(), c.status);
    ASSERT_EQ(op->getBytesTransferred(), c.length);
    EXPECT_EQ(std::string(buffer.data(), c.length), file.substr(c.first, c.length));
  }
  // A file that is not there: failed, with its status and no transfer error.
  char small[64];
  op->downloadFile(Url("/files/absent").c_str(), small, sizeof(small), nullptr, 0, 0, 0);
  EXPECT_EQ(Finish(), QV_STORAGE_FAILED);
  EXPECT_EQ(op->getHTTPStatusCode(), 404u);
  EXPECT_EQ(op->getHTTPError(), 0u);
}

TEST_F(QvStorageOperationTest, AnUploadSendsTheTransactionTheExtraHeadersThenTheChecksum) {
  const qvHTTPHeader extra[] = {{"X-First", "1"}, {"X-Second", "2"}};
  char response[64] = {};
  const std::string body = "checked body";
  ASSERT_EQ(op->uploadFile(Url("/files/checked").c_str(), body.data(), nullptr, static_cast<uint32_t>(body.size()), 99,
                           5, "c0ffee", response, sizeof(response), extra, 2),
            QV_STORAGE_RUNNING);
  EXPECT_EQ(Finish(), QV_STORAGE_COMPLETE);
  EXPECT_EQ(op->getBytesTransferred(), body.size());  // an upload counts what it sent
  const q7test::Arrived a = LastArrived();
  const int transaction = a.IndexOf("X-TransactionID: 5");
  const int first = a.IndexOf("X-First: 1"), second = a.IndexOf("X-Second: 2");
  const int checksum = a.IndexOf("X-Checksum: c0ffee");
  ASSERT_GE(transaction, 0);
  EXPECT_LT(transaction, first);
  EXPECT_LT(first, second);
  EXPECT_LT(second, checksum);
  EXPECT_EQ(a.body, static_cast<int>(body.size()));

  // Copy, post and delete reach the host as their methods.
  ASSERT_EQ(op->copyFile(Url("/files/checked").c_str(), "/files/copy", 3), QV_STORAGE_RUNNING);
  EXPECT_EQ(Finish(), QV_STORAGE_COMPLETE);
  EXPECT_TRUE(LastArrived().Has("Destination: /files/copy"));
  char echoed[64] = {};
  ASSERT_EQ(op->postData(Url("/echo").c_str(), "posted", 6, echoed, sizeof(echoed), nullptr, "text/plain", 0, extra, 1),
            QV_STORAGE_RUNNING);
  EXPECT_EQ(Finish(), QV_STORAGE_COMPLETE);
  EXPECT_STREQ(echoed, "posted");
  EXPECT_TRUE(LastArrived().Has("Content-Type: text/plain"));
  ASSERT_EQ(op->deleteFile(Url("/files/copy").c_str(), 0, nullptr, 0, nullptr, 0), QV_STORAGE_RUNNING);
  EXPECT_EQ(Finish(), QV_STORAGE_COMPLETE);
  EXPECT_EQ(op->getHTTPStatusCode(), 204u);
}

TEST_F(QvStorageOperationTest, ARefusedSetUpFailsAtOnceAndLeavesTheOperationIdle) {
  const std::string tooLong(QV_HTTP_MAX_HEADER_LINE, 'v');
  const qvHTTPHeader extra[] = {{"X-Long", tooLong.c_str()}};
  // A COPY whose URL names no host, and an extra header past the line's bound.
  EXPECT_EQ(op->copyFile("http://nohost", "/files/x", 0), QV_STORAGE_FAILED);
  EXPECT_TRUE(op->isIdle());
  EXPECT_EQ(op->deleteFile(Url("/files/x").c_str(), 0, extra, 1, nullptr, 0), QV_STORAGE_FAILED);
  EXPECT_TRUE(op->isIdle());
  EXPECT_EQ(op->getStatus(), QV_STORAGE_FAILED);
  EXPECT_TRUE(LastArrived().method.empty()) << "nothing is sent";
}

TEST_F(QvStorageOperationTest, ACancelledDownloadStaysMarkedUntilTheNextRequest) {
  char buffer[64];
  ASSERT_EQ(op->downloadFile(Url("/slow/5000").c_str(), buffer, sizeof(buffer), nullptr, 0, 0, 0), QV_STORAGE_RUNNING);
  EXPECT_FALSE(op->isIdle());
  op->cancel();
  EXPECT_TRUE(op->wasCancelled());
  EXPECT_EQ(op->getStatus(), QV_STORAGE_CANCELLING);
  EXPECT_EQ(Finish(), QV_STORAGE_FAILED);
  EXPECT_EQ(op->getHTTPError(), QV_HTTP_CURL_ABORTED);
  EXPECT_TRUE(op->wasCancelled());
  ASSERT_EQ(op->downloadFile(Url("/bytes/8").c_str(), buffer, sizeof(buffer), nullptr, 0, 0, 0), QV_STORAGE_RUNNING);
  EXPECT_FALSE(op->wasCancelled());
  EXPECT_EQ(Finish(), QV_STORAGE_COMPLETE);
}

TEST_F(QvStorageOperationTest, HttpsStorageIsTrustedThroughTheGivenAuthority) {
  const std::string authority = AuthorityFile();
  ASSERT_FALSE(authority.empty());
  op->setCACertificateFile(authority.c_str());
  char buffer[64];
  ASSERT_EQ(op->downloadFile(TlsUrl("/bytes/32").c_str(), buffer, sizeof(buffer), nullptr, 0, 0, 0), QV_STORAGE_RUNNING);
  EXPECT_EQ(Finish(), QV_STORAGE_COMPLETE);
  EXPECT_EQ(op->getBytesTransferred(), 32u);
}

}  // namespace
