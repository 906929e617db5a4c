// 64 MiB from an HTTP peer in this process through the middleware's HTTP client (its worker
// thread, polled by the owner), against libcurl's own blocking transfer of the same URL.
// The owner polls once a millisecond, faster than any frame.
// A patch's download as well: the publisher-file streamer streams the same 64 MiB into a
// disk-cache entry, against libcurl writing them into a plain file.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_qv_memory.h"
#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "online/community/disk_cache.h"
#include "online/community/publisher_file_streamer.h"
#include "online/services/qv_http_client.h"

namespace {

constexpr uint32_t FILE_SIZE = 64u << 20;

// Answers every GET with the same 64 MiB body and closes the connection.
class FilePeer {
 public:
  FilePeer() : m_body(FILE_SIZE, 0x5A) {
    m_listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listener, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(m_listener, 4);
    socklen_t size = sizeof(a);
    // The port was left at 0, so the kernel chose a free one at bind; this reads it back for the
    // URL. The socket already listens, so a client may connect before the thread reaches accept.
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &size);
    m_url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/file.bin";
    m_thread = std::thread([this] { serve(); });
  }
  // The flag is set first, then the shutdown wakes an accept that is still waiting; its negative
  // result ends serve. The join comes last, because the thread uses the members until it returns.
  ~FilePeer() {
    m_stop = true;
    shutdown(m_listener, SHUT_RDWR);
    close(m_listener);
    m_thread.join();
  }
  const char* url() const { return m_url.c_str(); }

 private:
  void serve() {
    while (!m_stop) {
      const int fd = accept(m_listener, nullptr, nullptr);
      if (fd < 0) return;
      std::string request;
      char chunk[4096];
      // Reads up to the blank line that ends the request's headers. Nothing in the request is
      // examined, so any path gets the same body.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n <= 0) break;
        request.append(chunk, static_cast<size_t>(n));
      }
      char head[128];
      const int length = snprintf(head, sizeof(head), "HTTP/1.1 200 OK\r\nContent-Length: %u\r\nConnection: close\r\n\r\n",
                                  FILE_SIZE);
      bool ok = write(fd, head, static_cast<size_t>(length)) == length;
      // One write may take only part of the body, so the loop goes on from the bytes already sent
      // and gives up on an error or a zero result.
      for (size_t sent = 0; ok && sent < m_body.size();) {
        const ssize_t n = write(fd, m_body.data() + sent, m_body.size() - sent);
        ok = n > 0;
        if (ok) sent += static_cast<size_t>(n);
      }
      close(fd);
    }
  }

  std::vector<uint8_t> m_body;
  int m_listener = -1;
  std::string m_url;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

FilePeer& Peer() {
  static FilePeer peer;
  return peer;
}

std::vector<uint8_t>& Destination() {
  static std::vector<uint8_t> bytes(FILE_SIZE);
  return bytes;
}

