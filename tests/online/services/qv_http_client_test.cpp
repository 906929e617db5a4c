// The HTTP client against the test storage host: what goes out on the wire for each method and
// body source, how each kind of answer or failure ends, the interceptors, the state rules, and
// HTTPS checked against the host's own certificate authority.

#include "online/services/qv_http_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/qv_test_storage_host.h"

namespace {

class QvHTTPClientTest : public q7test::QvStorageHostTest {
 protected:
  void SetUp() override {
    QvStorageHostTest::SetUp();
    client = qvHTTPClient::create();
    ASSERT_NE(client, nullptr);
  }
  void TearDown() override {
    delete client;
    QvStorageHostTest::TearDown();
  }

  // Polls as a frame would until the transfer has ended; its final state.
  uint32_t Finish() {
    for (int i = 0; i < 20000 && !(client->checkState(4) && client->getState() != QV_ABORTING); i++) usleep(1000);
    return client->getState();
  }

  qvHTTPClient* client = nullptr;
};

// Counts and keeps what the download interceptor is handed.
struct Sink : qvDownloadInterceptor {
  bool want = true;
  bool shortTake = false;
  int asked = 0;
  uint32_t expected = 0;
  bool missing = false;
  std::string bytes;
  bool wantsData(uint32_t expectedLength, bool lengthMissing) override {
    asked++;
    expected = expectedLength;
    missing = lengthMissing;
    return want;
  }
  uint32_t onData(const uint8_t* data, uint32_t count) override {
    bytes.append(reinterpret_cast<const char*>(data), count);
    return shortTake ? count - 1 : count;
  }
};

// Gives a body in pieces of at most 7 bytes.
struct Source : qvUploadInterceptor {
  std::string body;
  int32_t provideData(uint8_t* destination, uint32_t room, uint32_t alreadySent) override {
    const uint32_t n = std::min<uint32_t>({room, 7u, static_cast<uint32_t>(body.size()) - alreadySent});
    std::memcpy(destination, body.data() + alreadySent, n);
    return static_cast<int32_t>(n);
  }
};

TEST_F(QvHTTPClientTest, EachMethodAndBodySourceSendsItsHeaders) {
  // PUT of a buffer: its length and an Expect line that stops the 100-continue wait.
  ASSERT_TRUE(client->setupRequest(QV_HTTP_PUT, Url("/files/ten").c_str(), 0));
  ASSERT_TRUE(client->setUploadBuffer("0123456789", 10));
  ASSERT_EQ(client->start(), QV_PENDING);
  ASSERT_EQ(Finish(), QV_DONE);
  q7test::Arrived a = LastArrived();
  EXPECT_EQ(a.method, "PUT");
  EXPECT_TRUE(a.Has("Content-Length: 10"));
  EXPECT_FALSE(a.HasName("Expect"));
  EXPECT_EQ(a.body, 10);
  EXPECT_EQ(client->getBytesUploaded(), 10u);
  EXPECT_EQ(client->getHTTPStatus(), 201u);

  // PUT from an interceptor of unknown length: chunked, no length, the body whole.
  Source source;
  source.body = "a body given seven bytes at a time";
  ASSERT_TRUE(client->setupRequest(QV_HTTP_PUT, Url("/files/chunked").c_str(), 0));
  ASSERT_TRUE(client->setUploadInterceptor(&source, 0));
  client->start();
  ASSERT_EQ(Finish(), QV_DONE);
  a = LastArrived();
  EXPECT_TRUE(a.Has("Transfer-Encoding: chunked"));
  EXPECT_FALSE(a.HasName("Content-Length"));
  EXPECT_EQ(a.body, static_cast<int>(source.body.size()));

  // COPY with a port: "Host" names it, "Overwrite: T", and the file is copied.
  ASSERT_TRUE(client->setupRequest(QV_HTTP_COPY, Url("/files/ten").c_str(), 0));
  ASSERT_TRUE(client->addHeader("Destination", "/files/copied"));
  client->start();
  ASSERT_EQ(Finish(), QV_DONE);
  a = LastArrived();
  EXPECT_EQ(a.method, "COPY");
  EXPECT_TRUE(a.Has("Host: " + s_host->address()));
  EXPECT_TRUE(a.Has("Overwrite: T"));

  // GET of the copy with a 64-bit header; a POST without a body sends none.
  char body[32] = {};
  ASSERT_TRUE(client->setupRequest(QV_HTTP_GET, Url("/files/copied").c_str(), 0));
  ASSERT_TRUE(client->addHeaderUInt64("X-Big", 18446744073709551615ull));
  ASSERT_TRUE(client->setResponseBuffer(body, sizeof(body)));
  client->start();
  ASSERT_EQ(Finish(), QV_DONE);
  EXPECT_STREQ(body, "0123456789");
  EXPECT_TRUE(LastArrived().Has("X-Big: 18446744073709551615"));
  ASSERT_TRUE(client->setupRequest(99, Url("/echo").c_str(), 0));
  client->start();
  ASSERT_EQ(Finish(), QV_DONE);
  a = LastArrived();
  EXPECT_EQ(a.method, "POST");
  EXPECT_EQ(a.body, 0);

  // DELETE, then the file is gone.
  ASSERT_TRUE(client->setupRequest(QV_HTTP_DELETE, Url("/files/copied").c_str(), 0));
  client->start();
  ASSERT_EQ(Finish(), QV_DONE);
  EXPECT_EQ(client->getHTTPStatus(), 204u);
  EXPECT_EQ(LastArrived().method, "DELETE");
}

TEST_F(QvHTTPClientTest, ACopysHostAndPortComeFromItsUrl) {
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    uint32_t port;
  } cases[] = {
      {"https://storage.example/files/a", true, "storage.example", 443},
      {"http://storage.example/files/a", true, "storage.example", 80},
      {"http://storage.example:8080/files/a", true, "storage.example", 8080},
      {"storage.example:81/files/a", true, "storage.example", 81},
      {"http://storage.example", false, "", 0},        // no '/' after the host
      {"http://storage.example:0/a", false, "", 0},    // port 0
      {"http://storage.example:/a", false, "", 0},     // no port after ':'
      {"http://storage.example:80x/a", false, "", 0},  // not a number
      {"http://storage.example:70000/a", false, "", 0},
  };
  for (const Case& c : cases) {
    char host[QV_HTTP_MAX_HOST] = {};
    uint32_t port = 0;
    ASSERT_EQ(qvHTTP_HostAndPort(c.url, host, sizeof(host), &port), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_STREQ(host, c.host) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
  }
  const std::string longHost = "http://" + std::string(QV_HTTP_MAX_HOST, 'h') + "/a";
  char host[QV_HTTP_MAX_HOST];
  uint32_t port = 0;
  EXPECT_FALSE(qvHTTP_HostAndPort(longHost.c_str(), host, sizeof(host), &port));
  // A COPY whose URL names no host is not set up.
  EXPECT_FALSE(client->setupRequest(QV_HTTP_COPY, "http://storage.example", 0));
  EXPECT_EQ(client->getState(), QV_EMPTY);
}

TEST_F(QvHTTPClientTest, EachWayATransferEndsLeavesItsStateErrorAndStatus) {
  const std::string closed = "http://127.0.0.1:1/";
  struct Case {
    std::string url;
    uint32_t room;
    uint32_t timeoutMs;
    uint32_t state, error, status;
  } cases[] = {
      {Url("/bytes/1000"), 1000, 0, QV_DONE, 0, 200},
      {Url("/status/404"), 64, 0, QV_FAILED, 0, 404},          // an HTTP status is no transfer error
      {Url("/status/503"), 64, 0, QV_FAILED, 0, 503},
      {Url("/bytes/1000"), 999, 0, QV_FAILED, QV_HTTP_CURL_WRITE_ERROR, 0},  // longer than its room
      {Url("/redirect/bytes/10"), 64, 0, QV_DONE, 0, 200},     // redirects are followed
      {Url("/slow/3000"), 64, 200, QV_FAILED, QV_HTTP_TIMEOUT, 0},
      {closed, 64, 0, QV_FAILED, QV_HTTP_CONNECT_ERROR, 0},
      {"http://no-such-host.invalid/", 64, 0, QV_FAILED, QV_HTTP_DNS_LOOKUP_FAILED_ERROR, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buffer(c.room);
    ASSERT_TRUE(client->setupRequest(QV_HTTP_GET, c.url.c_str(), c.timeoutMs)) << c.url;
    ASSERT_TRUE(client->setResponseBuffer(buffer.data(), c.room));
    ASSERT_EQ(client->start(), QV_PENDING);
    EXPECT_EQ(Finish(), c.state) << c.url << ": " << qvAsyncStatusName(client->getState());
    EXPECT_EQ(client->getErrorCode(), c.error) << c.url << ": " << qvHTTPClient::errorName(client->getErrorCode());
    EXPECT_EQ(client->getHTTPStatus(), c.status) << c.url;
  }
  // The last good answer's body and header lines.
  std::vector<uint8_t> buffer(1000);
  ASSERT_TRUE(client->setupRequest(QV_HTTP_GET, Url("/bytes/1000").c_str(), 0));
  EXPECT_FALSE(client->getResponseHeader("Content-Length", reinterpret_cast<char*>(buffer.data()), 8));
  ASSERT_TRUE(client->setResponseBuffer(buffer.data(), 1000));
  client->start();
  ASSERT_EQ(Finish(), QV_DONE);
  EXPECT_EQ(client->getBytesDownloaded(), 1000u);
  EXPECT_EQ(buffer[999], 999 & 0xFF);
  char value[16];
  ASSERT_TRUE(client->getResponseHeader("Content-Length", value, sizeof(value)));
  EXPECT_STREQ(value, "1000\r\n");
  ASSERT_TRUE(client->getResponseHeader("Content-Length", value, 3));
  EXPECT_STREQ(value, "10");
  EXPECT_FALSE(client->getResponseHeader("content-length", value, sizeof(value)));
  EXPECT_FALSE(client->getResponseHeader("X-None", value, sizeof(value)));
}

TEST_F(QvHTTPClientTest, AnAbortWhilePendingEndsFailedWith42AndTheClientServesAgain) {
  ASSERT_TRUE(client->setupRequest(QV_HTTP_GET, Url("/slow/5000").c_str(), 0));
  ASSERT_EQ(client->start(), QV_PENDING);
  uint32_t progress = 7;
  EXPECT_TRUE(client->getProgress(&progress));
  EXPECT_EQ(progress, 0u);
  EXPECT_EQ(client->getDownloadRate(), 0.0f);  // before a tenth of a second
  // Nothing is set up again while the transfer holds the handle.
  EXPECT_FALSE(client->setupRequest(QV_HTTP_GET, Url("/bytes/1").c_str(), 0));
  client->abort();
  EXPECT_EQ(Finish(), QV_FAILED);
  EXPECT_EQ(client->getErrorCode(), QV_HTTP_CURL_ABORTED);
  EXPECT_FALSE(client->getProgress(&progress));
  EXPECT_EQ(client->getDownloadRate(), 0.0f);  // after the end
  // The worker stays for the next transfer.
  char body[8] = {};
  ASSERT_TRUE(client->setupRequest(QV_HTTP_GET, Url("/bytes/4").c_str(), 0));
  ASSERT_TRUE(client->setResponseBuffer(body, sizeof(body)));
  client->start();
  EXPECT_EQ(Finish(), QV_DONE);
  // An abort once finished changes nothing.
  client->abort();
  EXPECT_EQ(client->getState(), QV_DONE);
}

TEST_F(QvHTTPClientTest, OperationsOutsideTheirStatesChangeNothing) {
  EXPECT_EQ(client->getState(), QV_EMPTY);
  EXPECT_EQ(client->start(), QV_FAILED);
  EXPECT_EQ(client->getState(), QV_EMPTY);
  EXPECT_FALSE(client->addHeader("A", "b"));
  char buffer[4];
  EXPECT_FALSE(client->setResponseBuffer(buffer, sizeof(buffer)));
  EXPECT_FALSE(client->setUploadBuffer("x", 1));
  // A header line past its bound is refused, the transfer stays set up.
  ASSERT_TRUE(client->setupRequest(QV_HTTP_GET, Url("/bytes/1").c_str(), 0));
  EXPECT_FALSE(client->addHeader("Long", std::string(QV_HTTP_MAX_HEADER_LINE, 'v').c_str()));
  EXPECT_EQ(client->getState(), QV_INITIALIZING);
  // An abort before the start drops the set-up; one set up again starts.
  client->abort();
  EXPECT_EQ(client->getState(), QV_EMPTY);
  EXPECT_EQ(client->start(), QV_FAILED);
  ASSERT_TRUE(client->setupRequest(QV_HTTP_GET, Url("/bytes/1").c_str(), 0));
  // A timeout outside set-up puts the client into ABORTING, from which it can be set up again.
  ASSERT_EQ(client->start(), QV_PENDING);
  ASSERT_EQ(Finish(), QV_DONE);
  EXPECT_FALSE(client->setTimeout(10));
  EXPECT_EQ(client->getState(), QV_ABORTING);
  EXPECT_TRUE(client->checkState(4));
  EXPECT_TRUE(client->setupRequest(QV_HTTP_GET, Url("/bytes/1").c_str(), 0));
  struct Case {
    uint32_t check;
    bool expected;
  } checks[] = {{0, false}, {1, true}, {2, false}, {3, false}, {4, false}, {5, true}, {6, false}};
  for (const Case& c : checks) EXPECT_EQ(client->checkState(c.check), c.expected) << c.check;
  EXPECT_STREQ(qvAsyncStatusName(QV_ABORTED), "QV_ABORTED");
  EXPECT_STREQ(qvAsyncStatusName(8), "Unknown");
  EXPECT_STREQ(qvHTTPClient::errorName(QV_HTTP_TIMEOUT), "QV_HTTP_TIMEOUT");
  EXPECT_STREQ(qvHTTPClient::errorName(7), "Unknown");
}

TEST_F(QvHTTPClientTest, TheDownloadInterceptorIsAskedOnceAndEndsTheTransferByItsAnswers) {
  struct Case {
    bool want, shortTake;
    uint32_t state, error;
  } cases[] = {
      {true, false, QV_DONE, 0},
      {false, false, QV_FAILED, QV_HTTP_CURL_ABORTED},
      {true, true, QV_FAILED, QV_HTTP_CURL_WRITE_ERROR},
  };
  for (const Case& c : cases) {
    Sink sink;
    sink.want = c.want;
    sink.shortTake = c.shortTake;
    ASSERT_TRUE(client->setupRequest(QV_HTTP_GET, Url("/bytes/100000").c_str(), 0));
    ASSERT_TRUE(client->setDownloadInterceptor(&sink));
    client->start();
    EXPECT_EQ(Finish(), c.state) << c.want << c.shortTake;
    EXPECT_EQ(client->getErrorCode(), c.error);
    EXPECT_EQ(sink.asked, 1);
    EXPECT_EQ(sink.expected, 100000u);
    EXPECT_FALSE(sink.missing);
    if (c.state == QV_DONE) {
      ASSERT_EQ(sink.bytes.size(), 100000u);
      EXPECT_EQ(static_cast<uint8_t>(sink.bytes[70000]), 70000 & 0xFF);
    }
  }
}

TEST_F(QvHTTPClientTest, HttpsPeersAreCheckedAgainstTheGivenAuthority) {
  // Against the system's store the host's certificate is unknown.
  ASSERT_TRUE(client->setupRequest(QV_HTTP_GET, TlsUrl("/bytes/16").c_str(), 0));
  client->start();
  EXPECT_EQ(Finish(), QV_FAILED);
  EXPECT_NE(client->getErrorCode(), 0u);
  EXPECT_EQ(client->getHTTPStatus(), 0u);
  // With the host's authority it is trusted.
  const std::string authority = AuthorityFile();
  ASSERT_FALSE(authority.empty());
  client->setCACertificateFile(authority.c_str());
  char body[16];
  ASSERT_TRUE(client->setupRequest(QV_HTTP_GET, TlsUrl("/bytes/16").c_str(), 0));
  ASSERT_TRUE(client->setResponseBuffer(body, sizeof(body)));
  client->start();
  EXPECT_EQ(Finish(), QV_DONE) << qvHTTPClient::errorName(client->getErrorCode()) << " " << client->getErrorCode();
  EXPECT_EQ(client->getBytesDownloaded(), 16u);
}

}  // namespace
