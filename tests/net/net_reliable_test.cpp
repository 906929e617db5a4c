/*
 * Drives the reliable message layer from both ends: messages queued for a remote peer, and "RM"
 * packets received from one. On the sending side a test queues with Send, runs NET_ReliableFrame
 * to put packets on the wire, reads them back from a real UDP socket with TakeRm, and confirms
 * them with Ack. Time comes from a counter that moves only through Advance, which makes resend and
 * give-up times exact. On the receiving side, hand-built packets go to the message handler, a
 * recording callback collects what is delivered, and TakeRa reads the answers. SetUp clears peers,
 * status entries and recorded party calls, because all of these outlive a single test.
 */
#include "net/net_reliable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "core/platform/sys_time.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net_test_peer.h"
#include "online/party/party_lobby.h"
#include "server/sv_client_kick.h"

// Test doubles of the party and server calls an overflowing peer makes; defined here, they
// take the place of the stand-ins in this test program.
namespace {
bool g_hostingLobby = false;
// The answer to every member lookup; -1 means the address belongs to no party member.
int g_memberIndex = -1;
std::vector<std::string> g_removed;
}  // namespace

// These definitions stand outside the unnamed namespace because they need external linkage for the
// code under test to link to them.
bool Party_LobbyHostingFlag() { return g_hostingLobby; }
int Party_FindMemberByAddress(PartyData*, const NetAdr&) { return g_memberIndex; }
void Party_RemoveMember(PartyData*, int member, int, const char* reason) {
  // Keeps member index and reason as one string, such as "3 EXE_LOSTRELIABLECOMMANDS", so a test
  // can compare the whole list at once.
  g_removed.push_back(std::to_string(member) + " " + reason);
}
void SV_RequestKick(int, int, const char*) {}

namespace {

using nettest::StandInNetwork;
using nettest::UdpPeer;

std::atomic<uint64_t> g_nowMs{0};
uint64_t FakeCounter() { return g_nowMs.load(); }

struct Entry {
  int sequence;
  std::string bytes;
  bool operator==(const Entry& o) const { return sequence == o.sequence && bytes == o.bytes; }
};

// Lets a failed comparison print entries as sequence and text, such as 2:gamma.
std::ostream& operator<<(std::ostream& os, const Entry& e) { return os << e.sequence << ":" << e.bytes; }

class NetReliable : public StandInNetwork {
 protected:
  void SetUp() override {
    StandInNetwork::SetUp();
    g_nowMs = 1000;
    Sys_SetTimeSourceForTest(FakeCounter, 0.001);
    Sys_GetTimeMs();  // takes the base
    // Moves 100 seconds past the base, so the tests do not queue messages at the very start of the
    // clock.
    g_nowMs += 100000;
    NET_ReliableInit();
    // Status entries belong to their callers until freed.
    for (uint32_t h = 1; h <= static_cast<uint32_t>(NET_RELIABLE_STATUS_COUNT); h++) {
      // Freeing sets the handle it is given to 0, so it gets a copy. Passing the loop counter
      // itself would restart the loop each time and it would never end.
      uint32_t handle = h;
      NET_ReliableFreeHandle(&handle);
    }
    g_hostingLobby = false;
    g_memberIndex = -1;
    g_removed.clear();
  }
  void TearDown() override {
    NET_ReliableInit();
    Sys_SetTimeSourceForTest(nullptr, 0);
    StandInNetwork::TearDown();
  }
  void Advance(uint32_t ms) { g_nowMs += ms; }

