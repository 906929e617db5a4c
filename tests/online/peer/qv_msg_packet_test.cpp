/*
 * Checks the wire form of packets in both directions: chunks written by the builder are compared
 * with bytes laid out by hand, and handmade datagrams are given to the parser. A datagram is a
 * two-byte length, a control part made of the tag and the chunks, and then the payloads of the
 * data chunks in chunk order. The helpers build up in that order, Tagged for the control part and
 * Datagram for the whole. What parse accepts is taken out again with popChunk, in the order it was
 * read.
 */
#include "online/peer/qv_msg_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

class MsgPacketTest : public q7test::QvMemoryTest {
 protected:
  // A datagram of the given control part (tag first) and payload region.
  static Bytes Datagram(const Bytes& control, const Bytes& payload = {}) {
    // The length is little-endian and counts the tag and the chunks, but neither itself nor the
    // payload region. A tag and one filler byte give 5, in a datagram of 7.
    Bytes d = {static_cast<uint8_t>(control.size()), static_cast<uint8_t>(control.size() >> 8)};
    d.insert(d.end(), control.begin(), control.end());
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
  }
  static Bytes Tagged(std::initializer_list<uint8_t> chunks) {
    // These bytes are the tag 0x12345678, lowest byte first.
    Bytes c = {0x78, 0x56, 0x34, 0x12};
    c.insert(c.end(), chunks);
    return c;
  }
  static Bytes CookieBytes(const qvMsgStateCookie& cookie) {
    Bytes b(QV_MSG_COOKIE_SIZE);
    // The cookie computes its own HMAC while writing, so the result verifies until a test changes
    // it.
    EXPECT_EQ(cookie.write(b.data(), static_cast<uint32_t>(b.size())), QV_MSG_COOKIE_SIZE);
    return b;
  }
  // The length field is given apart from the cookie bytes, so a test can choose both. Only its low
  // byte is written, enough for the values near 40 used here.
  static Bytes EchoControl(const Bytes& cookie, uint32_t lengthField) {
    Bytes c = Tagged({QV_MSG_CHUNK_COOKIE_ECHO, 0, static_cast<uint8_t>(lengthField), 0});
    c.insert(c.end(), cookie.begin(), cookie.end());
    return c;
  }
  static qvMessageRef Message(uint8_t type, const std::string& payload) {
    return new qvMessage(type, nullptr, 0, 0, payload.data(), static_cast<uint32_t>(payload.size()));
  }
};

TEST_F(MsgPacketTest, VarUInt15OneOrTwoBytes) {
  struct Case {
    uint32_t value;
    Bytes bytes;
  };
  // The top bit of the first byte announces a second one, and the other 15 bits follow high byte
  // first: 1244 is 0x04DC and becomes 0x84 0xDC. 127 is the last value that fits one byte, 32767
  // the last that fits two.
  for (const Case& c : {Case{0, {0}}, Case{127, {127}}, Case{128, {0x80, 0x80}}, Case{1244, {0x84, 0xDC}},
                        Case{32767, {0xFF, 0xFF}}}) {
    uint8_t buffer[2] = {};
    uint32_t at = 0;
    ASSERT_TRUE(varUInt15::write(buffer, 2, at, c.value));
    EXPECT_EQ(Bytes(buffer, buffer + at), c.bytes) << c.value;
    uint32_t back = 0, readAt = 0;
    ASSERT_TRUE(varUInt15::read(buffer, at, readAt, back));
    EXPECT_EQ(back, c.value);
    // Reading must stop exactly where writing stopped, or the field after the number would be
    // misread.
    EXPECT_EQ(readAt, at);
  }
  uint8_t buffer[2];
  uint32_t at = 0, v = 0;
  // 32768 needs a sixteenth bit, which the marker has taken.
  EXPECT_FALSE(varUInt15::write(buffer, 2, at, 32768));
  // The marker promises a second byte that the buffer does not have.
  const uint8_t cut[1] = {0x81};
  EXPECT_FALSE(varUInt15::read(cut, 1, at, v));
}

