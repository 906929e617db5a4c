// Stream pack reads (Stream_ReadAligned through DiskFS) against pread of the same bytes, and
// HttpNetFS sequential reads from a loopback server against one plain socket read of the same
// file from the same server.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files/diskfs.h"
#include "core/files/http_net_fs.h"
#include "core/files/stream_pack.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "platform/fs_disk.h"
#include "platform/tcp_posix.h"

namespace fs = std::filesystem;

namespace {

// Two pairs of benchmarks share generated data: the pack pair reads the same 512 entries of a file
// that PreparePack writes once, and the HTTP pair fetches one in-memory file from a BenchServer
// that Server() starts once. Within each pair the first goes through the engine's file layer and
// the second through plain platform calls. Each reports bytes per second from the bytes its reads
// returned.
constexpr size_t PACK_SIZE = 32u << 20;
constexpr size_t ENTRY_SIZE = 48u << 10;
constexpr size_t HTTP_FILE_SIZE = 4u << 20;
constexpr size_t HTTP_READ = 64u << 10;
constexpr int IO_MS = 5000;
const char* const PACK_NAME = "q7_stream_bench/soundfile1.pak";

// The division shifts the pattern by one every 4099 bytes, so it does not simply repeat every 256.
char FileByte(size_t i) { return static_cast<char>(i * 31 + i / 4099); }

// The pack is written on the first call only; later calls return the remembered path. The output
// stream is a temporary, so it is flushed and closed at the end of its statement, before a
// benchmark opens the file.
std::string PreparePack() {
  static std::string path;
  if (!path.empty()) return path;
  Sys_InitMainThread();
  const fs::path full = fs::path(Sys_GetExeDirectory()) / PACK_NAME;
  fs::create_directories(full.parent_path());
  std::vector<char> bytes(PACK_SIZE);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = FileByte(i);
  std::ofstream(full, std::ios::binary).write(bytes.data(), bytes.size());
  path = full.string();
  return path;
}

// Entries at odd offsets, as packs place them.
uint64_t EntryOffset(int i) { return (static_cast<uint64_t>(i) * 1000003u) % (PACK_SIZE - ENTRY_SIZE); }

void BM_StreamPackRead(benchmark::State& state) {
  PreparePack();
  DB_ActiveFileSys = DiskFS_Get();
  StreamHandle handle{};
  handle.file = DB_ActiveFileSys->OpenFile(DB_PATH_NONE, PACK_NAME);
  handle.length = PACK_SIZE;
  // Rounding the start up can cost 4095 bytes, which the last 4096 cover. The other 8192 leave
  // room for an entry widened to 4 KiB boundaries: entry 1 starts 579 bytes into a page, so its 48
  // KiB touch 13 pages, or 53248 bytes.
  static std::vector<char> storage(ENTRY_SIZE + 8192 + 4096);
  // Adds 4095 and clears the low twelve bits: an address ending in 0x010 moves up to the next one
  // ending in 0x000, and an aligned address stays put.
  char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(storage.data()) + 4095) & ~uintptr_t{4095});
  int i = 0;
  uint64_t total = 0;
  for (auto _ : state) {
    // The read receives the address of p and can change it, so each pass starts again from the
    // aligned buffer.
    char* p = aligned;
    total += Stream_ReadAligned(&handle, 0, &p, EntryOffset(i++ % 512), ENTRY_SIZE);
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  DB_ActiveFileSys->CloseFile(handle.file);
}
BENCHMARK(BM_StreamPackRead);

