// 16 MiB of reliable 1200-byte messages between two peer stacks on loopback (the router over
// each connection manager, secured datagrams on the wire) against the same bytes over a TCP
// connection on loopback, timed in the same run; goal at least 0.3 of TCP's rate. TCP is timed
// twice: with a sending thread beside the reader, and on one thread as the stacks run. Then the
// same messages between two associations over an in-memory link that loses 2 % of the
// datagrams: the bytes sent again against 2 % of the bytes sent, goal at most 3.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "bench_qv_memory.h"
#include "online/peer/qv_association_router.h"
#include "online/peer/qv_connection_manager.h"
#include "online/services/foundation/qv_clock.h"
#include "platform/net_socket_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr uint32_t kMessageSize = 1200;
constexpr uint64_t kTotalBytes = 16ull << 20;
// Packets an association produces per step, as the router's default send limit.
constexpr uint32_t kRouterSendLimit = qvAssociationRouterSettings().sendLimit;

qvSessionKeyId BenchKeyId() {
  qvSessionKeyId id;
  std::memset(id.bytes, 0x42, sizeof(id.bytes));
  return id;
}

struct Counter : qvMessageHandler {
  uint64_t bytes = 0;
  bool onMessage(const qvMessageEvent& e) override {
    bytes += e.message->getPayload()->getDataSize();
    return true;
  }
  bool onLateMessage(const qvMessageEvent&) override { return true; }
};

struct BenchStack {
  qvUDPSocket socket;
  qvReference<qvPeerAddress> own;
  qvSocketAddress address;
  qvConnectionManager cm;
  qvAssociationRouter router;

  void open() {
    if (!socket.createIPv4(false, false) || socket.bind(qvSocketAddress("127.0.0.1:0")) != QV_SOCK_OK) std::abort();
    address = qvSocketAddress("127.0.0.1");
    address.setPort(socket.getBoundPort());
    own = new qvPeerAddress();
    own->initFromAddresses(nullptr, 0, 0, address, QV_NAT_OPEN);
    qvConnectionManagerConfig config;
    config.silenceTimeout = 1e6f;
    config.keepAliveInterval = 0.0f;
    qvSessionKey key;
    std::memset(key.bytes, 0x17, sizeof(key.bytes));
    if (!cm.init(&socket, own, config) || !cm.getKeyStore()->registerKey(BenchKeyId(), key)) std::abort();
    qvAssociationRouterSettings settings;
    settings.sendLimit = 32;
    if (!router.start(&cm, settings)) std::abort();
  }
  qvAddrHandleRef handleOf(const BenchStack& other) const {
    uint8_t bytes[QV_PEER_ADDRESS_SIZE];
    qvReference<qvPeerAddress> record = new qvPeerAddress();
    if (!other.own->serialize(bytes, sizeof(bytes)) || !record->deserialize(own, bytes, sizeof(bytes))) std::abort();
    return new qvAddrHandle(record, BenchKeyId());
  }
  void step() {
    cm.pump();
    router.receiveStep();
    router.dispatchStep();
    router.sendStep();
  }
};

