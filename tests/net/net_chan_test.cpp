/*
 * Sends messages through a real channel, collects the raw packets from the loopback ring or a UDP
 * peer, and feeds those bytes to a second channel to see what it puts together. Because the
 * packets are held as plain vectors in between, tests can drop, repeat, reorder or patch them.
 * Sender and receiver must sit on opposite sides, since only packets from a client carry a qport
 * and the header length follows from that. The loopback rings outlive a single test and are
 * drained around each one. The last tests cover packets sent outside any channel, marked by four
 * 0xFF bytes.
 */
#include "net/net_chan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/msg.h"
#include "net/net_loopback.h"
#include "net/net_socket.h"
#include "net_test_peer.h"
#include "support/expect_error.h"

namespace {

using nettest::StandInNetwork;
using nettest::UdpPeer;

// The product repeats every 256 bytes, and the added i / 256 makes each block differ from the one
// before: byte 0 is 0 and byte 256 is 1. Data put back at a wrong offset therefore shows up in a
// comparison.
std::vector<uint8_t> Pattern(int n) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) v[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13 + i / 256);
  return v;
}

NetAdr Loopback() {
  NetAdr a{};
  NET_SetAddressType(&a, NA_LOOPBACK);
  return a;
}

// The top byte is widened to unsigned before the shift, because a value of 0x80 or more would
// otherwise run into the sign bit of int. The four bytes from at onwards must lie inside the
// vector.
uint32_t Le32(const std::vector<uint8_t>& p, size_t at) {
  return static_cast<uint32_t>(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | static_cast<uint32_t>(p[at + 3]) << 24);
}

uint16_t Le16(const std::vector<uint8_t>& p, size_t at) {
  return static_cast<uint16_t>(p[at] | p[at + 1] << 8);
}

// Empties the ring towards the server and the one towards client 0, the only client used here.
void Drain() {
  NET_FlushServerLoopback();
  NET_ResetClientLoopback(0);
}

// Every packet waiting in the ring that the channel's side sends into.
std::vector<std::vector<uint8_t>> TakeLoopPackets(int senderSource) {
  std::vector<std::vector<uint8_t>> packets;
  uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
  // The bound ends the loop even if the ring never reports that it is empty.
  for (int i = 0; i < 100; i++) {
    NetMsg msg{};
    NetAdr from{};
    MSG_Init(&msg, buffer, sizeof(buffer));
    // A packet is fetched by the side it was sent to, so the source is the opposite of the
    // sender's.
    if (!NET_GetLoopPacket(senderSource == NETSRC_CLIENT ? NETSRC_SERVER : NETSRC_CLIENT, &from, &msg)) break;
    packets.emplace_back(buffer, buffer + msg.cursize);
  }
  return packets;
}

// Every datagram waiting at a remote peer, without the length word and the checksum.
std::vector<std::vector<uint8_t>> TakeRemotePackets(const UdpPeer& peer) {
  std::vector<std::vector<uint8_t>> packets;
  for (int i = 0; i < 100; i++) {
    bool got = false;
    std::vector<uint8_t> d = peer.Receive(&got);
    if (!got) break;
    EXPECT_GE(d.size(), 4u);
    // With two bytes taken off each end, the sequence word lies at offset 0, as in a loopback
    // packet, so the same code can read both kinds.
    packets.emplace_back(d.begin() + 2, d.end() - 2);
  }
  return packets;
}

// Transmits a message and every fragment that follows it.
void TransmitWhole(NetChan* chan, const std::vector<uint8_t>& message) {
  ASSERT_TRUE(Netchan_Transmit(chan, static_cast<int>(message.size()), message.data()));
  // unsentFragments stays set until the closing fragment has gone out, even if that one is empty.
  // The bound of 200 keeps a channel that never finishes from hanging the test. A failed ASSERT
  // leaves only this helper, not the test that called it.
  for (int i = 0; i < 200 && chan->unsentFragments; i++) ASSERT_TRUE(Netchan_TransmitNextFragment(chan));
  ASSERT_EQ(chan->unsentFragments, 0);
}

// What a packet's header says about its place in a message. For an unfragmented packet, start is 0
// and length is everything after the header.
struct FragmentShape {
  bool fragment;
  uint32_t sequence;
  uint32_t start;
  int length;
};

