// 64 MiB from an HTTP peer in this process through the middleware's HTTP client (its worker
// thread, polled by the owner), against libcurl's own blocking transfer of the same URL.
// The owner polls once a millisecond, faster than any frame.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_qv_memory.h"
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
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&a), &size);
    m_url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/file.bin";
    m_thread = std::thread([this] { serve(); });
  }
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
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(fd, chunk, sizeof(chunk));
        if (n <= 0) break;
        request.append(chunk, static_cast<size_t>(n));
      }
      char head[128];
      const int length = snprintf(head, sizeof(head), "HTTP/1.1 200 OK\r\nContent-Length: %u\r\nConnection: close\r\n\r\n",
                                  FILE_SIZE);
      bool ok = write(fd, head, static_cast<size_t>(length)) == length;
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
    while (s != QV_DONE && s != QV_FAILED && s != QV_ABORTED) {
      usleep(1000);
      s = client->getState();
    }
    if (s != QV_DONE || client->getBytesDownloaded() != FILE_SIZE) state.SkipWithError("the download failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * FILE_SIZE);
  delete client;
}
BENCHMARK(BM_QvHTTPClient)->Unit(benchmark::kMillisecond)->UseRealTime();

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

}  // namespace

BENCHMARK_MAIN();
