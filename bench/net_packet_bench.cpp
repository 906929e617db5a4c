// Packet paths against plain baselines in the same run: the server loopback ring between two
// threads against a mutex-guarded deque, a round trip through the routed UDP path on
// 127.0.0.1 against plain sendto/recvfrom of the same datagrams, and reassembly of a 0x20000-byte
// channel message against copying the same bytes in fragment-sized pieces.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "net/msg.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/net_peer.h"
#include "net/net_socket.h"
#include "online/platform/online_net.h"
#include "platform/net_socket_posix.h"

namespace {

// Times three packet paths, each followed by a baseline that does comparable work with ordinary
// means. The two-thread pair shares one flow control scheme, in which a consumed counter limits
// how far the writer may run ahead. The UDP pair sends a datagram out and echoes it back within
// one thread. The last pair moves the same large message through the same global buffers, once
// with the channel code and once with bare copies.
constexpr int PACKET_BYTES = 200;
// Each iteration starts and joins a thread, so a large packet count spreads that cost thinly.
constexpr int PACKETS_PER_ITERATION = 10000;
constexpr int WINDOW = NET_SERVER_LOOPBACK_SLOTS - 1;  // the writer never laps the reader
constexpr uint8_t LOCALHOST[4] = {127, 0, 0, 1};

void BM_LoopbackRingTwoThreads(benchmark::State& state) {
  NetAdr to{};
  NET_SetAddressType(&to, NA_LOOPBACK);
  NET_FlushServerLoopback();
  for (auto _ : state) {
    // The counter and the writer's i both restart at 0 in each iteration. That works because the
    // previous iteration read every packet and joined its writer before ending.
    std::atomic<int> consumed{0};
    std::thread writer([&] {
      uint8_t packet[PACKET_BYTES] = {};
      // The writer waits once WINDOW packets are unread. With i equal to WINDOW and nothing
      // consumed, the difference is WINDOW and it yields until the first packet has been read.
      for (int i = 0; i < PACKETS_PER_ITERATION; i++) {
        while (i - consumed.load(std::memory_order_acquire) >= WINDOW) std::this_thread::yield();
        std::memcpy(packet, &i, sizeof(i));
        NET_SendLoopPacket(NETSRC_CLIENT, PACKET_BYTES, packet, to);
      }
    });
    uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
    NetMsg msg;
    NetAdr from{};
    int got = 0;
    while (got < PACKETS_PER_ITERATION) {
      // The message is set up again before every attempt, so each packet is received into an empty
      // buffer.
      MSG_Init(&msg, buffer, sizeof(buffer));
      if (NET_GetLoopPacket(NETSRC_SERVER, &from, &msg)) {
        // Published only after the packet has been taken out. The release store pairs with the
        // writer's acquire load, so the writer sees the read as finished before it reuses the
        // slot.
        consumed.store(++got, std::memory_order_release);
      } else {
        std::this_thread::yield();
      }
    }
    writer.join();
  }
  state.SetItemsProcessed(state.iterations() * PACKETS_PER_ITERATION);
}
// Wall-clock time is used because half the work runs in the writer thread, which the main thread's
// CPU time would leave out.
BENCHMARK(BM_LoopbackRingTwoThreads)->UseRealTime();

void BM_MutexDequeTwoThreads(benchmark::State& state) {
  std::mutex lock;
  std::deque<std::array<uint8_t, PACKET_BYTES>> queue;
  for (auto _ : state) {
    std::atomic<int> consumed{0};
    std::thread writer([&] {
      std::array<uint8_t, PACKET_BYTES> packet{};
      for (int i = 0; i < PACKETS_PER_ITERATION; i++) {
        while (i - consumed.load(std::memory_order_acquire) >= WINDOW) std::this_thread::yield();
        std::memcpy(packet.data(), &i, sizeof(i));
        // The lock is taken after the wait, so the writer never yields while holding it and the
        // reader can always drain the queue.
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(packet);
      }
    });
    uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
    int got = 0;
    while (got < PACKETS_PER_ITERATION) {
      // Carries the result out of the locked block, so the counter update and the yield happen
      // with the mutex released.
      bool have = false;
      {
        std::lock_guard<std::mutex> guard(lock);
        if (!queue.empty()) {
          std::memcpy(buffer, queue.front().data(), PACKET_BYTES);
          queue.pop_front();
          have = true;
        }
      }
      if (have) {
        consumed.store(++got, std::memory_order_release);
      } else {
        std::this_thread::yield();
      }
    }
    writer.join();
  }
  state.SetItemsProcessed(state.iterations() * PACKETS_PER_ITERATION);
}
BENCHMARK(BM_MutexDequeTwoThreads)->UseRealTime();

// Swaps the two bytes unconditionally: 0x1234 becomes 0x3412. The cast drops the bits that the
// left shift moves above 16.
uint16_t ToNet(uint16_t port) {
  return static_cast<uint16_t>((port >> 8) | (port << 8));
}

// A plain socket that plays the remote machine of a registry address; every packet makes a
// round trip: out through the routed path, back into the connection manager's socket.
struct RoutedLoop {
  int remote = PLAT_SOCKET_NONE;
  uint16_t remotePort = 0;
  NetAdr to{};

