#include "core/files/http_net_fs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/sys_thread.h"
#include "platform/tcp_posix.h"

namespace {

constexpr int SERVER_IO_MS = 2000;
constexpr uint64_t DATA_SIZE = 100000;
constexpr uint64_t BIG_SIZE = (1ull << 33) + 100;
constexpr uint64_t EXACT_SIZE = 5 * 8192;  // ends on a block edge

char DataByte(uint64_t i) { return static_cast<char>((i * 7 + i / 251) & 0xff); }

// An HTTP/1.0 server on 127.0.0.1 whose behaviour depends on the file asked for. Every
// connection is served on its own thread; every wait is bounded.
class TestServer {
 public:
  void Start() {
    const PlatTcpAddress any{{127, 0, 0, 1}, 0};
    listen_ = PlatTcp_Listen(&any, &port_);
    ASSERT_NE(listen_, PLATTCP_NONE);
    accepter_ = std::thread([this] { AcceptLoop(); });
  }
  void Stop() {
    stop_ = true;
    if (accepter_.joinable()) accepter_.join();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    PlatTcp_Close(listen_);
  }
  uint16_t Port() const { return port_; }
  int Requests(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(requests_[path].size());
  }
  std::vector<std::string> RequestTexts(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_[path];
  }

 private:
  void AcceptLoop() {
    while (!stop_) {
      const int sock = PlatTcp_Accept(listen_, 50);
      if (sock == PLATTCP_NONE) continue;
      workers_.emplace_back([this, sock] {
        Serve(sock);
        PlatTcp_Close(sock);
      });
    }
  }

  static bool SendText(int sock, const std::string& text) {
    return PlatTcp_SendAll(sock, text.data(), static_cast<int>(text.size()), SERVER_IO_MS);
  }

  // Sends bytes first..last of a virtual file; stops at the first failed send (the client
  // may have closed the connection).
  static void SendRange(int sock, uint64_t first, uint64_t last, uint64_t cap) {
    char chunk[16384];
    uint64_t sent = 0;
    for (uint64_t at = first; at <= last && sent < cap;) {
      const uint64_t n = std::min<uint64_t>({sizeof(chunk), last - at + 1, cap - sent});
      for (uint64_t i = 0; i < n; i++) chunk[i] = DataByte(at + i);
      if (!PlatTcp_SendAll(sock, chunk, static_cast<int>(n), SERVER_IO_MS)) return;
      at += n;
      sent += n;
    }
  }

  void ServeFile(int sock, const std::string& header, uint64_t size, uint64_t cap,
                 bool honourRange = true) {
    uint64_t first = 0, last = size - 1;
    const size_t range = honourRange ? header.find("Range: bytes=") : std::string::npos;
    char status[64] = "200 OK";
    if (range != std::string::npos) {
      unsigned long long a = 0, b = 0;
      sscanf(header.c_str() + range, "Range: bytes=%llu-%llu", &a, &b);
      if (a >= size) {
        SendText(sock, "HTTP/1.0 416 Range Not Satisfiable\r\n\r\n");
        return;
      }
      first = a;
      last = std::min<uint64_t>(b, size - 1);
      snprintf(status, sizeof(status), "206 Partial Content");
    }
    char head[256];
    snprintf(head, sizeof(head), "HTTP/1.0 %s\r\nServer: test\r\nContent-Length: %llu\r\n\r\n",
             status, static_cast<unsigned long long>(last - first + 1));
    if (SendText(sock, head)) SendRange(sock, first, last, cap);
  }