  // The "RM" packets waiting at the remote peer, as their entries.
  static std::vector<std::vector<Entry>> TakeRm(const UdpPeer& peer) {
    std::vector<std::vector<Entry>> packets;
    for (int i = 0; i < 50; i++) {
      bool got = false;
      std::vector<uint8_t> d = peer.Receive(&got);
      if (!got) break;
      // Length word, 0xFFFFFFFF, "RM\0", entries, checksum.
      EXPECT_GE(d.size(), 2u + 4 + 3 + 2);
      // The explicit length 3 keeps the closing zero byte, which a plain string literal would
      // lose.
      EXPECT_EQ(std::string(d.begin() + 6, d.begin() + 9), std::string("RM\0", 3));
      std::vector<Entry> entries;
      size_t at = 9, end = d.size() - 2;
      while (at + 5 <= end) {
        int sequence = d[at];
        uint32_t n = static_cast<uint32_t>(d[at + 1] | d[at + 2] << 8 | d[at + 3] << 16 | d[at + 4] << 24);
        entries.push_back({sequence, std::string(d.begin() + static_cast<long>(at) + 5,
                                                 d.begin() + static_cast<long>(at + 5 + n))});
        at += 5 + n;
      }
      packets.push_back(entries);
    }
    return packets;
  }
  // The sequence of each "RA" waiting at the remote peer.
  static std::vector<int> TakeRa(const UdpPeer& peer) {
    std::vector<int> acks;
    for (int i = 0; i < 50; i++) {
      bool got = false;
      std::vector<uint8_t> d = peer.Receive(&got);
      if (!got) break;
      EXPECT_EQ(d.size(), 2u + 4 + 3 + 1 + 2);
      EXPECT_EQ(std::string(d.begin() + 6, d.begin() + 9), std::string("RA\0", 3));
      acks.push_back(d[9]);
    }
    return acks;
  }
  // Hands the acknowledgement straight to the handler instead of sending it over the socket, so it
  // takes effect before the call returns.
  static void Ack(const NetAdr& from, int sequence) {
    uint8_t byte = static_cast<uint8_t>(sequence);
    NetMsg msg{};
    MSG_InitReadOnly(&msg, &byte, 1);
    EXPECT_TRUE(NET_ReliableHandleAck(from, "RA", &msg));
  }
  static int Send(const NetAdr& to, const std::string& text, uint32_t* handle = nullptr) {
    NetMsg msg{};
    // This buffer is gone when Send returns, while the frames that transmit the text run later.
    // The layer therefore has to keep its own copy.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    MSG_InitReadOnly(&msg, bytes.data(), static_cast<int>(bytes.size()));
    return handle ? NET_ReliableSendMsgWithHandle(to, &msg, handle, NETSRC_CLIENT)
                  : NET_ReliableSendMsg(to, &msg, NETSRC_CLIENT);
  }
};

// An acknowledgement covers its own sequence and all pending ones before it: acknowledging 1
// delivers 0 and 1 and leaves 2 pending. What remains is sent again once 300 ms have passed, not
// at 299.
TEST_F(NetReliable, QueuedMessagesGoTogetherAndAreAcknowledgedInOrder) {
  UdpPeer remote;
  NetAdr to = Register(remote, 1);
  uint32_t h[3] = {};
  EXPECT_EQ(Send(to, "alpha", &h[0]), 1);
  EXPECT_EQ(Send(to, "beta", &h[1]), 1);
  EXPECT_EQ(Send(to, "gamma", &h[2]), 1);
  for (uint32_t handle : h) EXPECT_EQ(NET_ReliableGetHandleState(handle), NET_RELIABLE_PENDING);

  NET_ReliableFrame();
  std::vector<std::vector<Entry>> sent = TakeRm(remote);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<Entry>{{0, "alpha"}, {1, "beta"}, {2, "gamma"}}));

  Ack(to, 7);  // not pending: ignored
  EXPECT_EQ(NET_ReliableGetHandleState(h[0]), NET_RELIABLE_PENDING);
  Ack(to, 1);
  EXPECT_EQ(NET_ReliableGetHandleState(h[0]), NET_RELIABLE_DELIVERED);
  EXPECT_EQ(NET_ReliableGetHandleState(h[1]), NET_RELIABLE_DELIVERED);
  EXPECT_EQ(NET_ReliableGetHandleState(h[2]), NET_RELIABLE_PENDING);

  Advance(299);
  NET_ReliableFrame();
  EXPECT_TRUE(TakeRm(remote).empty());
  Advance(1);
  NET_ReliableFrame();
  sent = TakeRm(remote);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<Entry>{{2, "gamma"}}));

  Ack(to, 2);
  EXPECT_EQ(NET_ReliableFindPeer(to)->dataUsed, 0);
  NET_ReliableFreeHandle(&h[0]);
  EXPECT_EQ(h[0], 0u);
  // Handle 0 stands for no handle and reports as free, so a handle cleared by freeing can still be
  // queried.
  EXPECT_EQ(NET_ReliableGetHandleState(0), NET_RELIABLE_FREE);
  uint8_t none = 0;
  NetMsg other{};
  MSG_InitReadOnly(&other, &none, 1);
  // The return value tells whether the packet was an acknowledgement; any other tag is left for
  // another handler.
  EXPECT_FALSE(NET_ReliableHandleAck(to, "RM", &other));
}