void BM_ReliableMessagesLoopback(benchmark::State& state) {
  BenchQvInstallHooks();
  static std::vector<uint8_t> payload(kMessageSize, 0x5A);
  for (auto _ : state) {
    state.PauseTiming();
    BenchStack* a = new BenchStack();
    BenchStack* b = new BenchStack();
    a->open();
    b->open();
    Counter counter;
    b->router.addMessageHandler(&counter);
    qvMessageAssociationRef toB = a->router.openAssociation(a->handleOf(*b));
    for (int i = 0; i < 200 && !(toB->getState() == QV_MSG_STATE_ESTABLISHED && b->router.getAssociationCount()); i++) {
      a->step();
      b->step();
    }
    if (toB->getState() != QV_MSG_STATE_ESTABLISHED) std::abort();
    state.ResumeTiming();
    uint64_t queued = 0;
    while (counter.bytes < kTotalBytes) {
      while (queued < kTotalBytes &&
             toB->send(new qvMessage(1, nullptr, 0, 0, payload.data(), kMessageSize), true)) {
        queued += kMessageSize;
      }
      a->step();
      b->step();
    }
    state.PauseTiming();
    state.counters["retransmitted_bytes"] = static_cast<double>(toB->getSendWindow()->getRetransmittedBytes());
    b->router.removeMessageHandler(&counter);
    toB.reset();
    delete a;
    delete b;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}
BENCHMARK(BM_ReliableMessagesLoopback)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// A connected pair of TCP sockets on loopback, closed when it goes.
struct TcpPair {
  TcpPair() {
    static const uint8_t loopback[4] = {127, 0, 0, 1};
    listener = Plat_TcpListen(loopback, 0);
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    client = Plat_TcpConnect(loopback, ntohs(bound.sin_port), 10000);
    server = Plat_TcpAccept(listener, 10000);
    if (client == PLAT_SOCKET_NONE || server == PLAT_SOCKET_NONE) std::abort();
  }
  ~TcpPair() {
    Plat_SocketClose(client);
    Plat_SocketClose(server);
    Plat_SocketClose(listener);
  }
  TcpPair(const TcpPair&) = delete;
  TcpPair& operator=(const TcpPair&) = delete;
  int listener, client, server;
};

void BM_TcpLoopbackBaseline(benchmark::State& state) {
  static std::vector<uint8_t> payload(kMessageSize, 0x5A);
  for (auto _ : state) {
    state.PauseTiming();
    auto tcp = std::make_unique<TcpPair>();
    const int client = tcp->client, server = tcp->server;
    state.ResumeTiming();
    std::thread sender([&] {
      for (uint64_t sent = 0; sent < kTotalBytes; sent += kMessageSize) {
        if (!Plat_TcpSend(client, payload.data(), kMessageSize)) std::abort();
      }
    });
    uint8_t buffer[65536];
    uint64_t received = 0;
    while (received < kTotalBytes) {
      const int n = Plat_TcpRecv(server, buffer, sizeof(buffer));
      if (n <= 0) std::abort();
      received += static_cast<uint64_t>(n);
    }
    sender.join();
    state.PauseTiming();
    tcp.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}
BENCHMARK(BM_TcpLoopbackBaseline)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same bytes over TCP on one thread, as the two stacks run: each round writes as many
// messages as an association sends per step here, then reads them back before the next.
void BM_TcpLoopbackOneThread(benchmark::State& state) {
  static std::vector<uint8_t> payload(kMessageSize, 0x5A);
  constexpr uint32_t kPerRound = 32;  // the bench stacks' send limit
  for (auto _ : state) {
    state.PauseTiming();
    auto tcp = std::make_unique<TcpPair>();
    const int client = tcp->client, server = tcp->server;
    // Each round's last segment would otherwise wait for the reader's delayed acknowledgement.
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    state.ResumeTiming();
    uint8_t buffer[65536];
    uint64_t sent = 0, received = 0;
    while (received < kTotalBytes) {
      for (uint32_t i = 0; i < kPerRound && sent < kTotalBytes; i++, sent += kMessageSize) {
        if (!Plat_TcpSend(client, payload.data(), kMessageSize)) std::abort();
      }
      while (received < sent) {
        const int n = Plat_TcpRecv(server, buffer, sizeof(buffer));
        if (n <= 0) std::abort();
        received += static_cast<uint64_t>(n);
      }
    }
    state.PauseTiming();
    tcp.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}
BENCHMARK(BM_TcpLoopbackOneThread)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

uint64_t s_drivenMicros = 0;
uint64_t DrivenMicros() {
  return s_drivenMicros;
}

// The link is a driven clock's: each round of both sides is 1 ms, the round trip of the link.
void BM_RetransmitsAtTwoPercentLoss(benchmark::State& state) {
  BenchQvInstallHooks();
  static std::vector<uint8_t> payload(kMessageSize, 0x5A);
  double ratio = 0;
  for (auto _ : state) {
    s_drivenMicros = 1000000;
    qvClock::setCounterSource(DrivenMicros, 1000000);
    qvAddrHandleTable table;
    qvReference<qvPeerAddress> peer = new qvPeerAddress();
    peer->initFromAddresses(nullptr, 0, 0, qvSocketAddress("127.0.0.1:9"), QV_NAT_OPEN);
    qvAddrHandleRef handle = new qvAddrHandle(peer, BenchKeyId());
    qvMessageAssociationRef a = new qvMessageAssociation(&table, false);
    qvMessageAssociationRef b = new qvMessageAssociation(&table, false);
    a->setHandle(handle);
    b->setHandle(handle);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(0, 1);
    uint64_t sentBytes = 0;
    auto pass = [&](qvMessageAssociation& from, qvMessageAssociation& to, bool count) {
      uint8_t buffer[QV_MSG_PACKET_CAPACITY];
      for (uint32_t i = 0; i < kRouterSendLimit; i++) {
        const uint32_t n = from.producePacket(buffer, sizeof(buffer));
        if (n == 0) return;
        if (count) sentBytes += n;
        if (u(random) >= 0.02) to.receivePacket(buffer, n);
      }
    };
    a->connect();
    for (int i = 0; i < 2000 && a->getState() != QV_MSG_STATE_ESTABLISHED; i++) {
      pass(*a, *b, false);
      pass(*b, *a, false);
      s_drivenMicros += 1000;
    }
    if (a->getState() != QV_MSG_STATE_ESTABLISHED) std::abort();
    uint64_t queued = 0, received = 0;
    qvMessageRef m;
    while (received < kTotalBytes) {
      while (queued < kTotalBytes && a->send(new qvMessage(1, nullptr, 0, 0, payload.data(), kMessageSize), true)) {
        queued += kMessageSize;
      }
      pass(*a, *b, true);
      pass(*b, *a, false);
      while (b->receiveMessage(m)) received += m->getPayload()->getDataSize();
      s_drivenMicros += 1000;
      if (a->getState() != QV_MSG_STATE_ESTABLISHED) std::abort();
    }
    qvClock::setCounterSource(nullptr, 0);
    ratio = static_cast<double>(a->getSendWindow()->getRetransmittedBytes()) / (0.02 * static_cast<double>(sentBytes));
  }
  state.counters["retransmit_vs_2pct"] = ratio;
}
BENCHMARK(BM_RetransmitsAtTwoPercentLoss)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