TEST_F(MsgPacketTest, ShortDatagramsAndTheChunkLimits) {
  qvMsgPacket p;
  // A length and a tag without any chunk are refused, even though the length of 4 is correct.
  EXPECT_FALSE(p.parse(Datagram(Tagged({})).data(), 6));
  const Bytes filler = Datagram(Tagged({QV_MSG_CHUNK_FILLER}));
  ASSERT_EQ(filler.size(), 7u);
  ASSERT_TRUE(p.parse(filler.data(), 7));
  // Filler is accepted but not kept, so a valid packet can still be empty.
  EXPECT_TRUE(p.isEmpty());
  EXPECT_EQ(p.getTag(), 0x12345678u);
  // L beyond the datagram.
  Bytes over = filler;
  // Claims 6 control bytes where only 5 follow.
  over[0] = 6;
  EXPECT_FALSE(p.parse(over.data(), static_cast<uint32_t>(over.size())));

  Bytes control = Tagged({});
  // Each filler counts towards the limit of 100 chunks, so the reader stops before the SHUTDOWN.
  // The packet is still accepted, and it is empty.
  control.insert(control.end(), 100, QV_MSG_CHUNK_FILLER);
  control.insert(control.end(), {QV_MSG_CHUNK_SHUTDOWN, 0, 0, 0});
  Bytes d = Datagram(control);
  ASSERT_TRUE(p.parse(d.data(), static_cast<uint32_t>(d.size())));
  EXPECT_TRUE(p.isEmpty());

  struct Invalid {
    uint8_t type;
    bool accepted;
  };
  for (const Invalid& c : {Invalid{0, false}, Invalid{15, false}, Invalid{255, false}, Invalid{8, true},
                           Invalid{12, true}}) {
    // A valid HEARTBEAT stands first, so a refusal shows that one bad type rejects the whole
    // datagram and not just the rest of it.
    d = Datagram(Tagged({QV_MSG_CHUNK_HEARTBEAT, 0, 0, 0, c.type, 0, 0, 0}));
    EXPECT_EQ(p.parse(d.data(), static_cast<uint32_t>(d.size())), c.accepted) << int(c.type);
  }
}

TEST_F(MsgPacketTest, TypeEightAfterASackEndsTheParse) {
  // The SACK takes 15 bytes: the cumulative number 7 at offset 5, the window 0x3A98 = 15000 at
  // offset 7 and the count of gap blocks at offset 11.
  const Bytes d = Datagram(Tagged({QV_MSG_CHUNK_SACK, 0, 0, 0, 0, 7, 0, 0x98, 0x3A, 0, 0, 0, 0, 0, 0,  //
                                   8, 0xEE, 0xEE, 0xEE, QV_MSG_CHUNK_INIT, 0, 0, 0, 1, 0, 0, 0}));
  qvMsgPacket p;
  ASSERT_TRUE(p.parse(d.data(), static_cast<uint32_t>(d.size())));
  // The INIT behind type 8 is not read, while the SACK before it is kept.
  ASSERT_EQ(p.getChunkCount(), 1u);
  qvMsgChunkRef c;
  ASSERT_TRUE(p.popChunk(c));
  ASSERT_EQ(c->getType(), QV_MSG_CHUNK_SACK);
  const auto* sack = static_cast<qvMsgSackChunk*>(c.get());
  EXPECT_EQ(sack->getCumulative(), 7);
  EXPECT_EQ(sack->getWindow(), 15000u);
  EXPECT_EQ(sack->getGapBlockCount(), 0u);
}

TEST_F(MsgPacketTest, DataChunkLayoutAndPayloadsInChunkOrder) {
  qvMsgDataChunkRef first = new qvMsgDataChunk(Message(9, "ab"), false);
  first->setSequence(0x0102);
  qvMsgDataChunkRef second = new qvMsgDataChunk(Message(4, "xyz"), true);
  // Without a payload the chunk has no length field either, which leaves the 5 fixed bytes.
  qvMsgDataChunkRef empty = new qvMsgDataChunk(new qvMessage(7, nullptr, 0, 0, nullptr, 0), true);
  EXPECT_EQ(empty->getSize(), 5u);
  qvMsgPacket out(0x12345678, 1264);
  ASSERT_TRUE(out.addChunk(first));
  ASSERT_TRUE(out.addChunk(second));
  ASSERT_TRUE(out.addChunk(empty));
  uint8_t buffer[64];
  const uint32_t n = out.write(buffer, sizeof(buffer));
  // Each chunk is its type 2, a flag byte, the message type and a little-endian sequence, followed
  // by a length if there is a payload. In the flags 1 means unreliable and 4 a payload, so the
  // three chunks have 4, 5 and 1. The payloads stand together at the end.
  const Bytes expected = Datagram(Tagged({2, 4, 9, 2, 1, 2, 2, 5, 4, 0, 0, 3, 2, 1, 7, 0, 0}), {'a', 'b', 'x', 'y', 'z'});
  EXPECT_EQ(Bytes(buffer, buffer + n), expected);

  qvMsgPacket in;
  ASSERT_TRUE(in.parse(buffer, n));
  const std::vector<std::string> payloads = {"ab", "xyz", ""};
  for (const std::string& want : payloads) {
    qvMsgChunkRef c;
    ASSERT_TRUE(in.popChunk(c));
    ASSERT_EQ(c->getType(), QV_MSG_CHUNK_DATA);
    const auto* d = static_cast<qvMsgDataChunk*>(c.get());
    // Payloads carry no marker of their own. The reader finds each one by adding up the lengths
    // before it, so a wrong length would shift the ones that follow.
    const std::string got(reinterpret_cast<const char*>(d->getPayloadBytes()), d->getPayloadLength());
    EXPECT_EQ(got, want);
  }
}