TEST_F(NetReliable, SequencesWrapFrom255To0) {
  UdpPeer remote;
  NetAdr to = Register(remote, 2);
  // Uses up sequences 0 to 254 without sending a packet. Acknowledging each one at once keeps the
  // peer's slots from filling up.
  for (int i = 0; i < 255; i++) {
    ASSERT_EQ(Send(to, "x"), 1);
    Ack(to, i);
  }
  Send(to, "a");
  Send(to, "b");
  Send(to, "c");
  NET_ReliableFrame();
  std::vector<std::vector<Entry>> sent = TakeRm(remote);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<Entry>{{255, "a"}, {0, "b"}, {1, "c"}}));
  // Acknowledging 0 must also cover 255, which came before it although its number is larger. A
  // plain numeric comparison would leave "a" pending.
  Ack(to, 0);
  Advance(300);
  NET_ReliableFrame();
  sent = TakeRm(remote);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<Entry>{{1, "c"}}));
}

TEST_F(NetReliable, ResentEvery300MsAndGivenUpAfter30000) {
  UdpPeer remote;
  NetAdr to = Register(remote, 3);
  uint32_t handle = 0;
  Send(to, "hello", &handle);
  int sends = 0;
  // Each step covers 300 ms: a frame at its start that must send, and one 150 ms later that must
  // not. Steps 0 to 100 therefore give 101 sends.
  for (int step = 0; step <= 100; step++) {
    NET_ReliableFrame();
    sends += static_cast<int>(TakeRm(remote).size());
    Advance(150);
    NET_ReliableFrame();
    EXPECT_TRUE(TakeRm(remote).empty()) << step;
    Advance(150);
  }
  // At 0, 300, ... 30000 ms after queueing; at 30300 the peer is dropped.
  EXPECT_EQ(sends, 101);
  // The clock already stands at 30300 ms, but the handle is still pending, because giving up
  // happens in a frame and not by the passing of time.
  EXPECT_EQ(NET_ReliableGetHandleState(handle), NET_RELIABLE_PENDING);
  NET_ReliableFrame();
  EXPECT_TRUE(TakeRm(remote).empty());
  EXPECT_EQ(NET_ReliableGetHandleState(handle), NET_RELIABLE_FAILED);
}

// The limit follows from the 1246-byte packet: 3 bytes of tag, 5 of entry header and 1238 of text
// fill it exactly. One byte more is still accepted into the queue, but it never fits.
TEST_F(NetReliable, AMessageTooLongForAPacketIsNeverSent) {
  UdpPeer remote;
  NetAdr to = Register(remote, 30);
  uint32_t fits = 0, tooLong = 0;
  Send(to, std::string(1238, 'f'), &fits);
  NET_ReliableFrame();
  std::vector<std::vector<Entry>> sent = TakeRm(remote);
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].size(), 1u);
  EXPECT_EQ(sent[0][0].bytes.size(), 1238u);
  Ack(to, 0);

  Send(to, std::string(1239, 't'), &tooLong);
  Advance(300);
  NET_ReliableFrame();
  sent = TakeRm(remote);
  ASSERT_EQ(sent.size(), 1u);
  // The frame still sends a packet, but without the entry that does not fit.
  EXPECT_TRUE(sent[0].empty());
  // The message is now 30301 ms old, past the 30000 ms limit, so the next frame gives it up and
  // its handle reports failure.
  Advance(30001);
  NET_ReliableFrame();
  EXPECT_EQ(NET_ReliableGetHandleState(fits), NET_RELIABLE_DELIVERED);
  EXPECT_EQ(NET_ReliableGetHandleState(tooLong), NET_RELIABLE_FAILED);
}