// The header is the sequence word, plus two bytes of qport from a client. A fragment adds a
// four-byte start and a two-byte length, so a client's fragment of 1246 bytes makes a packet of 6
// + 6 + 1246 = 1258. withQport must match the sending side or all later fields are read two bytes
// off.
std::vector<FragmentShape> Shapes(const std::vector<std::vector<uint8_t>>& packets, bool withQport) {
  std::vector<FragmentShape> shapes;
  size_t header = withQport ? 6 : 4;
  for (const std::vector<uint8_t>& p : packets) {
    uint32_t word = Le32(p, 0);
    // The fragment flag shares a word with the sequence number and has to be masked out before the
    // number is compared.
    FragmentShape s{(word & NETCHAN_FRAGMENT_BIT) != 0, word & ~NETCHAN_FRAGMENT_BIT, 0, 0};
    if (s.fragment) {
      s.start = Le32(p, header);
      s.length = Le16(p, header + 4);
      EXPECT_EQ(p.size(), header + 6 + static_cast<size_t>(s.length));
    } else {
      s.length = static_cast<int>(p.size() - header);
    }
    shapes.push_back(s);
  }
  return shapes;
}

// Needed by EXPECT_EQ to compare vectors of shapes; the stream operator below lets a mismatch
// print readable text instead of raw bytes.
bool operator==(const FragmentShape& a, const FragmentShape& b) {
  return a.fragment == b.fragment && a.sequence == b.sequence && a.start == b.start && a.length == b.length;
}

std::ostream& operator<<(std::ostream& os, const FragmentShape& s) {
  return os << (s.fragment ? "fragment" : "packet") << " seq " << s.sequence << " @" << s.start << " +" << s.length;
}

// Feeds packets to a receiving channel; returns the messages it completed.
std::vector<std::vector<uint8_t>> Receive(NetChan* chan, const std::vector<std::vector<uint8_t>>& packets) {
  std::vector<std::vector<uint8_t>> messages;
  // Has room for the largest message and not just one packet, because a completed message is
  // handed back in this same buffer. Being static keeps it off the stack.
  static uint8_t buffer[NETCHAN_MAX_MESSAGE];
  for (const std::vector<uint8_t>& p : packets) {
    std::memcpy(buffer, p.data(), p.size());
    NetMsg msg{};
    MSG_Init(&msg, buffer, sizeof(buffer));
    msg.cursize = static_cast<int>(p.size());
    // False covers both a refused packet and a fragment that doesn't complete its message yet. On
    // success the message runs from readcount to cursize, which leaves out the header.
    if (Netchan_Process(chan, &msg)) messages.emplace_back(buffer + msg.readcount, buffer + msg.cursize);
  }
  return messages;
}

class NetChanTest : public StandInNetwork {
 protected:
  // The base fixture is set up first and taken down last, so the rings are drained while it is in
  // place.
  void SetUp() override {
    StandInNetwork::SetUp();
    Drain();
  }
  void TearDown() override {
    Drain();
    StandInNetwork::TearDown();
  }
  // Handed to the channels as their send and reassembly storage, so these arrays must live as long
  // as the channels that use them.
  uint8_t unsent_[NETCHAN_MAX_MESSAGE];
  uint8_t fragments_[NETCHAN_MAX_MESSAGE];
};

