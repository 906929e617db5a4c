// The middleware's addresses: the 6- and 37-byte forms, text, hashes and equality of socket
// addresses, peer records and endpoints, and the refusal of IPv6.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_hash.h"
#include "qv_test_support.h"

namespace {

using q7test::QvBytes;
using q7test::QvHex;

// Builds addresses from text, carries them through their byte forms and back, and compares them
// with fixed hex strings, texts and hashes. The types build on each other: a socket address is
// four address bytes and a port, a peer record packs six of those and a NAT byte, and an endpoint
// joins a counted peer record with a key id. An unset address has a byte pattern of its own, which
// shows up again in the peer record's bytes and hash.
class QvAddressTest : public q7test::QvMemoryTest {};

qvSocketAddress At(const char* text) { return qvSocketAddress(text); }

// The record's hash as the Tiger digest of the chosen address's 6 bytes makes it.
uint32_t TigerWord(const std::string& sixBytesHex) {
  const std::vector<uint8_t> bytes = QvBytes(sixBytesHex);
  uint8_t digest[QV_TIGER_SIZE];
  uint32_t length = sizeof(digest);
  qvHashTiger tiger;
  EXPECT_TRUE(tiger.hash(bytes.data(), static_cast<uint32_t>(bytes.size()), digest, length));
  // The word is the first four digest bytes, lowest first, so 01 02 03 04 would give 0x04030201.
  // The top byte is cast before the shift because a promoted int shifted by 24 could reach the
  // sign bit.
  return digest[0] | digest[1] << 8 | digest[2] << 16 | static_cast<uint32_t>(digest[3]) << 24;
}

TEST_F(QvAddressTest, SocketAddressTextFormsAndSixByteForm) {
  // Ports keep their low 16 bits, so 70000 becomes 70000 - 65536 = 4464. Text that is not a dotted
  // address leaves the address unset but still yields its port; an address part of 16 characters
  // loses the port too.
  struct Case {
    const char* text;
    const char* bytesHex;  // empty: unset address
    uint16_t port;
    const char* printed;
  };
  const Case cases[] = {
      {"10.0.0.2:3074", "0a000002", 3074, "10.0.0.2:3074"},
      {"1.2.3.4:70000", "01020304", 4464, "1.2.3.4:4464"},
      {"255.255.255.255", "ffffffff", 0, "255.255.255.255:0"},
      {"1.2.3:80", "", 80, ":80"},
      {"host.example:80", "", 80, ":80"},
      {"1234567890123456:80", "", 0, ":0"},  // an address part past 15 characters is none
  };
  for (const Case& c : cases) {
    const qvSocketAddress a(c.text);
    EXPECT_EQ(a.isValid(), c.bytesHex[0] != 0) << c.text;
    // An unset address still returns four bytes, so the comparison is made only for a valid one.
    if (a.isValid()) {
      EXPECT_EQ(QvHex(a.getAddress().getBytes(), 4), c.bytesHex) << c.text;
    }
    EXPECT_EQ(a.getPort(), c.port) << c.text;
    char text[32];
    EXPECT_EQ(a.toString(text, sizeof(text)), std::strlen(c.printed));
    EXPECT_STREQ(text, c.printed);
  }
  // Six bytes hold five characters and the terminator. The return value counts what was written,
  // not what the full text would need.
  char cut[6];
  EXPECT_EQ(At("10.0.0.2:3074").toString(cut, sizeof(cut)), 5u);
  EXPECT_STREQ(cut, "10.0.");

  uint8_t bytes[8] = {};
  // Starting at 1 shows that the offset is honoured and moved on by the six bytes written, from 1
  // to 7.
  uint32_t offset = 1;
  ASSERT_TRUE(At("192.168.1.5:3074").serialize(bytes, sizeof(bytes), offset));
  EXPECT_EQ(offset, 7u);
  // The address bytes come in reading order and the port low byte first: 3074 is 0x0C02, written
  // as 02 0c.
  EXPECT_EQ(QvHex(bytes + 1, 6), "c0a80105020c");
  qvSocketAddress back;
  offset = 1;
  ASSERT_TRUE(back.deserialize(bytes, sizeof(bytes), offset));
  EXPECT_TRUE(back == At("192.168.1.5:3074"));
  // From offset 3 only five of the eight bytes remain and the form needs six, so reading and
  // writing both refuse.
  offset = 3;
  EXPECT_FALSE(back.deserialize(bytes, sizeof(bytes), offset)) << "two bytes short";
  EXPECT_EQ(offset, 3u) << "a failure leaves the offset";
  EXPECT_FALSE(At("10.0.0.2:1").serialize(bytes, sizeof(bytes), offset));
  EXPECT_EQ(offset, 3u);
}

TEST_F(QvAddressTest, EqualityAndHashesOfSocketAddressesRefuseIPv6) {
  EXPECT_TRUE(At("10.0.0.2:3074") == At("10.0.0.2:3074"));
  EXPECT_TRUE(At("10.0.0.2:3074") != At("10.0.0.2:3075"));
  EXPECT_TRUE(At("10.0.0.2:3074") != At("10.0.0.3:3074"));
  EXPECT_TRUE(qvSocketAddress() == qvSocketAddress());
  // Bytes from 128 are sign-extended: c0 and a8 enter the hash as negative values.
  EXPECT_EQ(At("192.168.1.5:3074").getHash(), 0xdfa9eac4u);

  const qvIPAddress v6 = qvIPAddress::any(QV_FAMILY_IPV6);
  const qvSocketAddress six(v6, 3074);
  // Even the same object is unequal to itself, so a lookup by equality can never find an IPv6
  // address.
  EXPECT_FALSE(six == six) << "IPv6 never compares equal";
  EXPECT_EQ(six.getHash(), 0u);
  uint8_t bytes[6];
  uint32_t offset = 0;
  EXPECT_FALSE(six.serialize(bytes, sizeof(bytes), offset));
  qvIPAddress into = qvIPAddress::any(QV_FAMILY_IPV6);
  EXPECT_FALSE(into.deserialize(bytes, sizeof(bytes), 0, offset));
  qvSocketAddress kept = At("10.0.0.2:1");
  kept.set(v6, 2);
  EXPECT_TRUE(kept == At("10.0.0.2:2")) << "the address is not taken from IPv6, the port is";

  EXPECT_FALSE(qvIPAddress().isValid());
  EXPECT_EQ(QvHex(qvIPAddress().getBytes(), 4), "00ff00ff");
  EXPECT_EQ(qvIPAddress::any(QV_FAMILY_IPV4).getIPv4(), 0u);
  EXPECT_TRUE(qvIPAddress::any(QV_FAMILY_IPV4).isValid());
  EXPECT_EQ(v6.getIPv4(), 0u);
}

TEST_F(QvAddressTest, PeerRecordSerialisesItsThirtySevenBytesAndReadsThemBack) {
  const qvSocketAddress locals[] = {At("10.0.0.2:3074"), At("192.168.1.5:3074")};
  qvPeerAddress record;
  ASSERT_TRUE(record.initFromAddresses(locals, 2, 2, qvSocketAddress(), QV_NAT_MODERATE));
  EXPECT_TRUE(record.isLocal());
  uint8_t bytes[QV_PEER_ADDRESS_SIZE + 1];
  // The array is one byte longer than the record and filled with EE, so the trailing ee below
  // proves that nothing was written past byte 37.
  std::memset(bytes, 0xEE, sizeof(bytes));
  ASSERT_TRUE(record.serialize(bytes, QV_PEER_ADDRESS_SIZE));
  // Six places of six bytes and one NAT byte make 37. The two locals come first, and unused places
  // hold the unset pattern with port 0.
  EXPECT_EQ(QvHex(bytes, sizeof(bytes)),
            "0a000002020c" "c0a80105020c" "00ff00ff0000" "00ff00ff0000" "00ff00ff0000" "00ff00ff0000" "02" "ee");
  EXPECT_FALSE(record.serialize(bytes, QV_PEER_ADDRESS_SIZE - 1));

  qvPeerAddress back;
  ASSERT_TRUE(back.deserialize(static_cast<const qvPeerAddress*>(nullptr), bytes, QV_PEER_ADDRESS_SIZE));
  // The bytes contain no count, so the reader has to work out the two from the places that hold a
  // set address.
  ASSERT_EQ(back.getLocalAddressCount(), 2u);
  EXPECT_TRUE(*back.getLocalAddress(1) == locals[1]);
  EXPECT_EQ(back.getLocalAddress(2), nullptr);
  EXPECT_FALSE(back.getPublicAddress().isValid());
  EXPECT_EQ(back.getNATType(), QV_NAT_MODERATE);
  EXPECT_FALSE(back.isLocal()) << "no record of this machine to compare with";
  // Without a public address the first local decides.
  EXPECT_EQ(back.getHash(), TigerWord("0a000002020c"));
  EXPECT_EQ(back.getHash(), record.getHash());
  EXPECT_TRUE(back == record);

  // Read against this machine's own record, counted and released by the call.
  qvReference<qvPeerAddress> own(new qvPeerAddress(record));
  qvPeerAddress mine;
  ASSERT_TRUE(mine.deserialize(own, bytes, QV_PEER_ADDRESS_SIZE));
  EXPECT_TRUE(mine.isLocal());
  EXPECT_EQ(own->getReferenceCount(), 1u);

  // The NAT byte is read back sign-extended; a short buffer fails.
  bytes[36] = 0xFF;
  ASSERT_TRUE(mine.deserialize(static_cast<const qvPeerAddress*>(nullptr), bytes, QV_PEER_ADDRESS_SIZE));
  // A NAT byte of 128 or more comes back as a very large number, so code that uses the type as an
  // index must check its range first.
  EXPECT_EQ(mine.getNATType(), 0xFFFFFFFFu);
  EXPECT_FALSE(mine.deserialize(static_cast<const qvPeerAddress*>(nullptr), bytes, QV_PEER_ADDRESS_SIZE - 1));
}

TEST_F(QvAddressTest, PeerRecordsAreEqualByTheirChosenAddress) {
  const qvSocketAddress publicAddress = At("203.0.113.7:3074");
  const qvSocketAddress a[] = {At("10.0.0.2:3074")};
  const qvSocketAddress b[] = {At("10.9.9.9:1"), At("10.9.9.8:1")};
  // x and y share only the public address and differ in locals, counts and NAT type. z has the
  // same local as x but no public address, so it must differ from x.
  qvPeerAddress x, y, z, empty;
  x.initFromAddresses(a, 1, 4, publicAddress, QV_NAT_OPEN);
  y.initFromAddresses(b, 2, 2, publicAddress, QV_NAT_STRICT);
  z.initFromAddresses(a, 1, 1, qvSocketAddress(), QV_NAT_OPEN);
  empty.initFromAddresses(nullptr, 0, 0, qvSocketAddress(), QV_NAT_OPEN);
  EXPECT_EQ(x.getHash(), y.getHash());
  EXPECT_EQ(x.getHash(), TigerWord("cb007107020c"));
  EXPECT_TRUE(x == y);
  EXPECT_FALSE(x == z);
  EXPECT_EQ(z.getHash(), TigerWord("0a000002020c"));
  // With neither a public nor a local address, the hash is taken over the unset pattern, so empty
  // records share one hash.
  EXPECT_EQ(empty.getHash(), TigerWord("00ff00ff0000"));
  qvPeerAddress copy(y);
  EXPECT_TRUE(copy == y);
  EXPECT_EQ(copy.getLocalAddressCount(), 2u);
  EXPECT_NE(copy.getLocalAddresses(), y.getLocalAddresses()) << "a copy owns its array";

  qvPeerAddress six;
  six.initFromAddresses(nullptr, 0, 0, qvSocketAddress(qvIPAddress::any(QV_FAMILY_IPV6), 1), QV_NAT_OPEN);
  uint8_t bytes[QV_PEER_ADDRESS_SIZE];
  // One IPv6 address makes the whole record fail to serialise.
  EXPECT_FALSE(six.serialize(bytes, sizeof(bytes)));
}

TEST_F(QvAddressTest, DescriptionsNameThePublicOrLocalAddresses) {
  const qvSocketAddress locals[] = {At("10.0.0.2:3074"), At("192.168.1.5:3074")};
  qvPeerAddress local, pub, none;
  local.initFromAddresses(locals, 2, 2, qvSocketAddress(), QV_NAT_MODERATE);
  // NAT type 7 has no name, which is why the dump below prints UNKNOWN. The local address is set
  // too, yet describe leaves it out because there is a public one.
  pub.initFromAddresses(locals, 1, 1, At("203.0.113.7:3074"), 7);
  none.initFromAddresses(nullptr, 0, 0, qvSocketAddress(), QV_NAT_OPEN);
  char text[256];
  local.describe(text, sizeof(text));
  EXPECT_STREQ(text, "Local Addr: 10.0.0.2:3074, 192.168.1.5:3074\n");
  pub.describe(text, sizeof(text));
  EXPECT_STREQ(text, "Public Addr: 203.0.113.7:3074\n");
  // The text is 17 characters and a newline, so 18. With room for 6 it is cut to 5, since the
  // terminator takes one.
  EXPECT_EQ(none.describe(text, sizeof(text)), 18u);
  EXPECT_STREQ(text, "Empty Common Addr\n");
  EXPECT_EQ(none.describe(text, 6), 5u);
  EXPECT_STREQ(text, "Empty");

  qvNAT::dumpAddresses(pub, text, sizeof(text));
  char expected[256];
  std::snprintf(expected, sizeof(expected),
                "NAT Type: **UNKNOWN**\n1 Local Addrs Found: \nLocal Addr 0 :  10.0.0.2:3074 \n"
                "Public Addr :  203.0.113.7:3074 \nAddr is loopback : TRUE  -- Addr Hash : %u \n",
                pub.getHash());
  EXPECT_STREQ(text, expected);
  EXPECT_STREQ(qvNAT::getTypeName(QV_NAT_STRICT), "QV_NAT_STRICT");
}

TEST_F(QvAddressTest, EndpointsCompareAndHashByPeerHashAndKeyId) {
  qvReference<qvPeerAddress> peer(new qvPeerAddress());
  const qvSocketAddress locals[] = {At("10.0.0.2:3074")};
  peer->initFromAddresses(locals, 1, 1, qvSocketAddress(), QV_NAT_OPEN);
  // A separate object with the same content, so a == b further down can only hold by value and not
  // by pointer.
  qvReference<qvPeerAddress> samePlace(new qvPeerAddress(*peer));
  qvSessionKeyId unset;
  qvSessionKeyId counted;
  for (int i = 0; i < QV_SESSION_KEY_ID_SIZE; i++) counted.bytes[i] = static_cast<uint8_t>(i + 1);

  // none2 has a key id but no peer. It still equals none1 and hashes to 0, so the key counts only
  // when there is a peer.
  const qvEndpoint none1, none2(qvReference<qvPeerAddress>(), counted);
  const qvEndpoint a(peer, unset), b(samePlace, unset), c(peer, counted);
  EXPECT_TRUE(none1 == none2);
  EXPECT_FALSE(none1 == a);
  EXPECT_FALSE(a == none1);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_EQ(none2.getHash(), 0u);
  // The endpoint's hash is the key id's part plus the peer's hash, wrapping at 32 bits. The two
  // constants belong to the unset key and to the key with bytes 1, 2, 3 and so on.
  EXPECT_EQ(a.getHash(), 0x485ea828u + peer->getHash());
  EXPECT_EQ(c.getHash(), 0x30b561f8u + peer->getHash());
  // The three references are peer itself, a and c; b holds samePlace.
  EXPECT_EQ(peer->getReferenceCount(), 3u);
}

}  // namespace
