// Secured 1200-byte datagrams read through the connection manager's receive (routing by first
// byte, the association look-up by sender, the association's checks and deciphering) against
// raw recvfrom loops on the same socket. Every loop reads batches sent while the clock was
// paused. The bare recvfrom loop does none of the work a secured datagram needs; the fair
// baseline reads the same kind of DATA chunk (same size, cipher, hash and key length) and does
// the least that accepting one takes: recvfrom, the MAC check and deciphering, the replay
// window. Goal: the manager at least 0.5 of the fair baseline's rate. The MAC and the deciphering
// of one chunk's bytes alone show what bounds any loop that accepts secured datagrams.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bench_qv_memory.h"
#include "online/peer/qv_chunks.h"
#include "online/peer/qv_connection_manager.h"
#include "online/peer/qv_sequence.h"
#include "online/services/foundation/qv_hmac.h"

namespace {

constexpr uint32_t kDatagramSize = 1200;
constexpr int64_t kDatagrams = 1000000;
// Small enough for the loopback receive buffer.
constexpr int kBatch = 64;

struct BenchNode {
  qvUDPSocket socket;
  qvReference<qvPeerAddress> own;
  qvSocketAddress address;
  qvConnectionManager cm;
};

qvSessionKeyId BenchKeyId() {
  qvSessionKeyId id;
  std::memset(id.bytes, 0x42, sizeof(id.bytes));
  return id;
}

void BenchOpen(BenchNode& n) {
  if (!n.socket.createIPv4(false, false) || n.socket.bind(qvSocketAddress("127.0.0.1:0")) != QV_SOCK_OK) std::abort();
  n.address = qvSocketAddress("127.0.0.1");
  n.address.setPort(n.socket.getBoundPort());
  n.own = new qvPeerAddress();
  n.own->initFromAddresses(nullptr, 0, 0, n.address, QV_NAT_OPEN);
  qvConnectionManagerConfig config;
  // No keep-alives and no silence time-out: only data moves.
  config.silenceTimeout = 1e6f;
  config.keepAliveInterval = 0.0f;
  if (!n.cm.init(&n.socket, n.own, config)) std::abort();
  qvSessionKey key;
  std::memset(key.bytes, 0x17, sizeof(key.bytes));
  if (!n.cm.getKeyStore()->registerKey(BenchKeyId(), key)) std::abort();
}

// a's handle of b, connected by the handshake.
qvAddrHandleRef BenchEstablish(BenchNode& a, BenchNode& b) {
  BenchOpen(a);
  BenchOpen(b);
  uint8_t bytes[QV_PEER_ADDRESS_SIZE];
  qvReference<qvPeerAddress> record = new qvPeerAddress();
  if (!b.own->serialize(bytes, sizeof(bytes)) || !record->deserialize(a.own, bytes, sizeof(bytes))) std::abort();
  qvAddrHandleRef handle = new qvAddrHandle(record, BenchKeyId());
  if (!a.cm.connect(handle)) std::abort();
  uint8_t out[QV_CM_READ_BUFFER_SIZE];
  qvAddrHandleRef from;
  for (int round = 0; round < 8; round++) {
    a.cm.pump();
    a.cm.receive(from, out, sizeof(out));
    b.cm.pump();
    b.cm.receive(from, out, sizeof(out));
  }
  if (a.cm.getConnectionStatus(handle) != QV_ASSOC_STATUS_CONNECTED || b.cm.getAssociationCount() != 1) std::abort();
  return handle;
}

void BenchPayload(uint8_t* payload) {
  for (uint32_t i = 0; i < kDatagramSize; i++) payload[i] = static_cast<uint8_t>(i * 7);
  payload[0] = static_cast<uint8_t>(kDatagramSize - 2);
  payload[1] = static_cast<uint8_t>((kDatagramSize - 2) >> 8);
}

// DATA chunks under fixed key material of the association's default kinds, keyed once as an
// association keys them, for the baseline that deciphers without a manager.
struct BenchChunkKeys {
  uint8_t keyMaterial[QV_KEY_MATERIAL_SIZE];
  qvCipherFactory cipher{QV_CIPHER_KIND_AES128};
  qvHashFactory hash{QV_HASH_KIND_SHA256};
  qvHMACKey macKey;
  BenchChunkKeys() {
    for (uint32_t i = 0; i < sizeof(keyMaterial); i++) keyMaterial[i] = static_cast<uint8_t>(0x30 + i);
    if (!cipher.get() || !hash.get() || !cipher.get()->init(keyMaterial, 16) ||
        !macKey.init(QV_HMAC_KIND_SHA256, keyMaterial, sizeof(keyMaterial))) {
      std::abort();
    }
  }
};

struct BenchPair {
  BenchNode a, b;
  qvAddrHandleRef toB;
  uint8_t payload[kDatagramSize];
  BenchChunkKeys keys;
  qvSequenceNumber nextRaw{0};
  BenchPair() {
    toB = BenchEstablish(a, b);
    BenchPayload(payload);
  }
  void sendBatch() {
    for (int i = 0; i < kBatch; i++) {
      if (a.cm.send(toB, payload, kDatagramSize) <= 0) std::abort();
    }
  }
  // The same chunks as the manager sends, straight from a's socket.
  void sendChunkBatch() {
    uint8_t datagram[QV_CHUNK_BUFFER_SIZE];
    for (int i = 0; i < kBatch; i++) {
      qvDataChunk chunk;
      chunk.tag = 0x5151;
      const uint32_t n = chunk.encode(nextRaw.postIncrement(), keys.macKey, keys.cipher.get(), keys.hash.get(),
                                      payload, kDatagramSize, datagram, sizeof(datagram));
      if (n == 0 || a.socket.sendTo(b.address, datagram, n) != static_cast<int>(n)) std::abort();
    }
  }
};

BenchPair& Pair() {
  static BenchPair* pair = (BenchQvInstallHooks(), new BenchPair());
  return *pair;
}

// Batches sent while the clock is paused, each read by readOne, which answers false on a
// wrong read.
template <typename Send, typename ReadOne>
void BenchReadBatches(benchmark::State& state, Send send, ReadOne readOne) {
  for (auto _ : state) {
    state.PauseTiming();
    send();
    state.ResumeTiming();
    for (int i = 0; i < kBatch; i++) {
      if (!readOne()) std::abort();
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_ManagerReceive(benchmark::State& state) {
  BenchPair& p = Pair();
  uint8_t out[QV_CM_READ_BUFFER_SIZE];
  qvAddrHandleRef from;
  BenchReadBatches(state, [&] { p.sendBatch(); }, [&] {
    benchmark::DoNotOptimize(out);
    return p.b.cm.receive(from, out, sizeof(out)) == static_cast<int32_t>(kDatagramSize);
  });
}
BENCHMARK(BM_ManagerReceive)->Iterations(kDatagrams / kBatch);

void BM_RawRecvfromBaseline(benchmark::State& state) {
  BenchPair& p = Pair();
  uint8_t out[QV_CM_READ_BUFFER_SIZE];
  qvSocketAddress from;
  BenchReadBatches(state, [&] { p.sendBatch(); }, [&] {
    benchmark::DoNotOptimize(out);
    return p.b.socket.receiveFrom(from, out, sizeof(out)) > 0;
  });
}
BENCHMARK(BM_RawRecvfromBaseline)->Iterations(kDatagrams / kBatch);

void BM_RecvfromDecodeBaseline(benchmark::State& state) {
  BenchPair& p = Pair();
  uint8_t in[QV_CM_READ_BUFFER_SIZE];
  uint8_t out[QV_CM_READ_BUFFER_SIZE];
  qvSocketAddress from;
  qvSequenceWindow window;
  BenchReadBatches(state, [&] { p.sendChunkBatch(); }, [&] {
    benchmark::DoNotOptimize(out);
    const int n = p.b.socket.receiveFrom(from, in, sizeof(in));
    if (n <= 0) return false;
    qvDataChunk chunk;
    const uint32_t got = chunk.decode(in, static_cast<uint32_t>(n), window.getHighest(), p.keys.macKey,
                                      p.keys.cipher.get(), p.keys.hash.get(), out, sizeof(out));
    return got == kDatagramSize && window.check(chunk.fullSequence) > 0;
  });
}
BENCHMARK(BM_RecvfromDecodeBaseline)->Iterations(kDatagrams / kBatch);

// The work every DATA chunk needs whatever reads it, on one chunk's bytes.
void BM_ChunkMacOnly(benchmark::State& state) {
  BenchPair& p = Pair();
  uint8_t mac[QV_SHA256_SIZE];
  for (auto _ : state) {
    if (!p.keys.macKey.compute(nullptr, 0, p.payload, kDatagramSize, mac, sizeof(mac))) std::abort();
    benchmark::DoNotOptimize(mac);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChunkMacOnly);

void BM_ChunkDecipherOnly(benchmark::State& state) {
  BenchPair& p = Pair();
  const uint8_t iv[QV_AES_BLOCK_SIZE] = {};
  uint8_t out[kDatagramSize];
  constexpr uint32_t kBlocks = kDatagramSize / QV_AES_BLOCK_SIZE * QV_AES_BLOCK_SIZE;
  for (auto _ : state) {
    if (!p.keys.cipher.get()->decrypt(iv, p.payload, out, kBlocks)) std::abort();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChunkDecipherOnly);

}  // namespace

BENCHMARK_MAIN();