TEST_F(NetChanTest, FragmentationOverLoopbackAndRemoteAddresses) {
  using S = FragmentShape;
  struct Case {
    const char* name;
    bool loopback;
    int source;
    int length;
    std::vector<FragmentShape> shapes;
  };
  // A message goes out whole only while it is shorter than the fragment size, 1246 for remote
  // addresses and 1248 on loopback. The receiver takes a fragment below full size as the end, so a
  // message that fills its last fragment exactly is followed by an empty one: 1246 bytes become
  // 1246 + 0. Remote 3000 bytes split as 1246 + 1246 + 508, with starts 0, 1246 and 2492.
  const Case cases[] = {
      {"1245 bytes from a client: one packet", false, NETSRC_CLIENT, 1245, {S{false, 1, 0, 1245}}},
      {"1245 bytes from the server: one packet", false, NETSRC_SERVER, 1245, {S{false, 1, 0, 1245}}},
      {"1246 bytes: a full fragment and an empty one", false, NETSRC_CLIENT, 1246,
       {S{true, 1, 0, 1246}, S{true, 1, 1246, 0}}},
      {"3000 bytes: 1246, 1246 and 508 under one sequence", false, NETSRC_CLIENT, 3000,
       {S{true, 1, 0, 1246}, S{true, 1, 1246, 1246}, S{true, 1, 2492, 508}}},
      {"1247 bytes on loopback: one packet", true, NETSRC_CLIENT, 1247, {S{false, 1, 0, 1247}}},
      {"1248 bytes on loopback: fragments of 1248", true, NETSRC_CLIENT, 1248,
       {S{true, 1, 0, 1248}, S{true, 1, 1248, 0}}},
      {"3000 bytes from the server on loopback", true, NETSRC_SERVER, 3000,
       {S{true, 1, 0, 1248}, S{true, 1, 1248, 1248}, S{true, 1, 2496, 504}}},
  };
  for (const Case& c : cases) {
    UdpPeer remote;
    NetAdr to = c.loopback ? Loopback() : Register(remote, 100 + static_cast<uint64_t>(c.length));
    NetChan sender;
    Netchan_Setup(c.source, &sender, to, 0x4321, unsent_, sizeof(unsent_), nullptr, 0);
    std::vector<uint8_t> message = Pattern(c.length);
    TransmitWhole(&sender, message);
    // All fragments of a message share one sequence number. It starts at 1 and moves on once,
    // after the last fragment.
    EXPECT_EQ(sender.outgoingSequence, 2u) << c.name;

    std::vector<std::vector<uint8_t>> packets = c.loopback ? TakeLoopPackets(c.source) : TakeRemotePackets(remote);
    bool fromClient = c.source == NETSRC_CLIENT;
    EXPECT_EQ(Shapes(packets, fromClient), c.shapes) << c.name;
    if (fromClient) {
      for (const std::vector<uint8_t>& p : packets) EXPECT_EQ(Le16(p, 4), 0x4321) << c.name;
    }

    // The other side's channel reads the qport only from clients' packets.
    NetChan receiver;
    int receiverSource = fromClient ? NETSRC_SERVER : NETSRC_CLIENT;
    // The receiver is set up with qport 0 and still accepts packets that carry 0x4321: the channel
    // reads past the qport without matching it. It gets no send buffer because it only receives.
    Netchan_Setup(receiverSource, &receiver, to, 0, nullptr, 0, fragments_, sizeof(fragments_));
    std::vector<std::vector<uint8_t>> messages = Receive(&receiver, packets);
    ASSERT_EQ(messages.size(), 1u) << c.name;
    EXPECT_EQ(messages[0], message) << c.name;
    EXPECT_EQ(receiver.incomingSequence, 1u) << c.name;
    // The two remote rows of 1245 bytes register the same id, 1345, so the entry is released
    // before the next row uses a new peer.
    if (!c.loopback) NET_ReleaseAdr(to);
  }
}

// A 3000-byte message from a client in its three fragments, and the next message's.
class NetChanReassembly : public NetChanTest {
 protected:
  void SetUp() override {
    NetChanTest::SetUp();
    to_ = Register(remote_, 77);
    Netchan_Setup(NETSRC_CLIENT, &sender_, to_, 5, unsent_, sizeof(unsent_), nullptr, 0);
    first_ = Pattern(3000);
    TransmitWhole(&sender_, first_);
    f_ = TakeRemotePackets(remote_);
    ASSERT_EQ(f_.size(), 3u);
    second_ = Pattern(2000);
    // Pattern(2000) equals the first 2000 bytes of Pattern(3000). Changing the first byte from 0
    // to 0xEE makes leftovers of the first message visible in the second.
    second_[0] = 0xEE;
    // The same channel sends on, so these two fragments, 1246 and 754 bytes, carry sequence 2
    // while the first three carry sequence 1.
    TransmitWhole(&sender_, second_);
    g_ = TakeRemotePackets(remote_);
    ASSERT_EQ(g_.size(), 2u);
    Netchan_Setup(NETSRC_SERVER, &receiver_, to_, 0, nullptr, 0, fragments_, sizeof(fragments_));
  }
  UdpPeer remote_;
  NetAdr to_{};
  NetChan sender_{}, receiver_{};
  std::vector<uint8_t> first_, second_;
  std::vector<std::vector<uint8_t>> f_, g_;
};