TEST_F(MsgPacketTest, ATypedHeaderTravelsBackFromItsFirstBit) {
  const uint8_t header[3] = {0x01, 0xA5, 0x3C};  // first bit set: a typed header
  qvMsgDataChunkRef chunk = new qvMsgDataChunk(new qvMessage(3, header, 3, 1, nullptr, 0), false);
  qvMsgPacket out(1, 1264);
  ASSERT_TRUE(out.addChunk(chunk));
  uint8_t buffer[64];
  const uint32_t n = out.write(buffer, sizeof(buffer));
  // 6 bytes for the length and tag, 5 fixed chunk bytes, 1 for the header length and 3 for the
  // header.
  ASSERT_EQ(n, 6u + 5 + 1 + 3);
  qvMsgPacket in;
  ASSERT_TRUE(in.parse(buffer, n));
  qvMsgChunkRef c;
  ASSERT_TRUE(in.popChunk(c));
  qvReference<qvBitBuffer> back = static_cast<qvMsgDataChunk*>(c.get())->getMessage()->getHeader();
  // The typed mark is read back from the header's first bit; the chunk has no separate field for
  // it.
  EXPECT_TRUE(back->isTyped());
  EXPECT_EQ(Bytes(back->getData(), back->getData() + back->getDataSize()), Bytes(header, header + 3));
}

TEST_F(MsgPacketTest, AnOverlongDataChunkRefusesThePacket) {
  struct Case {
    Bytes control;
    Bytes payload;
  };
  // Flag 4 announces a payload, 2 a header and 6 both. The first case promises 3 payload bytes and
  // has 2, the second promises 5 header bytes and has 2, and the third ends inside a length.
  for (const Case& c : {Case{Tagged({2, 4, 1, 0, 0, 3}), {'a', 'b'}},                // payload past the region
                        Case{Tagged({2, 2, 1, 0, 0, 5, 1, 2}), {}},                   // header past the control part
                        Case{Tagged({2, 6, 1, 0, 0, 0x81}), {}}}) {                   // cut two-byte length
    const Bytes d = Datagram(c.control, c.payload);
    qvMsgPacket p;
    EXPECT_FALSE(p.parse(d.data(), static_cast<uint32_t>(d.size())));
    // A refusal leaves no chunk behind, so a caller cannot pick up the part read before the error.
    EXPECT_TRUE(p.isEmpty());
  }
}

TEST_F(MsgPacketTest, CookieEchoIsVerifiedByItsHmacAndLength) {
  // Four unlike values reveal any mix-up of fields. On the wire the last two change places: the
  // peer tie tag comes before the local one.
  const qvMsgStateCookie cookie(0xA1A2A3A4, 0xB1B2B3B4, 0xC1C2C3C4, 0xD1D2D3D4);
  const Bytes good = CookieBytes(cookie);
  // The four values at their offsets, after the HMAC and a zero word.
  EXPECT_EQ(Bytes(good.begin() + 20, good.end()),
            (Bytes{0, 0, 0, 0, 0xA4, 0xA3, 0xA2, 0xA1, 0xB4, 0xB3, 0xB2, 0xB1, 0xD4, 0xD3, 0xD2, 0xD1, 0xC4, 0xC3,
                   0xC2, 0xC1}));
  qvMsgPacket p;
  Bytes d = Datagram(EchoControl(good, 40));
  ASSERT_TRUE(p.parse(d.data(), static_cast<uint32_t>(d.size())));
  qvMsgChunkRef c;
  ASSERT_TRUE(p.popChunk(c));
  const qvMsgStateCookie* back = static_cast<qvMsgCookieEchoChunk*>(c.get())->getCookie().get();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->getTag(), 0xA1A2A3A4u);
  EXPECT_EQ(back->getPeerTag(), 0xB1B2B3B4u);
  EXPECT_EQ(back->getLocalTieTag(), 0xC1C2C3C4u);
  EXPECT_EQ(back->getPeerTieTag(), 0xD1D2D3D4u);

  // Flips one bit at the edges of the parts: the first and last HMAC byte, the zero word, the last
  // byte of the tag and the last byte of all. The HMAC must therefore cover the zero word too.
  for (size_t i : {size_t{0}, size_t{19}, size_t{20}, size_t{27}, size_t{39}}) {
    Bytes changed = good;
    changed[i] ^= 0x01;
    d = Datagram(EchoControl(changed, 40));
    EXPECT_FALSE(p.parse(d.data(), static_cast<uint32_t>(d.size()))) << i;
  }
  // The cookie is really shortened or extended to match the field, so the wrong size is the only
  // inconsistency in the framing.
  for (uint32_t length : {39u, 41u}) {
    Bytes cookieBytes = good;
    if (length == 41) cookieBytes.push_back(0);
    if (length == 39) cookieBytes.pop_back();
    d = Datagram(EchoControl(cookieBytes, length));
    EXPECT_FALSE(p.parse(d.data(), static_cast<uint32_t>(d.size()))) << length;
  }
}

