#include "net/net_socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "net/msg.h"
#include "net_test_peer.h"
#include "support/expect_error.h"

namespace {

using nettest::kLocalhost;
using nettest::StandInNetwork;
using nettest::UdpPeer;

// Appends the checksum high byte first, the layout NET_VerifyPacketChecksum expects. The sum
// covers the payload alone, so five bytes become seven.
std::vector<uint8_t> WithChecksum(std::vector<uint8_t> payload) {
  uint16_t sum = NET_PacketChecksum(payload.data(), static_cast<int>(payload.size()));
  payload.push_back(static_cast<uint8_t>(sum >> 8));
  payload.push_back(static_cast<uint8_t>(sum));
  return payload;
}

// Byte i is i * 7 + 3 modulo 256: 3, 10, 17 and so on. As 7 is odd, a value returns only after 256
// bytes, so data shifted by a byte or two fails a comparison.
std::vector<uint8_t> Pattern(int n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
  return v;
}

void SetInt(uint32_t hash, int value) {
  Dvar_SetInt(Dvar_FindByHash(hash), value);
}

void SetString(uint32_t hash, const char* value) {
  Dvar_SetString(Dvar_FindByHash(hash), value);
}

TEST(NetChecksum, KnownValues) {
  // Computed by hand from the rule with the build constant 0x51375A17.
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    uint16_t sum;
  };
  // The empty case worked through: 0x5137 + 0x5A17 = 0xAB4E, whose 16-bit complement is 0x54B1.
  const Case cases[] = {
      {"empty: the folded complement of the constant", {}, 0x54B1},
      {"one byte is added as a low byte", {0x01}, 0x54B2},
      {"odd tail after a big-endian word", {0x12, 0x34, 0x56}, 0x662B},
      {"carries fold back into 16 bits", {0xFF, 0xFF, 0xFF, 0xFF}, 0x08E0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NET_PacketChecksum(c.payload.data(), static_cast<int>(c.payload.size())), c.sum) << c.name;
    // The spare byte gives the empty payload a real destination, since data() of an empty vector
    // may be null.
    std::vector<uint8_t> copy(c.payload.size() + 1);
    EXPECT_EQ(NET_CopyWithChecksum(copy.data(), c.payload.data(), static_cast<int>(c.payload.size())), c.sum)
        << c.name;
    EXPECT_TRUE(std::equal(c.payload.begin(), c.payload.end(), copy.begin())) << c.name;
  }
  uint8_t buffer[4] = {};
  // The result is the offset after the two bytes, 1 + 2 = 3, so writes can be chained.
  EXPECT_EQ(NET_PutShortBigEndian(buffer, 1, 0xABCD), 3);
  EXPECT_EQ(buffer[1], 0xAB);
  EXPECT_EQ(buffer[2], 0xCD);
}

TEST(NetChecksum, VerifyShortensAndRejects) {
  std::vector<uint8_t> packet = WithChecksum({1, 2, 3, 4, 5});
  int length = static_cast<int>(packet.size());
  // The length is both input and output: 7 bytes go in and 5, the payload without its checksum,
  // come out.
  EXPECT_TRUE(NET_VerifyPacketChecksum(packet.data(), &length));
  EXPECT_EQ(length, 5);
  packet[2] ^= 0x40;
  // The successful call left 5 in length, so it is set back to the full 7 before the damaged
  // packet is tried.
  length = static_cast<int>(packet.size());
  EXPECT_FALSE(NET_VerifyPacketChecksum(packet.data(), &length));
  // Fewer than two bytes cannot hold a checksum; taking 2 off would give a negative payload
  // length.
  for (int shortLength : {0, 1}) {
    int n = shortLength;
    EXPECT_FALSE(NET_VerifyPacketChecksum(packet.data(), &n)) << shortLength;
  }
}