// A reliable peer needs a registered remote address. This machine's own index, loopback and an
// index nobody registered are all refused with 0.
TEST_F(NetReliable, AddressesThatCannotHaveAPeer) {
  NetAdr self{};
  self.type = NA_IP;
  self.registryIndex = NET_LOCAL_REGISTRY_INDEX;
  NetAdr loop{};
  NET_SetAddressType(&loop, NA_LOOPBACK);
  NetAdr unregistered{};
  unregistered.type = NA_IP;
  unregistered.registryIndex = 40;
  for (const NetAdr& a : {self, loop, unregistered}) {
    EXPECT_EQ(Send(a, "x"), 0);
    EXPECT_EQ(NET_ReliableSendString(a, "x", NETSRC_SERVER), 0);
  }
  UdpPeer remote;
  NetAdr to = Register(remote, 4);
  EXPECT_EQ(Send(to, ""), 0);  // an empty message
  // The refused empty message must not have claimed a peer for the address either.
  EXPECT_EQ(NET_ReliableFindPeer(to), nullptr);
}

// A peer is busy while it holds unacknowledged data. With one remote more than there are peers,
// the last one is refused until an acknowledgement leaves the first peer idle.
TEST_F(NetReliable, IdlePeersAreTakenOverAndAllPeersBusyRefuses) {
  std::vector<UdpPeer> remotes(NET_RELIABLE_PEER_COUNT + 1);
  std::vector<NetAdr> to;
  for (size_t i = 0; i < remotes.size(); i++) to.push_back(Register(remotes[i], 10 + i));
  ASSERT_EQ(Send(to[0], "first"), 1);
  const ReliableMsgPeer* peerOfFirst = NET_ReliableFindPeer(to[0]);
  for (int i = 1; i < NET_RELIABLE_PEER_COUNT; i++) ASSERT_EQ(Send(to[static_cast<size_t>(i)], "busy"), 1) << i;
  EXPECT_EQ(Send(to.back(), "no room"), 0);

  Ack(to[0], 0);
  EXPECT_EQ(peerOfFirst->dataUsed, 0);
  ASSERT_EQ(Send(to.back(), "taken over"), 1);
  EXPECT_EQ(NET_ReliableFindPeer(to.back()), peerOfFirst);
  NET_ReliableFrame();
  std::vector<std::vector<Entry>> sent = TakeRm(remotes.back());
  ASSERT_EQ(sent.size(), 1u);
  // "first" used sequence 0 on this peer, so the new owner's message starts at 1.
  EXPECT_EQ(sent[0], (std::vector<Entry>{{1, "taken over"}}));  // its counters continue
}

TEST_F(NetReliable, OverflowDropsThePeerAndItsPartyMember) {
  UdpPeer remote;
  NetAdr to = Register(remote, 5);
  g_hostingLobby = true;
  g_memberIndex = 3;
  uint32_t first = 0;
  ASSERT_EQ(Send(to, "m", &first), 1);
  // Together with the first message this fills every slot. The next send returns 0, drops the peer
  // and fails the handles of what was queued.
  for (int i = 1; i < NET_RELIABLE_SLOT_COUNT; i++) ASSERT_EQ(Send(to, "m"), 1);
  EXPECT_EQ(Send(to, "one too many"), 0);
  EXPECT_EQ(NET_ReliableGetHandleState(first), NET_RELIABLE_FAILED);
  EXPECT_EQ(NET_ReliableFindPeer(to), nullptr);
  EXPECT_EQ(g_removed, std::vector<std::string>{"3 EXE_LOSTRELIABLECOMMANDS"});

  // 8192 bytes: seven of 1100 fit, the eighth does not while none is acknowledged.
  g_removed.clear();
  g_memberIndex = -1;
  std::string big(1100, 'b');
  // 7 x 1100 = 7700 bytes fit into 8192, while an eighth message would need 8800. The earlier
  // overflow removed the peer, so this count starts from an empty one.
  for (int i = 0; i < 7; i++) ASSERT_EQ(Send(to, big), 1);
  EXPECT_EQ(Send(to, big), 0);
  EXPECT_TRUE(g_removed.empty());  // not a party member
}