TEST_F(MsgPacketTest, SackSizesAndRoundTrip) {
  qvMsgSackChunkRef sack = new qvMsgSackChunk();
  EXPECT_EQ(sack->getSize(), 15u);
  sack->setCumulative(1);
  sack->setWindow(14000);
  sack->addGapBlock(2, 2);
  sack->addGapBlock(4, 4);
  // Each gap block adds 4 bytes to the 15 of an empty SACK: 15 + 2 * 4 = 23, and 29 with the 6
  // bytes of length and tag.
  EXPECT_EQ(sack->getSize(), 23u);
  qvMsgPacket out(5, 1264);
  ASSERT_TRUE(out.addChunk(sack));
  uint8_t buffer[64];
  const uint32_t n = out.write(buffer, sizeof(buffer));
  ASSERT_EQ(n, 29u);
  qvMsgPacket in;
  ASSERT_TRUE(in.parse(buffer, n));
  qvMsgChunkRef c;
  ASSERT_TRUE(in.popChunk(c));
  const auto* back = static_cast<qvMsgSackChunk*>(c.get());
  EXPECT_EQ(back->getCumulative(), 1);
  EXPECT_EQ(back->getWindow(), 14000u);
  ASSERT_EQ(back->getGapBlockCount(), 2u);
  EXPECT_EQ(back->getGapBlock(1).start, 4u);
  EXPECT_EQ(back->getGapBlock(1).end, 4u);
  // More blocks than a window can make, or blocks past the control part.
  for (uint8_t g : {65, 3}) {
    Bytes bytes(buffer, buffer + n);
    // Skips the two length bytes, the four tag bytes and 11 bytes of the SACK to reach its block
    // count.
    bytes[2 + 4 + 11] = g;
    EXPECT_FALSE(in.parse(bytes.data(), static_cast<uint32_t>(bytes.size()))) << int(g);
  }
}

// A reader stops after 100 chunks, so a packet never holds more: small chunks that would fit
// the budget wait for the next packet instead of being ignored on arrival.
TEST_F(MsgPacketTest, APacketHoldsAsManyChunksAsAReaderReads) {
  qvMsgPacket out(9, 1264);
  uint32_t added = 0;
  while (out.addChunk(new qvMsgHeartbeatChunk())) added++;
  EXPECT_EQ(added, QV_MSG_PARSE_CHUNK_LIMIT) << "4-byte chunks: the budget would take 314";
  uint8_t buffer[1264];
  const uint32_t n = out.write(buffer, sizeof(buffer));
  // The write holds all 100 chunks: 6 + 4 * 100 = 406 bytes, far below the packet's size.
  ASSERT_EQ(n, 6u + 4 * QV_MSG_PARSE_CHUNK_LIMIT);
  qvMsgPacket in;
  ASSERT_TRUE(in.parse(buffer, n));
  EXPECT_EQ(in.getChunkCount(), QV_MSG_PARSE_CHUNK_LIMIT);
  // Taking a chunk out makes room for one more.
  qvMsgChunkRef c;
  ASSERT_TRUE(out.popChunk(c));
  EXPECT_TRUE(out.addChunk(c));
  // Only one place was free, so the second attempt meets the limit again.
  EXPECT_FALSE(out.addChunk(c));
}

TEST_F(MsgPacketTest, TheBuilderKeepsToItsBudget) {
  qvMsgPacket small(0, 20);  // a budget of 14, of which the header takes 6
  EXPECT_TRUE(small.addChunk(new qvMsgHeartbeatChunk()));
  // 6 + 4 = 10 bytes are used and 4 are left, too few for an INIT. The refusal leaves the packet
  // usable, and the next 4-byte chunk fills it to 14.
  EXPECT_FALSE(small.addChunk(new qvMsgInitChunk(1)));
  EXPECT_TRUE(small.addChunk(new qvMsgCookieAckChunk()));
  EXPECT_FALSE(small.addChunk(new qvMsgCookieAckChunk()));
  uint8_t buffer[32];
  EXPECT_EQ(small.write(buffer, sizeof(buffer)), 14u);
  // A buffer that is too small gives 0, not a shortened packet.
  EXPECT_EQ(small.write(buffer, 10), 0u);
}

}  // namespace