// The game socket on 127.0.0.1; closed at the end.
class NetGameSocket : public ::testing::Test {
 protected:
  // The socket is closed before the settings change, and port 0 lets the system choose, so a test
  // does not depend on a fixed port being free.
  void SetUp() override {
    nettest::PrepareMainThread();
    NET_Config(false);
    SetString(NET_DVAR_IP, "127.0.0.1");
    SetInt(NET_DVAR_PORT, 0);
  }
  // Settings outlive a test. With SOCKS left on, the next test's Open would go looking for a
  // proxy.
  void TearDown() override {
    NET_Config(false);
    Dvar_SetBool(Dvar_FindByHash(NET_DVAR_SOCKS_ENABLED), false);
    SetString(NET_DVAR_SOCKS_USERNAME, "");
    SetString(NET_DVAR_SOCKS_PASSWORD, "");
  }
  // Returns the bound port in host order, or 0 when no socket was opened.
  int Open() {
    NET_Config(true);
    return NET_GetIPSocketPort();
  }
};

TEST_F(NetGameSocket, BindsTheFirstFreePortOfItsRange) {
  // Two ports the test holds itself, with the third free.
  for (int attempt = 0; attempt < 20; attempt++) {
    // The system picks a free port and the probe gives it up again, which yields a likely start
    // for three free neighbours. Another process may take one in between, hence the retries and,
    // after 20 of them, a skip instead of a failure.
    UdpPeer probe;
    int base = probe.port;
    Plat_SocketClose(probe.sock);
    // Cleared so that the destructor does not close the same descriptor number again, which may by
    // then belong to one of the sockets opened below.
    probe.sock = PLAT_SOCKET_NONE;
    if (base + 2 > 65535) continue;
    int first = Plat_UdpOpen(kLocalhost, base, 17);
    int second = Plat_UdpOpen(kLocalhost, base + 1, 17);
    int third = Plat_UdpOpen(kLocalhost, base + 2, 17);
    // The third was opened only to prove it free; it must be closed before the game socket tries
    // it.
    Plat_SocketClose(third);
    if (first == PLAT_SOCKET_NONE || second == PLAT_SOCKET_NONE || third == PLAT_SOCKET_NONE) {
      Plat_SocketClose(first);
      Plat_SocketClose(second);
      continue;
    }
    // With base 40000, ports 40000 and 40001 are held, so the search has to end at 40002 and write
    // that number back into the setting.
    SetInt(NET_DVAR_PORT, base);
    EXPECT_EQ(Open(), base + 2);
    EXPECT_EQ(Dvar_GetIntByHash(NET_DVAR_PORT), base + 2);
    Plat_SocketClose(first);
    Plat_SocketClose(second);
    return;
  }
  GTEST_SKIP() << "no three consecutive free ports found";
}

TEST_F(NetGameSocket, NoUdpSettingKeepsTheSocketClosed) {
  Dvar_SetBool(Dvar_FindByHash(NET_DVAR_NO_UDP), true);
  EXPECT_EQ(Open(), 0);
  NetAdr broadcast{};
  broadcast.type = NA_BROADCAST;
  // A broadcast goes out through the game socket, so without one the send reports failure.
  EXPECT_FALSE(NET_SendPacket(4, "abcd", broadcast));
  // The fixture's TearDown does not restore this setting, so the test does it here, and opening
  // again shows that the refusal was not lasting.
  Dvar_SetBool(Dvar_FindByHash(NET_DVAR_NO_UDP), false);
  EXPECT_NE(Open(), 0);
}