  void Serve(int sock) {
    std::string header;
    char buffer[2048];
    while (header.find("\r\n\r\n") == std::string::npos && header.size() < 8192) {
      const int got = PlatTcp_RecvTimeout(sock, buffer, sizeof(buffer), SERVER_IO_MS);
      if (got <= 0) return;
      header.append(buffer, got);
    }
    char path[1024] = "";
    sscanf(header.c_str(), "GET %1023s", path);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_[path].push_back(header);
    }
    const std::string name = path;
    if (name.rfind("/files/data", 0) == 0) {
      ServeFile(sock, header, DATA_SIZE, UINT64_MAX);
    } else if (name.rfind("/files/exact", 0) == 0) {
      ServeFile(sock, header, EXACT_SIZE, UINT64_MAX);
    } else if (name == "/files/norange.bin") {
      ServeFile(sock, header, DATA_SIZE, UINT64_MAX, false);  // the whole file, status 200
    } else if (name == "/files/big.bin") {
      ServeFile(sock, header, BIG_SIZE, 1u << 16);
    } else if (name == "/files/short.bin") {
      SendText(sock, "HTTP/1.0 200 OK\r\nContent-Length: 20000\r\n\r\n" + std::string(100, 'x'));
    } else if (name == "/files/nohdr.bin") {
      SendText(sock, "HTTP/1.0 200 OK\r\n" + std::string(9000, 'h'));
    } else if (name == "/files/badlength.bin") {
      SendText(sock, "HTTP/1.0 200 OK\r\nContent-Length: 12x\r\n\r\nabc");
    } else if (name == "/files/stall.bin") {
      for (int i = 0; i < 100 && !stop_; i++) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } else {
      SendText(sock, "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
  }

  int listen_ = PLATTCP_NONE;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread accepter_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::map<std::string, std::vector<std::string>> requests_;
};

// One back-end for the program: its thread and server record live until exit.
class HttpNetFSTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Sys_InitMainThread();
    server_ = new TestServer;
    server_->Start();
    char name[64];
    snprintf(name, sizeof(name), "127.0.0.1:%u/files/", server_->Port());
    backEnd_ = HttpNetFS_Create(name);
  }
  static void TearDownTestSuite() {
    server_->Stop();
    delete server_;
  }
  void TearDown() override { EXPECT_EQ(HttpNetFS_CountOpenFiles(), 0); }

  struct Read {
    int result;
    uint64_t bytes;
    std::string data;
  };
  static Read ReadAt(DBFile* file, uint64_t offset, uint64_t size) {
    std::string buffer(size, '\0');
    EXPECT_EQ(backEnd_->BeginRead(file, offset, size, buffer.data()), DB_READ_OK);
    Read read{};
    read.result = backEnd_->WaitRead(file, &read.bytes);
    read.data = buffer.substr(0, read.bytes);
    return read;
  }
  static std::string Expected(uint64_t offset, uint64_t size) {
    std::string text;
    for (uint64_t i = 0; i < size; i++) text += DataByte(offset + i);
    return text;
  }

  static TestServer* server_;
  static DB_FileSysInterface* backEnd_;
};
TestServer* HttpNetFSTest::server_;
DB_FileSysInterface* HttpNetFSTest::backEnd_;

