// Secured 1200-byte datagrams between two associations on loopback (enciphered, authenticated,
// checked through the replay window) against the same datagrams sent plain with sendto and
// recvfrom on the same kind of sockets. Goal: the secured rate at least 0.4 of the plain one.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench_qv_memory.h"
#include "support/qv_assoc_stack.h"

namespace {

constexpr uint32_t kDatagramSize = 1200;
constexpr int64_t kDatagrams = 1000000;

using BenchStack = QvAssocStack;

qvSessionKeyId BenchKeyId() {
  qvSessionKeyId id;
  std::memset(id.bytes, 0x42, sizeof(id.bytes));
  return id;
}

void BenchOpen(BenchStack& s) {
  const qvSessionKeyId id = BenchKeyId();
  qvSessionKey key;
  std::memset(key.bytes, 0x17, sizeof(key.bytes));
  if (!s.open(&id, key)) std::abort();
}

int32_t BenchReceive(BenchStack& s, uint8_t* out, uint32_t capacity) {
  uint8_t buffer[QV_CHUNK_BUFFER_SIZE];
  qvSocketAddress from;
  const int n = s.socket.receiveFrom(from, buffer, sizeof(buffer));
  if (n <= 0) return n;
  qvAddrHandleRef handle;
  return s.assoc->receive(from, buffer, static_cast<uint32_t>(n), handle, out, capacity);
}

// a opened to b by the handshake.
void BenchEstablish(BenchStack& a, BenchStack& b) {
  BenchOpen(a);
  BenchOpen(b);
  // No keep-alives and no silence time-out: only data moves.
  a.makeAssociation(b, true, BenchKeyId(), 1e6f, 0.0f);
  b.makeAssociation(a, false, BenchKeyId(), 1e6f, 0.0f);
  a.assoc->connect();
  uint8_t out[QV_CHUNK_BUFFER_SIZE];
  for (int round = 0; round < 8; round++) {
    while (BenchReceive(b, out, sizeof(out)) != QV_SOCK_WOULD_BLOCK) {
    }
    while (BenchReceive(a, out, sizeof(out)) != QV_SOCK_WOULD_BLOCK) {
    }
  }
  if (a.assoc->getState() != QV_ASSOC_ESTABLISHED || b.assoc->getState() != QV_ASSOC_ESTABLISHED) std::abort();
}

// The payload layout: u16 length of the enciphered part, here all the rest.
void BenchPayload(uint8_t* payload) {
  for (uint32_t i = 0; i < kDatagramSize; i++) payload[i] = static_cast<uint8_t>(i * 7);
  payload[0] = static_cast<uint8_t>(kDatagramSize - 2);
  payload[1] = static_cast<uint8_t>((kDatagramSize - 2) >> 8);
}

void BM_SecuredDatagram(benchmark::State& state) {
  BenchQvInstallHooks();
  static BenchStack a, b;
  static const bool established = (BenchEstablish(a, b), true);
  (void)established;
  uint8_t payload[kDatagramSize];
  BenchPayload(payload);
  uint8_t out[QV_CHUNK_BUFFER_SIZE + QV_MAX_CIPHER_BLOCK];
  for (auto _ : state) {
    if (a.assoc->send(b.address, payload, kDatagramSize) <= 0) std::abort();
    if (BenchReceive(b, out, sizeof(out)) != static_cast<int32_t>(kDatagramSize)) std::abort();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SecuredDatagram)->Iterations(kDatagrams);

void BM_PlainDatagramBaseline(benchmark::State& state) {
  BenchQvInstallHooks();
  static BenchStack a, b;
  static const bool opened = (BenchOpen(a), BenchOpen(b), true);
  (void)opened;
  uint8_t payload[kDatagramSize];
  BenchPayload(payload);
  uint8_t out[QV_CHUNK_BUFFER_SIZE];
  qvSocketAddress from;
  for (auto _ : state) {
    if (a.socket.sendTo(b.address, payload, kDatagramSize) <= 0) std::abort();
    if (b.socket.receiveFrom(from, out, sizeof(out)) != static_cast<int>(kDatagramSize)) std::abort();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainDatagramBaseline)->Iterations(kDatagrams);

}  // namespace

BENCHMARK_MAIN();