TEST_F(NetChanReassembly, LossDuplicationAndReordering) {
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<std::vector<uint8_t>> messages;
  };
  // A fragment is taken only if its start equals the length gathered so far. After f_[0] that is
  // 1246, so f_[2] at 2492 is refused; f_[1] then brings it to 2492, but the end is gone and
  // nothing completes. A fragment of a newer sequence starts the gathering afresh, and one of a
  // sequence already completed is refused as old.
  const Case cases[] = {
      {"in order", {f_[0], f_[1], f_[2]}, {first_}},
      {"middle fragment lost, then the next message", {f_[0], f_[2], g_[0], g_[1]}, {second_}},
      {"0, 2492, 1246: the last fragment was thrown away", {f_[0], f_[2], f_[1]}, {}},
      {"0, 2492, 1246, then the next message", {f_[0], f_[2], f_[1], g_[0], g_[1]}, {second_}},
      {"a duplicated fragment is refused, the rest completes", {f_[0], f_[0], f_[1], f_[1], f_[2]}, {first_}},
      {"the whole message twice: the repeat is old", {f_[0], f_[1], f_[2], f_[0], f_[1], f_[2]}, {first_}},
      {"the next message first: the older one is out of order", {g_[0], g_[1], f_[0], f_[1], f_[2]}, {second_}},
  };
  for (const Case& c : cases) {
    // A new setup forgets the last sequence and any gathered fragments, so each row starts with
    // the same receiver.
    Netchan_Setup(NETSRC_SERVER, &receiver_, to_, 0, nullptr, 0, fragments_, sizeof(fragments_));
    EXPECT_EQ(Receive(&receiver_, c.packets), c.messages) << c.name;
  }
}

TEST_F(NetChanReassembly, HostileFragmentsStayInsideTheBuffers) {
  // Takes the packet by value, so the captured fragment stays intact for the other rows. The bytes
  // must fit inside the packet at the given offset.
  auto patched = [&](std::vector<uint8_t> p, size_t at, std::vector<uint8_t> bytes) {
    std::memcpy(p.data() + at, bytes.data(), bytes.size());
    return p;
  };
  // Client packets: sequence 0..3, qport 4..5, start 6..9, length 10..11, data from 12.
  std::vector<uint8_t> cut(f_[0].begin(), f_[0].begin() + 200);
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;
  };
  // The leading 01 00 00 80 is sequence 1 with the fragment bit set. The cut packet has 200 bytes
  // but still announces 1246. FF FF read as a signed 16-bit length is -1, and the patched starts
  // of 16 and 0x7FFFFFFF don't match an empty reassembly, which stands at 0.
  const Case cases[] = {
      {"truncated sequence", {0x01, 0x00, 0x00}},
      {"truncated qport", {0x01, 0x00, 0x00, 0x80, 0x05}},
      {"fragment without start and length", {0x01, 0x00, 0x00, 0x80, 0x05, 0x00, 0x00, 0x00}},
      {"fragment length past the packet", cut},
      {"negative fragment length", patched(f_[0], 10, {0xFF, 0xFF})},
      {"start not where reassembly stands", patched(f_[0], 6, {0x10, 0x00, 0x00, 0x00})},
      {"start far outside the buffer", patched(f_[0], 6, {0xFF, 0xFF, 0xFF, 0x7F})},
  };
  for (const Case& c : cases) {
    Netchan_Setup(NETSRC_SERVER, &receiver_, to_, 0, nullptr, 0, fragments_, sizeof(fragments_));
    EXPECT_TRUE(Receive(&receiver_, {c.packet}).empty()) << c.name;
    // A refused fragment must leave both the sequence and the gathered length at zero, or it would
    // disturb the message that follows.
    EXPECT_EQ(receiver_.incomingSequence, 0u) << c.name;
    EXPECT_EQ(receiver_.fragmentLength, 0) << c.name;
  }

  // A reassembly buffer of 2048 bytes (the server's for a client) never takes 3000.
  uint8_t small[2048];
  // The first fragment fits with 1246 bytes. The second would bring the total to 2492, which is
  // over 2048, so it is not added.
  Netchan_Setup(NETSRC_SERVER, &receiver_, to_, 0, nullptr, 0, small, sizeof(small));
  EXPECT_TRUE(Receive(&receiver_, f_).empty());
  EXPECT_LE(receiver_.fragmentLength, 2048);

  // A message whose reassembly would not fit the caller's message with its sequence word.
  Netchan_Setup(NETSRC_SERVER, &receiver_, to_, 0, nullptr, 0, fragments_, sizeof(fragments_));
  // Each packet fits, at 1258 bytes or less, but the finished message needs 3000 bytes plus 4 for
  // the sequence word, and 3004 exceeds this buffer.
  uint8_t buffer[3000];
  int accepted = 0;
  for (const std::vector<uint8_t>& p : f_) {
    std::memcpy(buffer, p.data(), p.size());
    NetMsg msg{};
    MSG_Init(&msg, buffer, sizeof(buffer));
    msg.cursize = static_cast<int>(p.size());
    accepted += Netchan_Process(&receiver_, &msg) ? 1 : 0;
  }
  EXPECT_EQ(accepted, 0);
}