TEST(HttpHeaderScanTest, Table) {
  struct Case {
    const char* text;
    int result;
    int status;
    uint64_t length;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 42\r\n\r\nbody", 0, 200, 42},
      {"HTTP/1.0 206 Partial\r\ncontent-length:\t7 \r\nX: y\r\n\r\n", 0, 206, 7},
      {"HTTP/1.0 200 OK\r\nContent-Length: 42\r\n", HTTP_NET_FS_SCAN_MORE, 0, 0},
      {"HTTP/1.0 404 Not Found\r\n\r\n", 7, 404, 0},
      {"HTTP/1.0 302 Found\r\nContent-Length: 0\r\n\r\n", 7, 302, 0},
      {"HTTP/1.0 OK\r\nContent-Length: 1\r\n\r\n", 6, 0, 0},
      {"garbage\r\n\r\n", 6, 0, 0},
      {"\r\n", 6, 0, 0},
      {"HTTP/1.0 200 OK\r\n\r\n", 6, 200, 0},  // no length
      {"HTTP/1.0 200 OK\r\nContent-Length: 12x\r\n\r\n", 6, 200, 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", 6, 200, 0},
      {"HTTP/1.0 200 OK\r\nContent-Length: 8589934692\r\n\r\n", 0, 200, 8589934692ull},
  };
  for (const Case& c : cases) {
    // Fed whole and byte by byte: the scan resumes where it stopped.
    for (uint32_t step : {static_cast<uint32_t>(strlen(c.text)), 1u}) {
      char data[HTTP_NET_FS_BLOCK_SIZE];
      const uint32_t length = static_cast<uint32_t>(strlen(c.text));
      memcpy(data, c.text, length);
      HttpNetFSHeaderScan scan{};
      HttpNetFSReply reply{};
      int result = HTTP_NET_FS_SCAN_MORE;
      for (uint32_t got = std::min(step, length); result == HTTP_NET_FS_SCAN_MORE;) {
        result = HttpNetFS_ScanHeaderLines(data, got, sizeof(data), &scan, &reply);
        if (got == length) break;
        got = std::min(got + step, length);
      }
      EXPECT_EQ(result, c.result) << c.text;
      if (result == 0 || result == 7) {
        EXPECT_EQ(reply.status, c.status) << c.text;
      }
      if (result == 0) {
        EXPECT_EQ(reply.contentLength, c.length) << c.text;
        EXPECT_EQ(std::string(data + reply.bodyStart, length - reply.bodyStart),
                  std::string(strstr(c.text, "\r\n\r\n") + 4));
      }
    }
  }
}

TEST(HttpHeaderScanTest, BoundsOfTheHeader) {
  char data[HTTP_NET_FS_BLOCK_SIZE];
  // A full buffer without the header's end.
  memset(data, 'h', sizeof(data));
  HttpNetFSHeaderScan scan{};
  HttpNetFSReply reply{};
  EXPECT_EQ(HttpNetFS_ScanHeaderLines(data, sizeof(data), sizeof(data), &scan, &reply), 6);
  // More than 64 lines.
  std::string many = "HTTP/1.0 200 OK\r\n";
  for (int i = 0; i < 64; i++) many += "X: y\r\n";
  many += "\r\n";
  memcpy(data, many.data(), many.size());
  scan = {};
  EXPECT_EQ(HttpNetFS_ScanHeaderLines(data, static_cast<uint32_t>(many.size()), sizeof(data),
                                      &scan, &reply),
            6);
}

TEST_F(HttpNetFSTest, FirstReadLearnsTheSizeWithoutRange) {
  DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, "data1.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(backEnd_->GetFileSize(file), HTTP_NET_FS_UNKNOWN_SIZE);
  const Read read = ReadAt(file, 0, 100);
  EXPECT_EQ(read.result, DB_READ_OK);
  EXPECT_EQ(read.data, Expected(0, 100));
  EXPECT_EQ(backEnd_->GetFileSize(file), DATA_SIZE);
  const std::vector<std::string> texts = server_->RequestTexts("/files/data1.bin");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("GET /files/data1.bin HTTP/1.0\r\n", 0), 0u);
  EXPECT_NE(texts[0].find("Host: 127.0.0.1\r\n"), std::string::npos);
  EXPECT_EQ(texts[0].find("Range:"), std::string::npos);
  backEnd_->CloseFile(file);
}

TEST_F(HttpNetFSTest, SequentialReadsStreamOnOneConnection) {
  DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, "data2.bin");
  ASSERT_NE(file, nullptr);
  std::string all;
  // 5000-byte reads cross block edges; the last one is cut at the end.
  for (uint64_t at = 0; at < DATA_SIZE + 5000; at += 5000) {
    const Read read = ReadAt(file, at, 5000);
    ASSERT_EQ(read.result, DB_READ_OK) << at;
    all += read.data;
  }
  EXPECT_EQ(all.size(), DATA_SIZE);
  EXPECT_EQ(all, Expected(0, DATA_SIZE));
  EXPECT_EQ(server_->Requests("/files/data2.bin"), 1);
  backEnd_->CloseFile(file);
}

TEST_F(HttpNetFSTest, ReadInsideTheFileSendsRange) {
  DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, "data3.bin");
  ASSERT_NE(file, nullptr);
  const Read read = ReadAt(file, 3 * 8192 + 8000, 500);  // spans blocks 3 and 4
  EXPECT_EQ(read.result, DB_READ_OK);
  EXPECT_EQ(read.data, Expected(3 * 8192 + 8000, 500));
  const std::vector<std::string> texts = server_->RequestTexts("/files/data3.bin");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Range: bytes=24576-281474976710654\r\n"), std::string::npos) << texts[0];
  EXPECT_EQ(backEnd_->GetFileSize(file), DATA_SIZE);
  backEnd_->CloseFile(file);
}