// Acknowledging 0 to 4 leaves two messages, 2200 bytes, and the late one brings that to 3300.
// Without reclaiming the acknowledged bytes the late message would need 8800 and overflow the
// 8192.
TEST_F(NetReliable, AcknowledgedBytesAreCompactedAway) {
  UdpPeer remote;
  NetAdr to = Register(remote, 6);
  std::vector<std::string> messages;
  for (int i = 0; i < 7; i++) messages.push_back(std::string(1100, static_cast<char>('a' + i)));
  for (const std::string& m : messages) ASSERT_EQ(Send(to, m), 1);
  Ack(to, 4);
  std::string late(1100, 'z');
  ASSERT_EQ(Send(to, late), 1);
  EXPECT_EQ(NET_ReliableFindPeer(to)->dataUsed, 3 * 1100);

  // One entry of 1100 bytes fits the 1246-byte packet, two do not.
  std::vector<Entry> expected[] = {{{5, messages[5]}}, {{6, messages[6]}}, {{7, late}}};
  // Each frame sends one packet, starting at the oldest pending entry, so the next message goes
  // out only after the one before it is acknowledged.
  for (int i = 0; i < 3; i++) {
    Advance(300);
    NET_ReliableFrame();
    std::vector<std::vector<Entry>> sent = TakeRm(remote);
    ASSERT_EQ(sent.size(), 1u) << i;
    EXPECT_EQ(sent[0], expected[i]) << i;
    Ack(to, 5 + i);
  }
}

// Handles are given out from 1 upwards, which relies on SetUp having freed every entry. With the
// table full, a message is still queued, but its handle is 0 and its fate cannot be queried.
TEST_F(NetReliable, StatusTableFullStillQueues) {
  UdpPeer a, b;
  NetAdr toA = Register(a, 7), toB = Register(b, 8);
  uint32_t handle = 0;
  for (int i = 0; i < NET_RELIABLE_STATUS_COUNT; i++) {
    // Sharing the messages between two peers leaves fewer slots taken in each; an overflowing peer
    // would be dropped and its handles would fail.
    ASSERT_EQ(Send(i < 25 ? toA : toB, "h", &handle), 1);
    EXPECT_EQ(handle, static_cast<uint32_t>(i + 1));
  }
  EXPECT_EQ(Send(toB, "no status", &handle), 1);
  EXPECT_EQ(handle, 0u);
}

TEST_F(NetReliable, CancelDropAndFree) {
  UdpPeer a, b;
  NetAdr toA = Register(a, 9), toB = Register(b, 10);
  uint32_t ha = 0, hb = 0;
  Send(toA, "join", &ha);
  Send(toB, "join", &hb);
  // Cancelling withdraws a message before it is sent, yet its handle reports delivered. Dropping a
  // peer reports failure instead, and does so without waiting for a frame.
  NET_ReliableCancelHandle(ha);
  EXPECT_EQ(NET_ReliableGetHandleState(ha), NET_RELIABLE_DELIVERED);
  NET_ReliableFrame();
  EXPECT_TRUE(TakeRm(a).empty());
  EXPECT_EQ(TakeRm(b).size(), 1u);
  NET_ReliableDropPeer(toB);
  Advance(300);
  EXPECT_EQ(NET_ReliableGetHandleState(hb), NET_RELIABLE_FAILED);
  NET_ReliableFrame();
  EXPECT_TRUE(TakeRm(b).empty());

  // A freed handle's entry may serve a new message; the old one no longer reports to it.
  uint32_t hc = 0;
  Send(toA, "old", &hc);
  NET_ReliableFreeHandle(&hc);
  uint32_t hd = 0;
  Send(toB, "new", &hd);
  // "join" was sequence 0 on this peer and "old" is 1. Acknowledging it must not mark the newer
  // message delivered, even if that one now uses the freed status entry.
  Ack(toA, 1);
  EXPECT_EQ(NET_ReliableGetHandleState(hd), NET_RELIABLE_PENDING);
}

// The receiving side: entries handed to the dispatcher, answered with "RA".
struct Delivered {
  std::string commandLine;
  std::string rest;
};
std::vector<Delivered> g_delivered;

