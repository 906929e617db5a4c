#pragma once
// Test helpers: the stand-in peer network on 127.0.0.1, and plain UDP sockets that play the
// remote machines its handles name.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "net/net_adr.h"
#include "net/net_peer.h"
#include "online/platform/online_net.h"
#include "online/platform/zq_memory.h"
#include "platform/net_socket_posix.h"

namespace nettest {

inline const uint8_t kLocalhost[4] = {127, 0, 0, 1};

// The test thread may change every kind of setting.
inline void PrepareMainThread() {
  Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
}

inline uint16_t ToNet(uint16_t port) {
  return static_cast<uint16_t>((port >> 8) | (port << 8));
}

// A UDP socket on 127.0.0.1 at a port the system chose.
struct UdpPeer {
  int sock = PLAT_SOCKET_NONE;
  uint16_t port = 0;
  UdpPeer() {
    sock = Plat_UdpOpen(kLocalhost, 0, 17);
    port = static_cast<uint16_t>(Plat_SocketBoundPort(sock));
  }
  ~UdpPeer() { Plat_SocketClose(sock); }
  UdpPeer(const UdpPeer&) = delete;
  UdpPeer& operator=(const UdpPeer&) = delete;

  bool SendTo(uint16_t portHost, const std::vector<uint8_t>& bytes) const {
    PlatNetError error = PLAT_NET_OK;
    return Plat_UdpSendTo(sock, bytes.data(), static_cast<int>(bytes.size()), kLocalhost, ToNet(portHost), &error) ==
           static_cast<int>(bytes.size());
  }
  // One waiting datagram, empty when none (loopback delivery is immediate); fromPortHost gets
  // the sender's port.
  std::vector<uint8_t> Receive(bool* got = nullptr, uint16_t* fromPortHost = nullptr) const {
    uint8_t buffer[4096];
    uint8_t ip[4];
    uint16_t fromPort = 0;
    PlatNetError error = PLAT_NET_OK;
    int n = Plat_UdpRecvFrom(sock, buffer, sizeof(buffer), ip, &fromPort, &error);
    if (got) *got = n >= 0;
    if (fromPortHost) *fromPortHost = ToNet(fromPort);
    return n < 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(buffer, buffer + n);
  }
};

// The 37 bytes of a machine known by its public address alone (no local address, NAT open).
inline std::vector<uint8_t> PeerAddressBytes(const uint8_t ip[4], uint16_t portHost) {
  uint32_t word;
  std::memcpy(&word, ip, 4);
  qvPeerAddress peer;
  peer.initFromAddresses(nullptr, 0, 0, qvSocketAddress(qvIPAddress(word), portHost), QV_NAT_OPEN);
  std::vector<uint8_t> bytes(QV_PEER_ADDRESS_SIZE);
  EXPECT_TRUE(peer.serialize(bytes.data(), QV_PEER_ADDRESS_SIZE));
  return bytes;
}

// That machine's record as another machine reads it.
inline qvPeerAddress PeerAt(const uint8_t ip[4], uint16_t portHost) {
  qvPeerAddress peer;
  EXPECT_TRUE(peer.deserialize(static_cast<const qvPeerAddress*>(nullptr), PeerAddressBytes(ip, portHost).data(),
                               QV_PEER_ADDRESS_SIZE));
  return peer;
}

// A handle of the peer at ip, port 1, under the security id's 8 bytes as its key id.
inline qvAddrHandleRef HandleAt(const uint8_t ip[4], uint64_t securityId) {
  // Handles come from the middleware's allocator, as after the engine's start.
  zqMemory_InstallHooks();
  qvSessionKeyId keyId;
  std::memcpy(keyId.bytes, &securityId, sizeof(keyId.bytes));
  return new qvAddrHandle(new qvPeerAddress(PeerAt(ip, 1)), keyId);
}

// The registry address of a UDP peer, connected unless asked not to: the peer network
// completes connects on its own, the stand-in at its connection manager's next update.
inline NetAdr RegisterPeer(const UdpPeer& peer, uint64_t securityId, bool connect = true) {
  zqMemory_InstallHooks();
  NetAdr a{};
  EXPECT_TRUE(NET_AdrFromAddressInfo(&a, PeerAddressBytes(kLocalhost, peer.port).data(), securityId));
  if (connect) Online_GetConnectionManager()->update();
  return a;
}

// Starts the stand-in peer network for local play; stops it and the registry at the end.
class StandInNetwork : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareMainThread();
    // The engine hooks the middleware's allocator up at start-up, before any network; the
    // key store allocates through it.
    zqMemory_InstallHooks();
    NET_StopPeerNetwork();
    NET_StartPeerNetwork(false);
    NET_PeerNetworkFrame();
    ASSERT_EQ(NET_GetPeerSetupState(), NET_PEER_SETUP_RUNNING_LOCAL);
  }
  void TearDown() override { NET_StopPeerNetwork(); }

  NetAdr Register(const UdpPeer& peer, uint64_t securityId, bool connect = true) {
    return RegisterPeer(peer, securityId, connect);
  }
};

}  // namespace nettest