TEST_F(NetChanTest, SequenceStepsCountDroppedPackets) {
  NetChan receiver;
  Netchan_Setup(NETSRC_CLIENT, &receiver, Loopback(), 0, nullptr, 0, fragments_, sizeof(fragments_));
  auto packet = [](uint32_t sequence) {
    // The upper three bytes are zero, which limits the helper to sequences below 256 and leaves
    // the fragment bit clear. There is no qport, as the receiver is a client and the packet thus
    // comes from a server.
    return std::vector<uint8_t>{static_cast<uint8_t>(sequence), 0, 0, 0, 0xAB};
  };
  EXPECT_EQ(Receive(&receiver, {packet(5)}).size(), 1u);
  EXPECT_EQ(Receive(&receiver, {packet(8)}).size(), 1u);
  // Sequences 6 and 7 were skipped: 8 - 5 - 1 = 2. The gap before the first packet, 5, is not
  // added to this.
  EXPECT_EQ(receiver.dropped, 2);
  EXPECT_TRUE(Receive(&receiver, {packet(8)}).empty());
  EXPECT_TRUE(Receive(&receiver, {packet(6)}).empty());
  // The repeated 8 and the late 6 are refused without moving the sequence back, so 9 is accepted
  // next.
  EXPECT_EQ(receiver.incomingSequence, 8u);
  std::vector<std::vector<uint8_t>> got = Receive(&receiver, {packet(9)});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::vector<uint8_t>{0xAB});
}

TEST_F(NetChanTest, RefusedMessagesLeaveNoFragmentState) {
  NetChan chan;
  uint8_t tiny[2000];
  Netchan_Setup(NETSRC_CLIENT, &chan, Loopback(), 1, tiny, sizeof(tiny), nullptr, 0);
  std::vector<uint8_t> message = Pattern(3000);
  // The message is larger than the send buffer of 2000 bytes, so it is refused before its first
  // fragment goes out: nothing is in the ring and the sequence stays at 1.
  EXPECT_FALSE(Netchan_Transmit(&chan, 3000, message.data()));
  EXPECT_EQ(chan.unsentFragments, 0);
  EXPECT_FALSE(Netchan_TransmitNextFragment(&chan));
  EXPECT_TRUE(TakeLoopPackets(NETSRC_CLIENT).empty());
  EXPECT_EQ(chan.outgoingSequence, 1u);

  std::vector<uint8_t> huge(NETCHAN_MAX_MESSAGE + 1);
  // One byte over the largest message is treated as an error that drops out of the call, unlike
  // the too small send buffer above, which only returns false.
  Q7_EXPECT_COM_ERROR(Netchan_Transmit(&chan, NETCHAN_MAX_MESSAGE + 1, huge.data()), ERR_DROP,
                      "\x1FNetchan_Transmit: length = 131073");

  NetAdr bot{};
  NET_SetAddressType(&bot, NA_BOT);
  Netchan_Setup(NETSRC_SERVER, &chan, bot, 0, unsent_, sizeof(unsent_), nullptr, 0);
  // Nothing can be sent to a bot, even a message small enough for one packet.
  EXPECT_FALSE(Netchan_Transmit(&chan, 10, message.data()));
  EXPECT_EQ(NET_GetChannelFragmentSize(&chan), NETCHAN_FRAGMENT_SIZE);
}