void BM_QvHTTPClient(benchmark::State& state) {
  BenchQvInstallHooks();
  qvHTTPClient* client = qvHTTPClient::create();
  for (auto _ : state) {
    client->setupRequest(QV_HTTP_GET, Peer().url(), 60000);
    client->setResponseBuffer(Destination().data(), FILE_SIZE);
    client->start();
    uint32_t s = client->getState();
    // Waits for one of the three end states. The sleep between polls can add about a millisecond
    // to a measured transfer.
    while (s != QV_DONE && s != QV_FAILED && s != QV_ABORTED) {
      usleep(1000);
      s = client->getState();
    }
    if (s != QV_DONE || client->getBytesDownloaded() != FILE_SIZE) state.SkipWithError("the download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FILE_SIZE);
  delete client;
}
// Wall-clock time is used because the transfer runs on other threads, which this thread's CPU time
// would leave out.
BENCHMARK(BM_QvHTTPClient)->Unit(benchmark::kMillisecond)->UseRealTime();

// libcurl's write callback. It appends at the offset that user points to, and a return value below
// the number of bytes offered makes libcurl abort, so 0 stops a body that would overrun the
// buffer.
size_t Keep(char* bytes, size_t size, size_t count, void* user) {
  size_t& at = *static_cast<size_t*>(user);
  const size_t n = size * count;
  if (at + n > FILE_SIZE) return 0;
  memcpy(Destination().data() + at, bytes, n);
  at += n;
  return n;
}

void BM_CurlEasyPerform(benchmark::State& state) {
  BenchQvInstallHooks();
  CURL* curl = curl_easy_init();
  for (auto _ : state) {
    // Starts each transfer at the front of the buffer. The variable lives for one pass only, so
    // its address is handed to libcurl again every time.
    size_t at = 0;
    curl_easy_setopt(curl, CURLOPT_URL, Peer().url());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Keep);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &at);
    if (curl_easy_perform(curl) != CURLE_OK || at != FILE_SIZE) state.SkipWithError("the download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FILE_SIZE);
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_CurlEasyPerform)->Unit(benchmark::kMillisecond)->UseRealTime();

// A game folder of the benchmark's own with the disk caches open.
struct CacheFolder {
  // Makes a folder named after the process id, so two runs at once stay apart, and enters it
  // before the file system starts. The result of opening the disk cache is kept in ready, which
  // the patch benchmark checks before it does anything else.
  CacheFolder() {
    Sys_InitMainThread();
    // The clock's one calibration at start-up, outside the timed work.
    Sys_InitTimers();
    Hunk_Init();
    dir = std::filesystem::temp_directory_path() / ("q7_patch_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "main");
    std::filesystem::current_path(dir);
    std::ofstream(dir / "main/fileSysCheck.cfg") << "// start check\n";
    Dvar_Init();
    FS_Start();
    DiskCache_RegisterDvars();
    ready = DiskCache_Init();
    Dvar_RegisterInt(PUBLISHERFILES_DVAR_TIMEOUT, "", 30000, 0, 0x7FFFFFFF, 0);
  }
  // Shuts down the cache and then the file system before the folder they worked in is deleted.
  ~CacheFolder() {
    DiskCache_Shutdown();
    FS_Shutdown();
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path dir;
  bool ready = false;
  ComErrorJumpPoint jumpPoint;
};

CacheFolder& Folder() {
  static CacheFolder folder;
  return folder;
}

constexpr uint64_t PATCH_FILE_ID = 4242;

// The content-server client as the streamer sees it: the listing answers at once with the
// peer's file; the download is the middleware's HTTP client, its body handed on chunk by chunk.
struct PatchTransfer : qvDownloadInterceptor {
  bool wantsData(uint32_t, bool) override { return true; }
  // Passes a chunk on with its position in the file and then moves the position: after a first
  // chunk of 16384 bytes the next one goes out at offset 16384. The returned count reports the
  // whole chunk as taken.
  uint32_t onData(const uint8_t* bytes, uint32_t count) override {
    request.onData(bytes, count, offset, FILE_SIZE, request.fileId);
    offset += count;
    return count;
  }
  LiveStorageCSListRequest list = {};
  LiveStorageCSDownloadRequest request = {};
  bool listed = false, downloading = false;
  uint32_t offset = 0;
};
PatchTransfer s_transfer;

// The list and download entries only record the request and return true; DownloadPatch supplies
// the answers later. The lambdas capture nothing, so what they record has to live in the global
// s_transfer.
const PublisherFilesContentServer k_benchServer = {
    [](int) { return true; },
    [](int, const char*) { return false; },
    [](int, const LiveStorageCSListRequest* r) {
      // Copies the request but not what it points to, so DownloadPatch writes the listing and its
      // count straight into the requester's own storage.
      s_transfer.list = *r;
      s_transfer.listed = true;
      return true;
    },
    [](int, const LiveStorageCSDownloadRequest* r) {
      s_transfer.request = *r;
      s_transfer.downloading = true;
      return true;
    },
    [](int) {},
};

int s_patchDone, s_patchFailed;

// Plays one download from start to end: queue the file, run a frame that must ask for the listing,
// answer it, stream the body, report the end. The counters, flags and offset are cleared first so
// that leftovers of the last pass can't count as progress. It succeeds only if the done callback
// ran exactly once and the failure callback not at all.
bool DownloadPatch(qvHTTPClient* client) {
  s_patchDone = s_patchFailed = 0;
  s_transfer.listed = s_transfer.downloading = false;
  s_transfer.offset = 0;
  if (!PublisherFiles_Enqueue(0, 0, DCKIND_LIVE, "mp_patch.ff", 2, false, [](int, uint64_t, uint32_t, uint32_t, uint8_t) { s_patchDone++; },
                              [](uint32_t) { s_patchFailed++; }, nullptr)) {
    return false;
  }
  PublisherFiles_Frame();
  if (!s_transfer.listed) return false;
  qvContentFileInfo* info = s_transfer.list.info;
  // The listing has to agree with the rest of the run: the name with the queued one, the size with
  // the peer's body, and the id with the entry that the benchmark removes afterwards.
  info->fileId = PATCH_FILE_ID;
  info->fileSize = FILE_SIZE;
  info->firstStamp = info->secondStamp = 1;
  snprintf(info->fileName, sizeof(info->fileName), "mp_patch.ff");
  *s_transfer.list.resultCount = 1;
  s_transfer.list.onSuccess(0, s_transfer.list.category);
  // The download request must arrive inside the onSuccess call above, since nothing runs another
  // frame before this check.
  if (!s_transfer.downloading || !s_transfer.request.stream) return false;
  client->setupRequest(QV_HTTP_GET, Peer().url(), 60000);
  client->setDownloadInterceptor(&s_transfer);
  client->start();
  uint32_t s = client->getState();
  while (s != QV_DONE && s != QV_FAILED && s != QV_ABORTED) {
    usleep(1000);
    s = client->getState();
  }
  if (s != QV_DONE) return false;
  // Reports the sum of the chunk sizes that onData counted, after the client has reached its done
  // state.
  s_transfer.request.onDone(0, s_transfer.request.fileId, s_transfer.offset);
  return s_patchDone == 1 && s_patchFailed == 0;
}

void BM_PatchIntoDiskCache(benchmark::State& state) {
  BenchQvInstallHooks();
  if (!Folder().ready) {
    state.SkipWithError("the disk cache did not open");
    return;
  }
  PublisherFiles_SetContentServerForTest(&k_benchServer, nullptr);
  qvHTTPClient* client = qvHTTPClient::create();
  for (auto _ : state) {
    if (!DownloadPatch(client)) {
      state.SkipWithError("the patch download failed");
      break;
    }
    // Removes the finished entry and resets the streamer with the clock stopped, so each pass
    // starts from the same state and the clean-up isn't measured.
    state.PauseTiming();
    DiskCache_RemoveEntry(0, PATCH_FILE_ID, DCKIND_LIVE);
    PublisherFiles_Reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FILE_SIZE);
  delete client;
  PublisherFiles_SetContentServerForTest(nullptr, nullptr);
}
BENCHMARK(BM_PatchIntoDiskCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// fwrite counts items, so the product gives bytes, the unit libcurl compares with what it offered;
// a short write therefore ends the transfer.
size_t WriteToFile(char* bytes, size_t size, size_t count, void* file) {
  return fwrite(bytes, size, count, static_cast<FILE*>(file)) * size;
}

void BM_CurlIntoPlainFile(benchmark::State& state) {
  const std::filesystem::path path = Folder().dir / "plain.bin";
  CURL* curl = curl_easy_init();
  for (auto _ : state) {
    // Opening with wb empties the file, so the position checked below counts the bytes of this
    // pass only.
    FILE* file = fopen(path.c_str(), "wb");
    curl_easy_setopt(curl, CURLOPT_URL, Peer().url());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    // A failed open stops the chain before libcurl runs. The position is read before the close,
    // and the close, which flushes the last buffered bytes, is inside the timed work.
    const bool ok = file && curl_easy_perform(curl) == CURLE_OK && ftell(file) == FILE_SIZE;
    if (file) fclose(file);
    if (!ok) {
      state.SkipWithError("the download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FILE_SIZE);
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_CurlIntoPlainFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
