// Round trips of 200-byte requests over the encrypted lobby link against an echo peer in this
// process (it opens each frame and seals the payload back as an answer), against plain TCP
// round trips of the same size over loopback.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sched.h>

#include <cstring>
#include <thread>
#include <vector>

#include "online/services/foundation/qv_cipher.h"
#include "online/services/foundation/qv_hmac.h"

#include "bench_qv_memory.h"
#include "online/services/qv_lobby_connection.h"
#include "online/services/qv_lobby_test_frames.h"

namespace {

// Shared by both runs and by the plain echo peer, which reads exactly this many bytes per request;
// the two sides must agree or the reads stall.
constexpr uint32_t REQUEST_SIZE = 200;

// The port is left at zero in the bind, so the system picks a free one, and getsockname reads it
// back for the client. Since listening starts before the peer thread does, a client can connect
// even if accept has not been reached yet.
int Listen(uint16_t& port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  listen(s, 1);
  socklen_t size = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  port = ntohs(a.sin_port);
  return s;
}

// TCP may deliver a message in pieces, so this reads until count bytes are in. False means the
// stream ended or failed, and out may then be partly filled.
bool ReadAll(int fd, uint8_t* out, size_t count) {
  size_t got = 0;
  while (got < count) {
    const ssize_t n = read(fd, out + got, count - got);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Without this, Nagle's algorithm may hold a small write back until earlier data is acknowledged,
// and the round trip would measure that wait.
void NoDelay(int fd) {
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

// The server's side of the frame code: the client's frame checked and opened, its payload sealed
// back as an answer with the server's keys and the next counter. Ciphers keep their keys.
void LobbyEchoPeer(int listener, const q7test::QvLobbyKeys& keys) {
  const int fd = accept(listener, nullptr, nullptr);
  NoDelay(fd);
  uint8_t hello[QV_LOBBY_HELLO_SIZE];
  // The hello is read and dropped: it must leave the stream before the loop, which takes the next
  // four bytes as a frame length.
  if (!ReadAll(fd, hello, sizeof(hello))) return close(fd), void();
  qvAESCipher opener, sealer;
  opener.init(keys.clientAes, 16);
  sealer.init(keys.serverAes, 16);
  uint32_t counter = 1;
  uint8_t frame[1024], answer[1024], mac[20];
  while (true) {
    if (!ReadAll(fd, frame, 4)) break;
    uint32_t length;
    memcpy(&length, frame, 4);
    if (length < 46 || length + 4 > sizeof(frame) || !ReadAll(fd, frame + 4, length)) break;
    // A frame is 26 bytes of header, the ciphertext and an 8-byte tag, so 34 bytes are not
    // ciphertext. A length of 238 gives size 242 and padded 208; the least length accepted, 46,
    // gives size 50 and one AES block of 16.
    const uint32_t size = length + 4, padded = size - 34;
    // The tag is the first 8 of the 20 HMAC bytes and covers everything before it, the length
    // included. It is checked before anything is decrypted.
    qvCrypto::hmacSHA1(keys.clientMac, frame, size - 8, mac);
    if (memcmp(mac, frame + size - 8, 8) != 0) break;
    // The plaintext lands where the answer's own body belongs, so the payload is sealed again in
    // place without another copy.
    opener.decrypt(frame + 10, frame + 26, answer + 26, padded);
    // The same padded size goes back: message type 1, the payload as it came.
    answer[30] = 1;
    memcpy(answer, &length, 4);
    answer[4] = 0xAB;
    answer[5] = 133;
    memcpy(answer + 6, &counter, 4);
    counter++;
    memcpy(answer + 10, frame + 10, 16);
    sealer.encrypt(answer + 10, answer + 26, answer + 26, padded);
    // Computed last, since it covers the finished header and the ciphertext; a later change to
    // either would break the tag.
    qvCrypto::hmacSHA1(keys.serverMac, answer, size - 8, mac);
    memcpy(answer + size - 8, mac, 8);
    if (write(fd, answer, size) != static_cast<ssize_t>(size)) break;
  }
  close(fd);
}

void BM_LobbyLinkRoundTrip(benchmark::State& state) {
  BenchQvInstallHooks();
  q7test::QvLobbyKeys keys;
  uint16_t port = 0;
  const int listener = Listen(port);
  std::thread peer(LobbyEchoPeer, listener, std::cref(keys));
  char address[32];
  snprintf(address, sizeof(address), "127.0.0.1:%u", port);
  qvReference<qvLobbyConnection> link =
      new qvLobbyConnection(qvSocketAddress(address), nullptr, true, QV_LOBBY_MAX_FRAME, QV_LOBBY_MAX_FRAME);
  qvLobbyLoginInfo login = {};
  link->connect(login);
  uint8_t type = 0;
  qvReference<qvByteBuffer> message;
  while (link->getLinkState() == 1) link->receiveFrame(type, message);
  link->receiveFrame(type, message);  // the hello goes out
  // Keys are set only once the hello is out, because the peer reads that without a key. The peer
  // opens with the client pair and seals with the server pair.
  link->secureForTest(keys.clientMac, keys.serverMac, keys.clientAes, keys.serverAes);
  uint8_t body[REQUEST_SIZE];
  memset(body, 0x5A, sizeof(body));
  for (auto _ : state) {
    qvReference<qvTaskByteBuffer> request = new qvTaskByteBuffer(REQUEST_SIZE, true);
    request->writeRaw(body, REQUEST_SIZE);
    if (!link->sendEncrypted(qvReference<qvByteBuffer>(request.get()), REQUEST_SIZE)) {
      state.SkipWithError("send refused");
      break;
    }
    // Cleared so that the previous echo cannot pass the check after the wait.
    message.reset();
    // The link never blocks: the wait for the echo yields between polls.
    while (!link->receiveFrame(type, message)) {
      if (link->getLinkState() == 4) break;
      sched_yield();
    }
    if (!message || message->getCapacity() != REQUEST_SIZE) {
      state.SkipWithError("no echo");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  message.reset();
  // The peer sits in a blocking read until the link closes, so disconnecting has to come before
  // the join. Failures above break out of the loop instead of returning, because destroying a
  // thread that was not joined ends the process.
  link->disconnect();
  link.reset();
  peer.join();
  close(listener);
}

void PlainEchoPeer(int listener) {
  const int fd = accept(listener, nullptr, nullptr);
  NoDelay(fd);
  uint8_t buffer[REQUEST_SIZE];
  while (ReadAll(fd, buffer, sizeof(buffer))) {
    if (write(fd, buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer))) break;
  }
  close(fd);
}

void BM_PlainTcpRoundTrip(benchmark::State& state) {
  uint16_t port = 0;
  const int listener = Listen(port);
  std::thread peer(PlainEchoPeer, listener);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  NoDelay(fd);
  uint8_t buffer[REQUEST_SIZE];
  memset(buffer, 0x5A, sizeof(buffer));
  for (auto _ : state) {
    // The echo overwrites the request in the same buffer, so each trip sends what the last one
    // brought back.
    if (write(fd, buffer, sizeof(buffer)) != static_cast<ssize_t>(sizeof(buffer)) ||
        !ReadAll(fd, buffer, sizeof(buffer))) {
      state.SkipWithError("echo lost");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  close(fd);
  peer.join();
  close(listener);
}

}  // namespace

// Wall time is used because much of a trip is spent waiting on the other thread, which this
// thread's CPU time would miss. The fixed count gives both runs the same number of trips.
BENCHMARK(BM_LobbyLinkRoundTrip)->Iterations(100000)->UseRealTime();
BENCHMARK(BM_PlainTcpRoundTrip)->Iterations(100000)->UseRealTime();
BENCHMARK_MAIN();