TEST_F(HttpNetFSTest, RangesPastThirtyTwoBits) {
  DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, "big.bin");
  ASSERT_NE(file, nullptr);
  const uint64_t offset = (1ull << 32) + 8192 + 5;
  const Read read = ReadAt(file, offset, 300);
  EXPECT_EQ(read.result, DB_READ_OK);
  EXPECT_EQ(read.data, Expected(offset, 300));
  const std::vector<std::string> texts = server_->RequestTexts("/files/big.bin");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Range: bytes=4294975488-"), std::string::npos) << texts[0];
  EXPECT_EQ(backEnd_->GetFileSize(file), BIG_SIZE);
  backEnd_->CloseFile(file);
}

TEST_F(HttpNetFSTest, FailedTransfersCompleteWithAnErrorAfterThreeTries) {
  HttpNetFS_SetStallTimeout(300);
  struct Case {
    const char* name;
  } cases[] = {{"missing.bin"}, {"short.bin"}, {"nohdr.bin"}, {"badlength.bin"}, {"stall.bin"}};
  for (const Case& c : cases) {
    DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, c.name);
    ASSERT_NE(file, nullptr);
    const Read read = ReadAt(file, 0, 1000);
    EXPECT_EQ(read.result, DB_READ_ERROR) << c.name;
    EXPECT_EQ(read.bytes, 0u) << c.name;
    EXPECT_EQ(server_->Requests(std::string("/files/") + c.name), 3) << c.name;
    backEnd_->CloseFile(file);
  }
  HttpNetFS_SetStallTimeout(HTTP_NET_FS_DEFAULT_STALL_MS);
}

// A handle served from blocks that another handle fetched learns the size from them: a read
// across the end of a file that ends on a block edge stops there instead of asking for the
// block past the end (which the server refuses).
TEST_F(HttpNetFSTest, ReadsFromCachedBlocksStopAtTheEnd) {
  DBFile* first = backEnd_->OpenFile(DB_PATH_NONE, "exact.bin");
  ASSERT_NE(first, nullptr);
  const Read warm = ReadAt(first, EXACT_SIZE - 4000, 4000);
  ASSERT_EQ(warm.result, DB_READ_OK);
  backEnd_->CloseFile(first);
  const int requests = server_->Requests("/files/exact.bin");

  const struct {
    uint64_t offset, size, expected;
  } reads[] = {{EXACT_SIZE - 960, 2000, 960}, {EXACT_SIZE - 1, 100, 1}, {EXACT_SIZE - 300, 300, 300}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.offset);
    DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, "exact.bin");
    ASSERT_NE(file, nullptr);
    const Read read = ReadAt(file, r.offset, r.size);
    EXPECT_EQ(read.result, DB_READ_OK);
    EXPECT_EQ(read.data, Expected(r.offset, r.expected));
    EXPECT_EQ(backEnd_->GetFileSize(file), EXACT_SIZE);
    backEnd_->CloseFile(file);
  }
  EXPECT_EQ(server_->Requests("/files/exact.bin"), requests) << "all from the cache";
}

// A read that starts exactly at the end of a file it knows no size of yet asks for the block
// there. For a file that ends on a block edge that block lies wholly past the end and the
// server refuses the range: the read still ends at once with nothing, as for other sizes.
TEST_F(HttpNetFSTest, ReadAtTheEndOfAFreshHandleReturnsNothing) {
  const struct {
    const char* name;
    uint64_t size;
  } cases[] = {{"exact_end.bin", EXACT_SIZE}, {"data_end.bin", DATA_SIZE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, c.name);
    ASSERT_NE(file, nullptr);
    const Read read = ReadAt(file, c.size, 100);
    EXPECT_EQ(read.result, DB_READ_OK);
    EXPECT_EQ(read.bytes, 0u);
    EXPECT_EQ(server_->Requests(std::string("/files/") + c.name), 1) << "asked once";
    // The same handle reads the file's last bytes afterwards.
    const Read last = ReadAt(file, c.size - 10, 100);
    EXPECT_EQ(last.result, DB_READ_OK);
    EXPECT_EQ(last.data, Expected(c.size - 10, 10));
    backEnd_->CloseFile(file);
  }
}