TEST_F(NetChanTest, QportIsKept) {
  Netchan_Init(0x12345);
  // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
  EXPECT_EQ(Netchan_GetQport(), 0x2345);
}

TEST_F(NetChanTest, OutOfBandPackets) {
  EXPECT_TRUE(NET_OutOfBandPrint(NETSRC_CLIENT, Loopback(), "getchallenge"));
  std::vector<std::vector<uint8_t>> packets = TakeLoopPackets(NETSRC_CLIENT);
  ASSERT_EQ(packets.size(), 1u);
  std::vector<uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF};
  for (const char* p = "getchallenge"; *p; p++) expected.push_back(static_cast<uint8_t>(*p));
  // The text's terminator is sent as well, so the receiver can read it as a string.
  expected.push_back(0);
  EXPECT_EQ(packets[0], expected);

  // Four marker bytes, 2043 characters and the terminator make 2048; one more character is
  // refused.
  std::string longest(2043, 'x');
  std::string tooLong(2044, 'x');
  NetAdr bot{}, bad{};
  NET_SetAddressType(&bot, NA_BOT);
  bad.type = NA_BAD;
  EXPECT_TRUE(NET_OutOfBandPrint(NETSRC_SERVER, Loopback(), longest.c_str()));
  EXPECT_FALSE(NET_OutOfBandPrint(NETSRC_SERVER, Loopback(), tooLong.c_str()));
  EXPECT_FALSE(NET_OutOfBandPrint(NETSRC_SERVER, bot, "x"));
  EXPECT_FALSE(NET_OutOfBandPrint(NETSRC_SERVER, bad, "x"));
  // With the four marker bytes this is one byte more than the large buffer holds. The same data
  // cut to 100 bytes goes through below.
  std::vector<uint8_t> large(NET_OOB_LARGE_BUFFER_SIZE - 3);
  EXPECT_FALSE(NET_OutOfBandDataLarge(NETSRC_SERVER, Loopback(), large.data(), static_cast<int>(large.size())));
  EXPECT_TRUE(NET_OutOfBandDataLarge(NETSRC_SERVER, Loopback(), large.data(), 100));
  Drain();

  // Through the routed path the remote side sees the same bytes, checksummed.
  UdpPeer remote;
  NetAdr to = Register(remote, 55);
  EXPECT_TRUE(NET_OutOfBandData(NETSRC_SERVER, to, "\x01\x02", 2));
  std::vector<std::vector<uint8_t>> routed = TakeRemotePackets(remote);
  ASSERT_EQ(routed.size(), 1u);
  // Data, unlike printed text, is sent without a terminator, so only the marker and the two bytes
  // arrive.
  EXPECT_EQ(routed[0], (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02}));
  std::vector<uint8_t> overSendBuffer(1400, 7);
  // The routed path has a lower limit than loopback, which took 2048 bytes above. The refused
  // packet must not reach the peer even in part.
  EXPECT_FALSE(NET_OutOfBandData(NETSRC_SERVER, to, overSendBuffer.data(), 1400));
  EXPECT_TRUE(TakeRemotePackets(remote).empty());

  struct Case {
    std::vector<uint8_t> data;
    bool connectionless;
  };
  // All four leading bytes must be 0xFF, and a packet of just those four is enough. As a sequence
  // word the marker would also have the fragment bit set, so a receiver has to make this test
  // before it hands a packet to a channel.
  const Case cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, true},
      {{0xFF, 0xFF, 0xFF, 0xFF, 'x'}, true},
      {{0xFF, 0xFF, 0xFF}, false},
      {{0xFF, 0xFF, 0xFF, 0x7F}, false},
      {{0x01, 0x00, 0x00, 0x00}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NET_IsConnectionlessPacket(c.data.data(), static_cast<int>(c.data.size())), c.connectionless);
  }
}

}  // namespace