// Baseline: the same entries by pread.
void BM_PreadEntry(benchmark::State& state) {
  const std::string path = PreparePack();
  const int64_t fd = Plat_OpenReadNoCase(path.c_str());
  static std::vector<char> buffer(ENTRY_SIZE);
  int i = 0;
  uint64_t total = 0;
  for (auto _ : state) {
    total += static_cast<uint64_t>(Plat_ReadAt(fd, EntryOffset(i++ % 512), ENTRY_SIZE, buffer.data()));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
  Sys_CloseFile(fd);
}
BENCHMARK(BM_PreadEntry);

// A loopback HTTP/1.0 server for one file, with ranges; one thread per connection.
struct BenchServer {
  // The detached threads keep a pointer to this object, so it must not move or go away while they
  // run; Server() holds it in static storage.
  int listenSock = PLATTCP_NONE;
  uint16_t port = 0;
  std::vector<char> file;

  void Start() {
    file.resize(HTTP_FILE_SIZE);
    for (size_t i = 0; i < file.size(); i++) file[i] = FileByte(i);
    // Port 0 lets the system pick a free port, and PlatTcp_Listen stores the choice in port, which
    // clients need before they can connect.
    const PlatTcpAddress address{{127, 0, 0, 1}, 0};
    listenSock = PlatTcp_Listen(&address, &port);
    std::thread([this] {
      for (;;) {
        const int sock = PlatTcp_Accept(listenSock, 1000);
        if (sock == PLATTCP_NONE) continue;
        std::thread([this, sock] { Serve(sock); }).detach();
      }
    }).detach();
  }
  void Serve(int sock) {
    std::string header;
    char buffer[2048];
    // A request may arrive in pieces, so bytes are gathered until the blank line that ends the
    // header. Reading also stops on a timeout, a closed connection or 8192 bytes gathered, and the
    // reply is then made from what is there.
    while (header.find("\r\n\r\n") == std::string::npos && header.size() < 8192) {
      const int got = PlatTcp_RecvTimeout(sock, buffer, sizeof(buffer), IO_MS);
      if (got <= 0) break;
      header.append(buffer, got);
    }
    // Both ends are inclusive, as in the Range header: 65536-131071 sends 131071 - 65536 + 1 =
    // 65536 bytes. With no range the defaults cover the whole file, and an end past the file is
    // cut to its last byte.
    unsigned long long first = 0, last = file.size() - 1;
    const size_t range = header.find("Range: bytes=");
    if (range != std::string::npos) {
      sscanf(header.c_str() + range, "Range: bytes=%llu-%llu", &first, &last);
      if (last >= file.size()) last = file.size() - 1;
    }
    char head[128];
    snprintf(head, sizeof(head), "HTTP/1.0 %s\r\nContent-Length: %llu\r\n\r\n",
             range != std::string::npos ? "206 Partial Content" : "200 OK", last - first + 1);
    if (PlatTcp_SendAll(sock, head, static_cast<int>(strlen(head)), IO_MS)) {
      PlatTcp_SendAll(sock, file.data() + first, static_cast<int>(last - first + 1), IO_MS);
    }
    // Closing also marks the end of the reply: BM_PlainSocketRead does not parse Content-Length
    // but reads until the connection ends.
    PlatTcp_Close(sock);
  }
};

BenchServer& Server() {
  static BenchServer server;
  static bool started = false;
  if (!started) {
    Sys_InitMainThread();
    // Start must come before the name is built, because the port is not known until the socket
    // listens.
    server.Start();
    char name[64];
    snprintf(name, sizeof(name), "127.0.0.1:%u", server.port);
    HttpNetFS_Create(name);
    started = true;
  }
  return server;
}

// One iteration opens the file, makes 4 MiB / 64 KiB = 64 reads, each waited for before the next
// begins, and closes it, so the open and close are part of the time.
void BM_HttpNetFSSequential(benchmark::State& state) {
  Server();
  DB_FileSysInterface* http = HttpNetFS_Create("");
  static std::vector<char> buffer(HTTP_READ);
  uint64_t total = 0;
  for (auto _ : state) {
    DBFile* file = http->OpenFile(DB_PATH_NONE, "bench.bin");
    for (size_t at = 0; at < HTTP_FILE_SIZE; at += HTTP_READ) {
      http->BeginRead(file, at, HTTP_READ, buffer.data());
      uint64_t got = 0;
      if (http->WaitRead(file, &got) != DB_READ_OK || got != HTTP_READ) {
        state.SkipWithError("read failed");
        break;
      }
      total += got;
    }
    http->CloseFile(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
// Real time is used because much of an iteration is spent waiting for the server's threads, which
// this thread's CPU time would not show.
BENCHMARK(BM_HttpNetFSSequential)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: one blocking GET of the whole file.
void BM_PlainSocketRead(benchmark::State& state) {
  BenchServer& server = Server();
  const PlatTcpAddress address{{127, 0, 0, 1}, server.port};
  // The extra 1024 bytes hold the response header, which is read into the same buffer as the body.
  // The header is counted too: 44 bytes on top of 4194304 for each fetch.
  static std::vector<char> buffer(HTTP_FILE_SIZE + 1024);
  uint64_t total = 0;
  for (auto _ : state) {
    const int sock = PlatTcp_Connect(&address, IO_MS);
    const char request[] = "GET /bench.bin HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // The minus one leaves out the string's terminating zero, which is not part of the request.
    PlatTcp_SendAll(sock, request, sizeof(request) - 1, IO_MS);
    size_t got = 0;
    for (;;) {
      const int n = PlatTcp_RecvTimeout(sock, buffer.data() + got,
                                        static_cast<int>(std::min<size_t>(1 << 16, buffer.size() - got)), IO_MS);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    PlatTcp_Close(sock);
    total += got;
  }
  state.SetBytesProcessed(static_cast<int64_t>(total));
}
BENCHMARK(BM_PlainSocketRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