TEST_F(NetGameSocket, ReceivesChecksummedDatagrams) {
  int port = Open();
  ASSERT_NE(port, 0);
  UdpPeer sender;
  // The 64 bytes set the limits the cases probe: 61 + 2 = 63 leaves one byte free, while 62 + 2 =
  // 64 fills the buffer and looks just like a longer datagram that was cut.
  uint8_t buffer[64];
  NetMsg msg{};
  NetAdr from{};

  struct Case {
    const char* name;
    std::vector<uint8_t> datagram;
    NetPacketResult result;
    int cursize;
  };
  std::vector<uint8_t> corrupt = WithChecksum(Pattern(10));
  // The payload changes after its sum was taken, so only the checksum can give it away.
  corrupt[0] ^= 1;
  const Case cases[] = {
      {"valid packet", WithChecksum(Pattern(10)), NET_PACKET_RECEIVED, 10},
      {"one byte short of the buffer", WithChecksum(Pattern(61)), NET_PACKET_RECEIVED, 61},
      {"exactly the buffer size may have been cut", WithChecksum(Pattern(62)), NET_PACKET_REJECTED, 0},
      {"longer than the buffer", WithChecksum(Pattern(100)), NET_PACKET_REJECTED, 0},
      {"wrong checksum", corrupt, NET_PACKET_REJECTED, 0},
      {"too short for a checksum", {0x42}, NET_PACKET_REJECTED, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(sender.SendTo(static_cast<uint16_t>(port), c.datagram)) << c.name;
    MSG_Init(&msg, buffer, sizeof(buffer));
    EXPECT_EQ(NET_GetPacket(&from, &msg), c.result) << c.name;
    // After a rejection only the result counts; the message and address are not examined.
    if (c.result != NET_PACKET_RECEIVED) continue;
    EXPECT_EQ(msg.cursize, c.cursize) << c.name;
    EXPECT_EQ(msg.readcount, 0) << c.name;
    EXPECT_EQ(from.type, static_cast<uint32_t>(NA_IP)) << c.name;
    EXPECT_TRUE(NET_IsLocalhostIP(from.ip)) << c.name;
    EXPECT_EQ(from.port, nettest::ToNet(sender.port)) << c.name;
    EXPECT_TRUE(std::equal(c.datagram.begin(), c.datagram.begin() + c.cursize, buffer)) << c.name;
  }
  MSG_Init(&msg, buffer, sizeof(buffer));
  EXPECT_EQ(NET_GetPacket(&from, &msg), NET_PACKET_NONE);  // nothing left, and no peer network
}

TEST_F(NetGameSocket, BadAddressTypesAreFatal) {
  // These types raise an error instead of returning false, and the message ends in the type's
  // number.
  for (uint32_t type : {NA_BOT, NA_BAD, NA_LOOPBACK}) {
    NetAdr to{};
    to.type = type;
    Q7_EXPECT_COM_ERROR(NET_SendPacket(1, "x", to), ERR_FATAL,
                        ("NET_SendPacket: bad address type " + std::to_string(type)).c_str());
  }
}

// The routed path: the stand-in connection manager's socket and a plain one on 127.0.0.1.
class NetRouted : public StandInNetwork {};

TEST_F(NetRouted, SendsThe1260BytePayloadAndRefusesOneMore) {
  UdpPeer remote;
  NetAdr to = Register(remote, 11);
  ASSERT_EQ(NET_GetAdrState(to), 1);

  std::vector<uint8_t> payload = Pattern(1260);
  ASSERT_TRUE(NET_SendPacket(1260, payload.data(), to));
  std::vector<uint8_t> got = remote.Receive();
  ASSERT_EQ(got.size(), 1264u);
  // 1260 + 2 checksum bytes = 1262 = 0x04EE, sent as 0xEE, 0x04. The word does not count its own
  // two bytes, so 1264 arrive.
  EXPECT_EQ(got[0] | got[1] << 8, 1262);  // length word, little-endian
  std::vector<uint8_t> packet(got.begin() + 2, got.end());
  EXPECT_EQ(packet, WithChecksum(payload));

  std::vector<uint8_t> longer = Pattern(1261);
  EXPECT_FALSE(NET_SendPacket(1261, longer.data(), to));
  // Called directly, the routed send gives the reason that NET_SendPacket reduces to false: 1261 +
  // 2 = 1263 is one past the limit of 1262.
  std::vector<uint8_t> packet1263 = WithChecksum(longer);
  EXPECT_EQ(NET_SendRouted(1263, packet1263.data(), to), NET_ROUTED_TOO_LONG);
  // Past the 1280-byte packet buffer: refused before anything is copied into it.
  std::vector<uint8_t> huge = Pattern(1400);
  EXPECT_FALSE(NET_SendPacket(1400, huge.data(), to));
  EXPECT_FALSE(NET_SendPacket(-1, huge.data(), to));
  // Starts as true so that the false below must come from Receive. An empty vector alone would not
  // do, as an empty datagram yields one too.
  bool gotRefused = true;
  remote.Receive(&gotRefused);
  EXPECT_FALSE(gotRefused);
}

TEST_F(NetRouted, AConnectingAddressAcceptsAndSendsNothing) {
  UdpPeer remote;
  // Without the connection manager's update the connect stays unfinished, which is state 0.
  NetAdr to = Register(remote, 12, false);
  EXPECT_EQ(NET_GetAdrState(to), 0);
  // The caller sees success although the packet is dropped, so a true result does not mean that
  // anything went out.
  EXPECT_TRUE(NET_SendPacket(3, "abc", to));
  bool got = true;
  remote.Receive(&got);
  EXPECT_FALSE(got);
}

TEST_F(NetRouted, UnknownAndDisconnectedAddresses) {
  NetAdr unknown{};
  unknown.type = NA_IP;
  // Nothing was registered at index 20, so the lookup of a handle fails before any connection is
  // considered.
  unknown.registryIndex = 20;
  uint8_t packet[4] = {1, 2, 3, 4};
  EXPECT_EQ(NET_SendRouted(4, packet, unknown), NET_ROUTED_NO_HANDLE);
  UdpPeer remote;
  NetAdr to = Register(remote, 13);
  // A closed connection keeps its handle but refuses packets, and NET_SendPacket returns false,
  // unlike for a connect still in progress.
  Online_GetConnectionManager()->disconnect(NET_GetAdrHandle(&to));
  EXPECT_EQ(NET_SendRouted(4, packet, to), NET_ROUTED_NOT_CONNECTED);
  EXPECT_FALSE(NET_SendPacket(2, packet, to));
}

// The routed path is read when the game socket has nothing, and also when no port of its
// range was free: the peer network carries every IP packet.
TEST_F(NetRouted, ReceivesThroughTheConnectionManagerWithOrWithoutAGameSocket) {
  for (bool gameSocket : {true, false}) {
    SCOPED_TRACE(gameSocket ? "game socket" : "no game socket");
    // Opening reads the settings, so the socket left by the previous round is closed before they
    // change.
    NET_Config(false);
    SetString(NET_DVAR_IP, "127.0.0.1");
    SetInt(NET_DVAR_PORT, 0);
    Dvar_SetBool(Dvar_FindByHash(NET_DVAR_NO_UDP), !gameSocket);
    NET_Config(true);
    ASSERT_EQ(NET_GetIPSocketPort() != 0, gameSocket);

    UdpPeer remote;
    // Each round has a new remote on its own port, so it registers under its own id.
    NetAdr known = Register(remote, gameSocket ? 14 : 15);
    std::vector<uint8_t> packet = WithChecksum(Pattern(40));
    // The checksummed packet is 42 bytes, which fits the low byte of the length word; the high
    // byte is 0.
    std::vector<uint8_t> datagram = {static_cast<uint8_t>(packet.size()), 0};
    datagram.insert(datagram.end(), packet.begin(), packet.end());
    ASSERT_TRUE(remote.SendTo(NET_GetPeerBoundPort(), datagram));

    uint8_t buffer[2048];
    NetMsg msg{};
    MSG_Init(&msg, buffer, sizeof(buffer));
    NetAdr from{};
    ASSERT_EQ(NET_GetPacket(&from, &msg), NET_PACKET_RECEIVED);
    EXPECT_EQ(msg.cursize, 40);
    EXPECT_EQ(from.type, static_cast<uint32_t>(NA_IP));
    // The receiver maps the sender back to its registry entry, so a reply to this address takes
    // the same route.
    EXPECT_EQ(from.registryIndex, known.registryIndex);
    EXPECT_EQ(from.port, nettest::ToNet(remote.port));
    EXPECT_TRUE(std::equal(buffer, buffer + 40, Pattern(40).begin()));

    // A datagram too short for its length word carries nothing.
    ASSERT_TRUE(remote.SendTo(NET_GetPeerBoundPort(), {0x07}));
    MSG_Init(&msg, buffer, sizeof(buffer));
    EXPECT_EQ(NET_GetPacket(&from, &msg), NET_PACKET_REJECTED);
    MSG_Init(&msg, buffer, sizeof(buffer));
    EXPECT_EQ(NET_GetPacket(&from, &msg), NET_PACKET_NONE);
  }
  // The second round left this switched on, and the fixture's TearDown only stops the peer
  // network.
  Dvar_SetBool(Dvar_FindByHash(NET_DVAR_NO_UDP), false);
  NET_Config(false);
}

// The length word tells what the sender sent: a datagram cut by a small buffer, or one whose
// word disagrees with its size, is dropped even when what arrived carries a good checksum.
TEST_F(NetRouted, DatagramsWhoseLengthWordDisagreesAreDropped) {
  NET_Config(false);
  SetString(NET_DVAR_IP, "127.0.0.1");
  SetInt(NET_DVAR_PORT, 0);
  NET_Config(true);
  UdpPeer remote;
  Register(remote, 15);
  const std::vector<uint8_t> packet = WithChecksum(Pattern(40));
  // Builds a length word, the good 42-byte packet and some filler. The word is given separately so
  // that it can disagree with what follows.
  auto datagram = [&](uint16_t word, size_t junk) {
    std::vector<uint8_t> d(2 + packet.size() + junk, 0x5A);
    d[0] = static_cast<uint8_t>(word);
    d[1] = static_cast<uint8_t>(word >> 8);
    std::copy(packet.begin(), packet.end(), d.begin() + 2);
    return d;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int bufferSize;
    NetPacketResult result;
  } cases[] = {
      {"whole", datagram(42, 0), 64, NET_PACKET_RECEIVED},
      // Ten more bytes than the buffer holds: the 42 that fit form a good packet.
      {"cut", datagram(52, 10), 44, NET_PACKET_REJECTED},
      {"word too long", datagram(50, 0), 64, NET_PACKET_REJECTED},
      {"word too short", datagram(41, 0), 64, NET_PACKET_REJECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(remote.SendTo(NET_GetPeerBoundPort(), c.bytes));
    std::vector<uint8_t> buffer(static_cast<size_t>(c.bufferSize));
    NetMsg msg{};
    MSG_Init(&msg, buffer.data(), c.bufferSize);
    NetAdr from{};
    EXPECT_EQ(NET_GetPacket(&from, &msg), c.result);
    if (c.result == NET_PACKET_RECEIVED) {
      EXPECT_EQ(msg.cursize, 40);
    }
    // Nothing of the datagram is left behind for the next read.
    MSG_Init(&msg, buffer.data(), c.bufferSize);
    // One read consumes a whole datagram, so the tail of a cut one must not turn up as a packet of
    // its own.
    EXPECT_EQ(NET_GetPacket(&from, &msg), NET_PACKET_NONE);
  }
  NET_Config(false);
}

TEST(NetRoutedWithoutPeerNetwork, ReceiveAndSendReportIt) {
  // Uses no fixture, so it stops whatever network an earlier test may have left running.
  NET_StopPeerNetwork();
  uint8_t buffer[16];
  NetAdr from{};
  EXPECT_EQ(NET_ReceiveRouted(&from, buffer, sizeof(buffer)), NET_ROUTED_NO_PEER_NETWORK);
  NetAdr to{};
  to.type = NA_IP;
  to.registryIndex = 0;
  // With the network stopped no index has a handle, so sending fails at the lookup, while
  // receiving names the missing network.
  EXPECT_EQ(NET_SendRouted(2, buffer, to), NET_ROUTED_NO_HANDLE);
}

// A SOCKS 5 server on 127.0.0.1, on its own thread, that answers one client.
struct SocksServer {
  int listenSock = PLAT_SOCKET_NONE;
  int client = PLAT_SOCKET_NONE;
  uint16_t port = 0;
  uint8_t method = 0;  // the method it chooses
  uint8_t relayIp[4] = {127, 0, 0, 1};
  uint16_t relayPort = 0;
  // The client's messages as they arrived. The server thread writes them, so a test reads them
  // only after joining it.
  std::vector<uint8_t> greeting, auth, associate;
  std::thread thread;

  // The socket listens before the thread starts, so a client may connect even if Serve has not yet
  // reached its accept.
  explicit SocksServer(uint8_t chosenMethod, uint16_t relay) : method(chosenMethod), relayPort(relay) {
    listenSock = Plat_TcpListen(kLocalhost, 0);
    port = static_cast<uint16_t>(Plat_SocketBoundPort(listenSock));
    thread = std::thread([this] { Serve(); });
  }
  ~SocksServer() {
    // The thread uses both sockets, so it must end before they are closed. A test that has already
    // joined it leaves nothing to join here.
    if (thread.joinable()) thread.join();
    Plat_SocketClose(client);
    Plat_SocketClose(listenSock);
  }
  // Takes one receive as one message, which fits a client that waits for each answer. An error or
  // a closed connection gives an empty vector.
  std::vector<uint8_t> Read() {
    uint8_t buf[600];
    int n = Plat_TcpRecv(client, buf, sizeof(buf));
    return n <= 0 ? std::vector<uint8_t>() : std::vector<uint8_t>(buf, buf + n);
  }
  void Serve() {
    // The five-second limit lets the thread end, and the join return, when no client ever
    // connects.
    client = Plat_TcpAccept(listenSock, 5000);
    if (client == PLAT_SOCKET_NONE) return;
    greeting = Read();
    uint8_t choice[2] = {5, method};
    Plat_TcpSend(client, choice, 2);
    // Method 0xFF means none is acceptable, so no association follows. The connection stays open
    // until the destructor.
    if (method == 0xFF) return;
    if (method == 2) {
      auth = Read();
      uint8_t ok[2] = {1, 0};
      Plat_TcpSend(client, ok, 2);
    }
    associate = Read();
    // Version 5, success, a reserved byte, address type 1 for IPv4, then the relay's address and
    // its port with the high byte first. The client sends its datagrams there.
    uint8_t answer[10] = {5, 0, 0, 1, relayIp[0], relayIp[1], relayIp[2], relayIp[3],
                          static_cast<uint8_t>(relayPort >> 8), static_cast<uint8_t>(relayPort)};
    Plat_TcpSend(client, answer, 10);
  }
};

TEST_F(NetGameSocket, SocksGreetingsAndAssociation) {
  struct Case {
    const char* name;
    const char* user;
    const char* pass;
    uint8_t method;
    std::vector<uint8_t> greeting;
    std::vector<uint8_t> auth;
    bool active;
  };
  const Case cases[] = {
      {"no credentials", "", "", 0, {5, 1, 0}, {}, true},
      {"user name and password", "u", "pw", 2, {5, 2, 2, 0}, {1, 1, 'u', 2, 'p', 'w'}, true},
      {"no acceptable method", "", "", 0xFF, {5, 1, 0}, {}, false},
  };
  for (const Case& c : cases) {
    // Plays the proxy's UDP side; its port goes into the server's answer.
    UdpPeer relay;
    SocksServer server(c.method, relay.port);
    Dvar_SetBool(Dvar_FindByHash(NET_DVAR_SOCKS_ENABLED), true);
    SetString(NET_DVAR_SOCKS_SERVER, "127.0.0.1");
    SetInt(NET_DVAR_SOCKS_PORT, server.port);
    SetString(NET_DVAR_SOCKS_USERNAME, c.user);
    SetString(NET_DVAR_SOCKS_PASSWORD, c.pass);
    int port = Open();
    ASSERT_NE(port, 0) << c.name;
    // Joining makes the recorded messages complete and visible to this thread before they are
    // compared.
    server.thread.join();
    EXPECT_EQ(server.greeting, c.greeting) << c.name;
    EXPECT_EQ(server.auth, c.auth) << c.name;
    EXPECT_EQ(NET_IsSocksRelayActive(), c.active) << c.name;
    if (c.active) {
      std::vector<uint8_t> expected = {5, 3, 0, 1, 0, 0, 0, 0, static_cast<uint8_t>(port >> 8),
                                       static_cast<uint8_t>(port)};
      EXPECT_EQ(server.associate, expected) << c.name;

      // Packets from the relay carry the SOCKS UDP header with the real sender.
      std::vector<uint8_t> datagram = {0, 0, 0, 1, 10, 1, 2, 3, 0x12, 0x34};
      std::vector<uint8_t> packet = WithChecksum(Pattern(20));
      datagram.insert(datagram.end(), packet.begin(), packet.end());
      uint8_t buffer[256];
      NetMsg msg{};
      NetAdr from{};
      ASSERT_TRUE(relay.SendTo(static_cast<uint16_t>(port), datagram));
      MSG_Init(&msg, buffer, sizeof(buffer));
      ASSERT_EQ(NET_GetPacket(&from, &msg), NET_PACKET_RECEIVED) << c.name;
      // The ten header bytes stay in the buffer and the reader starts behind them. cursize counts
      // them too: 10 + 20 payload bytes = 30, with the checksum taken off.
      EXPECT_EQ(msg.readcount, 10);
      EXPECT_EQ(msg.cursize, 30);
      EXPECT_EQ(from.type, static_cast<uint32_t>(NA_IP));
      EXPECT_EQ(std::vector<uint8_t>(from.ip, from.ip + 4), (std::vector<uint8_t>{10, 1, 2, 3}));
      EXPECT_EQ(from.port, 0x3412);  // bytes 0x12, 0x34 in network order

      // The first has address type 3, a host name, where only IPv4 is taken; the second ends
      // inside the header.
      for (std::vector<uint8_t> bad : {std::vector<uint8_t>{0, 0, 0, 3, 10, 1, 2, 3, 0, 1, 9, 9},
                                       std::vector<uint8_t>{0, 0, 0, 1, 10}}) {
        ASSERT_TRUE(relay.SendTo(static_cast<uint16_t>(port), bad));
        MSG_Init(&msg, buffer, sizeof(buffer));
        EXPECT_EQ(NET_GetPacket(&from, &msg), NET_PACKET_REJECTED) << c.name;
      }
    }
    // Closes the game socket before this round's server and relay go, so the next case does its
    // handshake afresh.
    NET_Config(false);
  }
}

TEST(NetLocalAddresses, ListHoldsAtMostSixteenWithoutLoopback) {
  NET_GetLocalAddress();
  int count = NET_GetLocalAddressCount();
  EXPECT_GE(count, 0);
  EXPECT_LE(count, NET_MAX_LOCAL_ADDRESSES);
  for (int i = 0; i < count; i++) EXPECT_NE(NET_GetLocalAddressByIndex(i)[0], 127) << i;
  // The index equal to count is the first one past the end and must give null.
  EXPECT_EQ(NET_GetLocalAddressByIndex(count), nullptr);
  EXPECT_TRUE(NET_IsAvailable());
}

}  // namespace