  // The address and port are set between NET_Config(false) and NET_Config(true), and the peer
  // network is then restarted, so it starts with these settings. Port 0 lets the system pick a
  // free port, which is why bound ports are read back instead of assumed.
  RoutedLoop() {
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    NET_Config(false);
    Dvar_SetString(Dvar_FindByHash(NET_DVAR_IP), "127.0.0.1");
    Dvar_SetInt(Dvar_FindByHash(NET_DVAR_PORT), 0);
    NET_Config(true);
    NET_StopPeerNetwork();
    NET_StartPeerNetwork(false);
    NET_PeerNetworkFrame();
    remote = Plat_UdpOpen(LOCALHOST, 0, 17);
    remotePort = static_cast<uint16_t>(Plat_SocketBoundPort(remote));
    // Describes the plain socket as a peer address, serializes it and turns the bytes into a
    // NetAdr, the form NET_SendPacket takes.
    qvPeerAddress peer;
    peer.initFromAddresses(nullptr, 0, 0, qvSocketAddress(qvIPAddress("127.0.0.1"), remotePort), QV_NAT_OPEN);
    uint8_t serialized[QV_PEER_ADDRESS_SIZE];
    peer.serialize(serialized, sizeof(serialized));
    NET_AdrFromAddressInfo(&to, serialized, 1);
    // The connect completes at the connection manager's next update; a frame after the start
    // no longer updates it.
    Online_GetConnectionManager()->update();
  }
  ~RoutedLoop() {
    Plat_SocketClose(remote);
    NET_StopPeerNetwork();
    NET_Config(false);
  }
};

void BM_RoutedUdpRoundTrip(benchmark::State& state) {
  RoutedLoop loop;
  uint8_t payload[PACKET_BYTES] = {};
  uint8_t buffer[2048];
  uint8_t ip[4];
  uint16_t fromPort = 0;
  PlatNetError error = PLAT_NET_OK;
  uint16_t managerPort = ToNet(NET_GetPeerBoundPort());
  NetMsg msg;
  NetAdr from{};
  for (auto _ : state) {
    if (!NET_SendPacket(PACKET_BYTES, payload, loop.to)) state.SkipWithError("send failed");
    int n = Plat_UdpRecvFrom(loop.remote, buffer, sizeof(buffer), ip, &fromPort, &error);
    // Echoes the n bytes exactly as they arrived, including any framing around the payload, so the
    // manager's socket gets back a datagram of the form the routed path produced.
    if (n < 0 || Plat_UdpSendTo(loop.remote, buffer, n, LOCALHOST, managerPort, &error) < 0) {
      state.SkipWithError("no echo");
    }
    MSG_Init(&msg, buffer, sizeof(buffer));
    if (NET_GetPacket(&from, &msg) != NET_PACKET_RECEIVED) state.SkipWithError("nothing received");
  }
  // One item is a full round trip, so two datagrams. The plain baseline counts the same way.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoutedUdpRoundTrip);

void BM_PlainUdpRoundTrip(benchmark::State& state) {
  // Socket a plays the sender and b the echoing remote. Both stay open for the whole run, so
  // opening them is not timed.
  int a = Plat_UdpOpen(LOCALHOST, 0, 17);
  int b = Plat_UdpOpen(LOCALHOST, 0, 17);
  uint16_t portA = ToNet(static_cast<uint16_t>(Plat_SocketBoundPort(a)));
  uint16_t portB = ToNet(static_cast<uint16_t>(Plat_SocketBoundPort(b)));
  // The same datagram size: length word, payload, checksum.
  uint8_t datagram[PACKET_BYTES + 4] = {};
  uint8_t buffer[2048];
  uint8_t ip[4];
  uint16_t fromPort = 0;
  PlatNetError error = PLAT_NET_OK;
  for (auto _ : state) {
    Plat_UdpSendTo(a, datagram, sizeof(datagram), LOCALHOST, portB, &error);
    int n = Plat_UdpRecvFrom(b, buffer, sizeof(buffer), ip, &fromPort, &error);
    if (n < 0 || Plat_UdpSendTo(b, buffer, n, LOCALHOST, portA, &error) < 0) state.SkipWithError("no echo");
    if (Plat_UdpRecvFrom(a, buffer, sizeof(buffer), ip, &fromPort, &error) < 0) {
      state.SkipWithError("nothing received");
    }
  }
  state.SetItemsProcessed(state.iterations());
  Plat_SocketClose(a);
  Plat_SocketClose(b);
}
BENCHMARK(BM_PlainUdpRoundTrip);

// Nothing here writes g_message, so the message is all zeros. The buffers have static storage
// because each holds at least a whole message, which is large for a stack.
uint8_t g_message[NETCHAN_MAX_MESSAGE];
uint8_t g_unsent[NETCHAN_MAX_MESSAGE];
uint8_t g_fragments[NETCHAN_MAX_MESSAGE];
uint8_t g_received[NETCHAN_MAX_MESSAGE + 16];

void BM_ChannelReassembly0x20000(benchmark::State& state) {
  NetAdr loopback{};
  NET_SetAddressType(&loopback, NA_LOOPBACK);
  NetChan sender, receiver;
  // Each channel gets only the buffer for its own direction: the sender one for unsent data, the
  // receiver one for collecting fragments.
  Netchan_Setup(NETSRC_CLIENT, &sender, loopback, 7, g_unsent, sizeof(g_unsent), nullptr, 0);
  Netchan_Setup(NETSRC_SERVER, &receiver, loopback, 0, nullptr, 0, g_fragments, sizeof(g_fragments));
  NET_FlushServerLoopback();
  for (auto _ : state) {
    Netchan_Transmit(&sender, NETCHAN_MAX_MESSAGE, g_message);
    bool complete = false;
    // Each pass takes in at most one packet and then sends at most one more fragment, so the ring
    // does not fill with a whole message. The limit of 200 passes turns a lost fragment into a
    // reported error instead of an endless loop.
    for (int i = 0; i < 200 && !complete; i++) {
      NetMsg msg;
      NetAdr from{};
      MSG_Init(&msg, g_received, sizeof(g_received));
      if (NET_GetLoopPacket(NETSRC_SERVER, &from, &msg)) complete = Netchan_Process(&receiver, &msg);
      if (!complete && sender.unsentFragments) Netchan_TransmitNextFragment(&sender);
    }
    if (!complete) state.SkipWithError("message not reassembled");
    benchmark::DoNotOptimize(g_received[100]);
  }
  state.SetBytesProcessed(state.iterations() * NETCHAN_MAX_MESSAGE);
}
BENCHMARK(BM_ChannelReassembly0x20000);

void BM_CopyInFragments0x20000(benchmark::State& state) {
  for (auto _ : state) {
    // Into the unsent buffer, out of it per fragment, into reassembly, into the message.
    std::memcpy(g_unsent, g_message, NETCHAN_MAX_MESSAGE);
    for (int at = 0; at < NETCHAN_MAX_MESSAGE; at += NETCHAN_LOOPBACK_FRAGMENT_SIZE) {
      // The last piece is cut to what remains. If the fragment size were 1000, 131072 bytes would
      // make 131 full pieces and one of 72.
      int n = NETCHAN_MAX_MESSAGE - at < NETCHAN_LOOPBACK_FRAGMENT_SIZE ? NETCHAN_MAX_MESSAGE - at
                                                                         : NETCHAN_LOOPBACK_FRAGMENT_SIZE;
      uint8_t slot[NETCHAN_LOOPBACK_FRAGMENT_SIZE];
      std::memcpy(slot, g_unsent + at, static_cast<size_t>(n));
      // Makes the slot's contents observable, so the two copies cannot be merged into one that
      // bypasses it.
      benchmark::DoNotOptimize(slot);
      std::memcpy(g_fragments + at, slot, static_cast<size_t>(n));
    }
    // Offset 4 plus a full message stays within the 16 spare bytes of g_received.
    std::memcpy(g_received + 4, g_fragments, NETCHAN_MAX_MESSAGE);
    benchmark::DoNotOptimize(g_received[100]);
  }
  state.SetBytesProcessed(state.iterations() * NETCHAN_MAX_MESSAGE);
}
BENCHMARK(BM_CopyInFragments0x20000);

}  // namespace

BENCHMARK_MAIN();