// The command line arrives separately, with the message's read position just after it, so what is
// left to read is the rest. Only the line "handled" returns true, which lets a test see how the
// result is passed on.
bool RecordHandler(int source, const NetAdr&, const char* commandLine, NetMsg* msg, uint32_t time) {
  EXPECT_EQ(source, NETSRC_CLIENT);
  EXPECT_EQ(time, 1234u);
  std::string rest;
  while (msg->readcount < msg->cursize) rest.push_back(static_cast<char>(MSG_ReadByte(msg)));
  g_delivered.push_back({commandLine, rest});
  return std::string(commandLine) == "handled";
}

// Builds what follows the "RM" tag. The tail is appended as raw bytes, so a test can put a
// malformed entry after well-formed ones.
std::vector<uint8_t> Rm(std::vector<std::pair<int, std::string>> entries, std::vector<uint8_t> tail = {}) {
  std::vector<uint8_t> p;
  for (auto& [sequence, text] : entries) {
    p.push_back(static_cast<uint8_t>(sequence));
    uint32_t n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; i++) p.push_back(static_cast<uint8_t>(n >> (8 * i)));
    p.insert(p.end(), text.begin(), text.end());
  }
  p.insert(p.end(), tail.begin(), tail.end());
  return p;
}

TEST_F(NetReliable, ReceivedPacketsAreDeliveredAndAnswered) {
  // The bytes DF 04 make 0x04DF = 1247, one more than the 1246 allowed. All 1247 bytes are really
  // present, so the limit stops this entry and not the end of the packet.
  std::vector<uint8_t> overlong = {9, 0xDF, 0x04, 0, 0};  // sequence 9, length 1247
  overlong.resize(overlong.size() + 1247, 'o');
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
    std::vector<std::string> lines;
    int ack;
    bool handled;
  };
  // Reading stops at the first bad entry, but the entries before it are delivered. The answer
  // names the last sequence delivered, or 0 if there was none, and is sent even for an empty
  // packet.
  const Case cases[] = {
      {"two messages", Rm({{4, "first a"}, {5, "handled\nbin"}}), {"first a", "handled"}, 5, true},
      {"second length 1247 stops", Rm({{4, "only"}}, overlong), {"only"}, 4, false},
      {"no complete message", {7}, {}, 0, false},
      {"negative length", Rm({{3, "ok"}}, {4, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}), {"ok"}, 3, false},
      {"length past the packet", Rm({{3, "ok"}}, {4, 50, 0, 0, 0, 'x'}), {"ok"}, 3, false},
      {"cut length", Rm({{3, "ok"}}, {4, 1, 0}), {"ok"}, 3, false},
      {"empty packet", {}, {}, 0, false},
  };
  UdpPeer remote;
  NetAdr from = Register(remote, 20);
  for (const Case& c : cases) {
    g_delivered.clear();
    NetMsg msg{};
    MSG_InitReadOnly(&msg, c.packet.data(), static_cast<int>(c.packet.size()));
    // Starts as the opposite of the expected value, so the check fails if the call leaves the flag
    // untouched.
    bool handled = !c.handled;
    EXPECT_TRUE(NET_ReliableHandleMessages(NETSRC_CLIENT, "RM", from, &msg, 1234, RecordHandler, &handled))
        << c.name;
    std::vector<std::string> lines;
    for (const Delivered& d : g_delivered) lines.push_back(d.commandLine);
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(handled, c.handled) << c.name;
    EXPECT_EQ(TakeRa(remote), std::vector<int>{c.ack}) << c.name;
  }
  g_delivered.clear();
  std::vector<uint8_t> p = Rm({{1, "line\nrest"}});
  NetMsg msg{};
  MSG_InitReadOnly(&msg, p.data(), static_cast<int>(p.size()));
  // The handled flag is optional, and a null pointer is accepted. The newline that ends the
  // command line belongs to neither part, so the rest begins right after it.
  NET_ReliableHandleMessages(NETSRC_CLIENT, "RM", from, &msg, 1234, RecordHandler, nullptr);
  ASSERT_EQ(g_delivered.size(), 1u);
  EXPECT_EQ(g_delivered[0].rest, "rest");
  EXPECT_FALSE(NET_ReliableHandleMessages(NETSRC_CLIENT, "RA", from, &msg, 1234, RecordHandler, nullptr));
}

}  // namespace