// A server that answers a ranged request with the whole file (status 200) would hand over
// the file's start as the bytes asked for: the read fails instead.
TEST_F(HttpNetFSTest, WholeFileAnswerToARangeIsRefused) {
  DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, "norange.bin");
  ASSERT_NE(file, nullptr);
  const Read read = ReadAt(file, 3 * 8192 + 10, 100);
  EXPECT_EQ(read.result, DB_READ_ERROR);
  EXPECT_EQ(read.bytes, 0u);
  EXPECT_EQ(server_->Requests("/files/norange.bin"), 3);
  // From the start no range is asked for, and the same answer is right.
  const Read start = ReadAt(file, 0, 100);
  EXPECT_EQ(start.result, DB_READ_OK);
  EXPECT_EQ(start.data, Expected(0, 100));
  backEnd_->CloseFile(file);
}

TEST_F(HttpNetFSTest, OpenAndExistsDoNotContactTheServer) {
  const int before = server_->Requests("/files/never.bin");
  EXPECT_TRUE(backEnd_->FileExists(DB_PATH_NONE, "never.bin"));
  EXPECT_EQ(server_->Requests("/files/never.bin"), before);
  // Names that would change the request line are refused.
  EXPECT_EQ(backEnd_->OpenFile(DB_PATH_NONE, "a b.bin"), nullptr);
  EXPECT_EQ(backEnd_->OpenFile(DB_PATH_NONE, "a\r\nX: y"), nullptr);
  // Waiting without a read returns at once with nothing.
  DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, "never.bin");
  uint64_t bytes = 99;
  EXPECT_EQ(backEnd_->WaitRead(file, &bytes), DB_READ_OK);
  EXPECT_EQ(bytes, 0u);
  backEnd_->CloseFile(file);
}

TEST_F(HttpNetFSTest, ClosingWithAQueuedReadDropsIt) {
  HttpNetFS_SetStallTimeout(300);
  DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, "stall.bin");
  std::vector<char> buffer(100);
  backEnd_->BeginRead(file, 0, buffer.size(), buffer.data());
  backEnd_->CloseFile(file);
  // Give the dropped read time to stall out, then put the long timeout back so that a loaded
  // machine cannot stall the next read too; should it not have given up yet, the next read
  // only waits longer.
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  HttpNetFS_SetStallTimeout(HTTP_NET_FS_DEFAULT_STALL_MS);
  // The next handle works as usual once the dropped read's block gave up.
  DBFile* next = backEnd_->OpenFile(DB_PATH_NONE, "data4.bin");
  const Read read = ReadAt(next, 100, 50);
  EXPECT_EQ(read.result, DB_READ_OK);
  EXPECT_EQ(read.data, Expected(100, 50));
  backEnd_->CloseFile(next);
}

TEST_F(HttpNetFSTest, ThreadsReadTheirOwnFilesTogether) {
  constexpr int threadCount = 4;
  constexpr int readsPerThread = 40;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; t++) {
    threads.emplace_back([t, &wrong] {
      const std::string name = "data_thread" + std::to_string(t) + ".bin";
      DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, name.c_str());
      uint64_t offset = static_cast<uint64_t>(t) * 977;
      for (int i = 0; i < readsPerThread; i++) {
        offset = (offset * 40503 + 12345) % DATA_SIZE;
        const uint64_t size = 1 + (offset % 20000);
        const uint64_t expected = std::min(size, DATA_SIZE - offset);
        const Read read = ReadAt(file, offset, size);
        if (read.result != DB_READ_OK || read.data != Expected(offset, expected)) wrong++;
      }
      backEnd_->CloseFile(file);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(HttpNetFSDeathTest, ServerNameThatDoesNotResolveIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* const names[] = {"127.0.0.1:99999", "127.0.0.1:port", "", "/path/only"};
  for (const char* name : names) {
    EXPECT_EXIT(HttpNetFS_Create(name), ::testing::ExitedWithCode(255),
                "Failed to initialize HTTP FS. Maybe the server name was wrong?");
  }
}

}  // namespace
