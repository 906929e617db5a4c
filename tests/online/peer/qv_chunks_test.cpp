/*
 * Checks the packet formats byte by byte: the enciphered and authenticated data chunk, the
 * fixed-size chunks that open and end an association, and the signed cookie carried in the
 * INIT-ACK. The data chunk tests share a fixture whose Encode and Decode use the same key
 * material, cipher and hash, so a payload can be sent through both. Several tests also recompute
 * the expected bytes with the hash, cipher and HMAC classes directly, because a mistake made alike
 * in both directions would survive a round trip. The fixed-size chunks go through one template
 * that measures, writes, reads and cuts them.
 */
#include "online/peer/qv_chunks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "online/services/foundation/qv_cipher.h"
#include "online/services/foundation/qv_hash.h"
#include "online/services/foundation/qv_hmac.h"

namespace {

// The first 16 bytes are the cipher key, while the HMAC is keyed with the whole array.
const uint8_t kKeyMaterial[QV_KEY_MATERIAL_SIZE] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                                     13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

qvSocketAddress Address(const char* text) { return qvSocketAddress(text); }

// A payload in the send layout: u16 L, L bytes to encipher, the clear rest.
std::vector<uint8_t> Payload(uint32_t plain, uint32_t clear) {
  // Neighbouring bytes differ, so a part that ends up shifted by one shows in the comparison.
  // Payload(17, 9) is 2 + 17 + 9 = 28 bytes long.
  std::vector<uint8_t> p(2 + plain + clear);
  p[0] = static_cast<uint8_t>(plain);
  p[1] = static_cast<uint8_t>(plain >> 8);
  for (size_t i = 2; i < p.size(); i++) p[i] = static_cast<uint8_t>(0x40 + i);
  return p;
}

class DataChunkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(cipher_.get(), nullptr);
    ASSERT_TRUE(cipher_.get()->init(kKeyMaterial, 16));
  }
  // Takes the full 32-bit sequence number, of which the chunk header carries the low 16 bits.
  uint32_t Encode(const std::vector<uint8_t>& payload, uint32_t n, uint16_t tag, uint8_t* out) {
    qvDataChunk chunk;
    chunk.tag = tag;
    return chunk.encode(qvSequenceNumber(n), kKeyMaterial, cipher_.get(), hash_.get(), payload.data(),
                        static_cast<uint32_t>(payload.size()), out, QV_CHUNK_BUFFER_SIZE);
  }
  // The reference is a sequence number near the expected one, from which the missing upper half is
  // restored. 70000 travels as 4464, and with the reference 69990 it becomes 70000 again. The
  // result is the payload length, or 0 on refusal.
  uint32_t Decode(const uint8_t* datagram, uint32_t length, uint32_t reference, uint8_t* out, uint32_t capacity) {
    qvDataChunk chunk;
    return chunk.decode(datagram, length, qvSequenceNumber(reference), kKeyMaterial, cipher_.get(), hash_.get(),
                        out, capacity);
  }
  qvCipherFactory cipher_{QV_CIPHER_KIND_AES128};
  qvHashFactory hash_{QV_HASH_KIND_SHA256};
};

TEST_F(DataChunkTest, LengthsPadToWholeBlocksAndRoundTrip) {
  struct Case {
    uint32_t plain;
    uint32_t clear;
    uint32_t chunkLength;
  };
  // The length is the 16-byte header, the plain part rounded up to whole blocks of 16, and the
  // clear part: 17 and 9 give 16 + 32 + 9 = 57. An empty plain part takes no block at all.
  const Case cases[] = {
      {0, 0, 16},  {0, 5, 21}, {1, 0, 32}, {15, 3, 35}, {16, 0, 32}, {17, 0, 48}, {17, 9, 57}, {100, 1000, 1128},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> payload = Payload(c.plain, c.clear);
    uint8_t wire[QV_CHUNK_BUFFER_SIZE];
    ASSERT_EQ(Encode(payload, 70000, 0x1234, wire), c.chunkLength) << c.plain << "+" << c.clear;
    EXPECT_EQ(wire[0], QV_CHUNK_DATA);
    EXPECT_EQ(wire[1], QV_CHUNK_VERSION);
    EXPECT_EQ(wire[2] | wire[3] << 8, 0x1234);
    EXPECT_EQ(wire[4] | wire[5] << 8, 70000 & 0xFFFF);
    // The header carries the length before padding, which tells the receiver where the padding
    // begins.
    EXPECT_EQ(wire[14] | wire[15] << 8, static_cast<int>(c.plain));
    // The clear part travels as it was.
    EXPECT_EQ(0, std::memcmp(wire + c.chunkLength - c.clear, payload.data() + 2 + c.plain, c.clear));
    uint8_t out[QV_CHUNK_BUFFER_SIZE];
    ASSERT_EQ(Decode(wire, c.chunkLength, 69990, out, sizeof(out)), payload.size()) << c.plain << "+" << c.clear;
    EXPECT_EQ(0, std::memcmp(out, payload.data(), payload.size()));
  }
}

TEST_F(DataChunkTest, CiphertextIsTheBlockPaddedWithOnesUnderTheHashedIV) {
  struct Case {
    uint32_t plain;
    uint32_t padded;
  };
  // The cases need no padding, 15 bytes of it and 13 bytes of it.
  for (const Case c : {Case{16, 16}, Case{17, 32}, Case{3, 16}}) {
    const std::vector<uint8_t> payload = Payload(c.plain, 0);
    uint8_t wire[QV_CHUNK_BUFFER_SIZE];
    ASSERT_EQ(Encode(payload, 0x00012345, 0xBEEF, wire), 16 + c.padded);
    // IV: SHA-256 of {n, tag} least significant byte first, its first block.
    const uint8_t seed[6] = {0x45, 0x23, 0x01, 0x00, 0xEF, 0xBE};
    uint8_t digest[32];
    uint32_t digestLength = sizeof(digest);
    qvHashSHA256 sha;
    ASSERT_TRUE(sha.hash(seed, sizeof(seed), digest, digestLength));
    qvAESCipher aes;
    ASSERT_TRUE(aes.init(kKeyMaterial, 16));
    uint8_t plain[32];
    // Deciphered with the AES class instead of Decode, whose result no longer contains the
    // padding.
    ASSERT_TRUE(aes.decrypt(digest, wire + 16, plain, c.padded));
    EXPECT_EQ(0, std::memcmp(plain, payload.data() + 2, c.plain));
    // The filler is the byte 0x01 throughout, however many bytes are added, so it does not tell
    // its own length.
    for (uint32_t i = c.plain; i < c.padded; i++) EXPECT_EQ(plain[i], 0x01) << c.plain << " at " << i;
  }
}

TEST_F(DataChunkTest, MacIsTheTruncatedHmacOverHeaderAndTail) {
  // With nothing to carry, the chunk is the header alone, and the MAC input can be written out in
  // full.
  const std::vector<uint8_t> payload = Payload(0, 0);
  uint8_t wire[QV_CHUNK_BUFFER_SIZE];
  ASSERT_EQ(Encode(payload, 0, 7, wire), 16u);
  qvHMACSHA256 hmac(kKeyMaterial, QV_KEY_MATERIAL_SIZE);
  uint8_t expected[8];
  uint32_t length = sizeof(expected);
  // Bytes 6 to 13 hold the MAC itself and are left out: the input is what stands before them and
  // what follows from byte 14 on. Asking for 8 bytes yields the truncated form.
  ASSERT_TRUE(hmac.update(wire, 6) && hmac.update(wire + 14, 2) && hmac.final(expected, length));
  EXPECT_EQ(0, std::memcmp(wire + 6, expected, 8));
}

TEST_F(DataChunkTest, AnyChangedByteFailsTheMac) {
  // 20 plain and 7 clear bytes make the loop pass through header, MAC, ciphertext, padding and
  // clear tail, 55 bytes in all.
  const std::vector<uint8_t> payload = Payload(20, 7);
  uint8_t wire[QV_CHUNK_BUFFER_SIZE];
  const uint32_t length = Encode(payload, 5, 0x0A0B, wire);
  ASSERT_EQ(length, 16u + 32 + 7);
  uint8_t out[QV_CHUNK_BUFFER_SIZE];
  // The version byte is outside what the receiver examines but inside the MAC.
  for (uint32_t i = 0; i < length; i++) {
    uint8_t forged[QV_CHUNK_BUFFER_SIZE];
    std::memcpy(forged, wire, length);
    forged[i] ^= 0x20;
    // The mark shows whether anything was written. Byte 2 is where the first deciphered byte would
    // go, and it stays 0xCC only if the MAC is checked before the deciphering.
    std::memset(out, 0xCC, sizeof(out));
    EXPECT_EQ(Decode(forged, length, 0, out, sizeof(out)), 0u) << "byte " << i;
    EXPECT_EQ(out[2], 0xCC) << "decrypted despite a bad MAC at " << i;
  }
  // The unchanged datagram is still accepted, so the refusals above come from the changed bytes.
  EXPECT_EQ(Decode(wire, length, 0, out, sizeof(out)), payload.size());
}

TEST_F(DataChunkTest, SizeFaultsYieldNoPayload) {
  // The payload has 2 + 17 + 4 = 23 bytes and its chunk 16 + 32 + 4 = 52.
  const std::vector<uint8_t> payload = Payload(17, 4);
  uint8_t wire[QV_CHUNK_BUFFER_SIZE];
  const uint32_t length = Encode(payload, 9, 1, wire);
  uint8_t out[QV_CHUNK_BUFFER_SIZE];
  // Every cut of the datagram is refused.
  for (uint32_t cut = 0; cut < length; cut++) EXPECT_EQ(Decode(wire, cut, 0, out, sizeof(out)), 0u) << cut;
  // The out buffer must hold the payload and one spare block.
  EXPECT_EQ(Decode(wire, length, 0, out, static_cast<uint32_t>(payload.size()) + 15), 0u);
  // 23 + 16 = 39 bytes are just enough; with 38 the same datagram was refused.
  EXPECT_EQ(Decode(wire, length, 0, out, static_cast<uint32_t>(payload.size()) + 16), payload.size());
  // Payloads that cannot be encoded: no length, L past the end, output too small.
  qvDataChunk chunk;
  // One byte cannot hold the 16-bit length.
  const uint8_t shortPayload[1] = {0};
  // The length says 3, but two bytes follow it.
  const uint8_t overlong[4] = {3, 0, 1, 1};
  EXPECT_EQ(chunk.encode(qvSequenceNumber(0), kKeyMaterial, cipher_.get(), hash_.get(), shortPayload, 1, wire,
                         QV_CHUNK_BUFFER_SIZE),
            0u);
  EXPECT_EQ(chunk.encode(qvSequenceNumber(0), kKeyMaterial, cipher_.get(), hash_.get(), overlong, 4, wire,
                         QV_CHUNK_BUFFER_SIZE),
            0u);
  // The room offered is 51 bytes, one less than the chunk needs.
  EXPECT_EQ(chunk.encode(qvSequenceNumber(0), kKeyMaterial, cipher_.get(), hash_.get(), payload.data(),
                         static_cast<uint32_t>(payload.size()), wire, 16 + 32 + 3),
            0u);
}

TEST_F(DataChunkTest, HashKindsWithoutAnHmacOfTheirKindAreRefused) {
  const std::vector<uint8_t> payload = Payload(4, 0);
  uint8_t wire[QV_CHUNK_BUFFER_SIZE];
  // Payload, key and cipher are the same kind that works elsewhere, so the refusal can only come
  // from the hash.
  for (uint32_t kind : {QV_HASH_KIND_TIGER, QV_HASH_KIND_MD5}) {
    qvHashFactory hash(kind);
    qvDataChunk chunk;
    EXPECT_EQ(chunk.encode(qvSequenceNumber(0), kKeyMaterial, cipher_.get(), hash.get(), payload.data(),
                           static_cast<uint32_t>(payload.size()), wire, sizeof(wire)),
              0u)
        << kind;
  }
}

// Every fixed-size chunk: its size, a round trip, and a refusal at every cut that leaves the
// offset where it was.
template <class T>
void ExpectFixedChunk(const T& chunk, uint32_t size) {
  // Without a buffer, serialize writes nothing and advances the offset by the size needed.
  uint32_t measured = 0;
  ASSERT_TRUE(chunk.serialize(nullptr, 0, measured));
  EXPECT_EQ(measured, size);
  // The chunk is placed at offset 3 and not at the start, so code that ignores the given offset
  // fails.
  std::vector<uint8_t> wire(size + 3);
  uint32_t at = 3;
  ASSERT_TRUE(chunk.serialize(wire.data(), static_cast<uint32_t>(wire.size()), at));
  EXPECT_EQ(at, size + 3);
  EXPECT_EQ(wire[3], chunk.type);
  uint32_t tooSmall = 3;
  // With one byte too few the call must fail and leave the offset alone, so that a caller can tell
  // where the valid data ends.
  EXPECT_FALSE(chunk.serialize(wire.data(), static_cast<uint32_t>(wire.size() - 1), tooSmall));
  EXPECT_EQ(tooSmall, 3u);
  T read;
  uint32_t from = 3;
  ASSERT_TRUE(read.deserialize(wire.data(), static_cast<uint32_t>(wire.size()), from));
  EXPECT_EQ(from, size + 3);
  // What was read is written again and compared as bytes, so the template needs no comparison
  // operator from the chunk types and a field lost in reading shows up.
  std::vector<uint8_t> again(size + 3);
  uint32_t to = 3;
  ASSERT_TRUE(read.serialize(again.data(), static_cast<uint32_t>(again.size()), to));
  EXPECT_EQ(again, wire);
  // The first cut leaves no byte of the chunk and the last leaves out one. A new object is used
  // each time, so nothing carries over from an earlier attempt.
  for (uint32_t cut = 3; cut < size + 3; cut++) {
    T partial;
    uint32_t offset = 3;
    EXPECT_FALSE(partial.deserialize(wire.data(), cut, offset)) << "cut " << cut;
    EXPECT_EQ(offset, 3u);
  }
}

qvSessionKeyId KeyId(uint8_t first) {
  // The bytes rise by one, so the first and the last can be told apart: KeyId(0x70) runs from 0x70
  // to 0x77.
  qvSessionKeyId id;
  for (int i = 0; i < QV_SESSION_KEY_ID_SIZE; i++) id.bytes[i] = static_cast<uint8_t>(first + i);
  return id;
}

// The tags differ from one another so that two swapped fields would be noticed; only cookiePeerTag
// repeats the header's tag.
qvInitAckChunk SampleInitAck() {
  qvInitAckChunk ack;
  ack.tag = 0x1111;
  ack.timestamp = 0xA1B2C3D4;
  ack.initiateTag = 0x2222;
  ack.cookieLocalTag = 0x3333;
  ack.cookiePeerTag = 0x1111;
  ack.localTieTag = 0x4444;
  ack.peerTieTag = 0x5555;
  ack.address = Address("10.1.2.3:28960");
  ack.keyId = KeyId(0x70);
  return ack;
}

TEST(ChunkFormatTest, EveryTypeHasItsSizeAndRoundTrips) {
  EXPECT_EQ(qvChunk::getHeaderSize(), QV_CHUNK_HEADER_SIZE);
  qvInitChunk init;
  init.initiateTag = 0xABCD;
  init.keyId = KeyId(1);
  ExpectFixedChunk(init, QV_INIT_CHUNK_SIZE);
  ExpectFixedChunk(SampleInitAck(), QV_INIT_ACK_CHUNK_SIZE);
  qvCookieEchoChunk echo;
  echo.tag = 0x2222;
  echo.initAck = SampleInitAck();
  std::memset(echo.peerAddress, 0x5A, sizeof(echo.peerAddress));
  echo.keyId = KeyId(0x70);
  std::memset(echo.publicKey, 0x33, sizeof(echo.publicKey));
  ExpectFixedChunk(echo, QV_COOKIE_ECHO_CHUNK_SIZE);
  qvCookieAckChunk cookieAck;
  std::memset(cookieAck.publicKey, 0x44, sizeof(cookieAck.publicKey));
  cookieAck.keyId = KeyId(9);
  ExpectFixedChunk(cookieAck, QV_COOKIE_ACK_CHUNK_SIZE);
  qvAbortChunk abort;
  abort.keyId = KeyId(3);
  ExpectFixedChunk(abort, QV_ABORT_CHUNK_SIZE);
  ExpectFixedChunk(qvChunk(QV_CHUNK_KEEP_ALIVE, 9), QV_CHUNK_HEADER_SIZE);
}

TEST(ChunkFormatTest, FieldsSitAtTheirOffsets) {
  const qvInitAckChunk ack = SampleInitAck();
  uint8_t wire[QV_INIT_ACK_CHUNK_SIZE];
  uint32_t at = 0;
  ASSERT_TRUE(ack.serialize(wire, sizeof(wire), at));
  // Type, version, the header's tag, two zero bytes, and from offset 6 the timestamp with its
  // least significant byte first.
  const uint8_t expectedStart[] = {2, 2, 0x11, 0x11, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1};
  EXPECT_EQ(0, std::memcmp(wire, expectedStart, sizeof(expectedStart)));
  // The 16 bytes before this one belong to the MAC. The chunk has not been signed here, so they
  // are not compared.
  EXPECT_EQ(wire[26], 0x22);
  EXPECT_EQ(wire[28], 0x33);
  EXPECT_EQ(wire[32], 0x44);
  EXPECT_EQ(wire[34], 0x55);
  // The address: IPv4 in network order, the port least significant byte first (28960 = 0x7120).
  const uint8_t address[6] = {10, 1, 2, 3, 0x20, 0x71};
  EXPECT_EQ(0, std::memcmp(wire + 36, address, 6));
  EXPECT_EQ(wire[42], 0x70);
  EXPECT_EQ(wire[49], 0x77);

  qvCookieEchoChunk echo;
  echo.tag = 0x2222;
  echo.initAck = ack;
  std::memset(echo.peerAddress, 0x5A, sizeof(echo.peerAddress));
  echo.keyId = KeyId(0x80);
  std::memset(echo.publicKey, 0x33, sizeof(echo.publicKey));
  uint8_t big[QV_COOKIE_ECHO_CHUNK_SIZE];
  at = 0;
  ASSERT_TRUE(echo.serialize(big, sizeof(big), at));
  EXPECT_EQ(big[0], QV_CHUNK_COOKIE_ECHO);
  EXPECT_EQ(big[6], QV_CHUNK_INIT_ACK);  // the embedded INIT-ACK, its own header first
  // The whole INIT-ACK of 50 bytes is embedded at offset 6, so the next field starts at 56. The
  // peer address runs from there to 92, the key id from 93 to 100, and the public key starts at
  // 101.
  EXPECT_EQ(0, std::memcmp(big + 6, wire, QV_INIT_ACK_CHUNK_SIZE));
  EXPECT_EQ(big[56], 0x5A);
  EXPECT_EQ(big[92], 0x5A);
  EXPECT_EQ(big[93], 0x80);
  EXPECT_EQ(big[101], 0x33);
  EXPECT_EQ(big[200], 0x33);
}

TEST(ChunkFormatTest, AnIPv6AddressCannotBeSerialised) {
  qvInitAckChunk ack = SampleInitAck();
  ack.address = qvSocketAddress(qvIPAddress::any(23), 1);
  uint8_t wire[QV_INIT_ACK_CHUNK_SIZE];
  uint32_t at = 0;
  // The chunk has room for four address bytes and a port. The refusal must leave the offset where
  // it was.
  EXPECT_FALSE(ack.serialize(wire, sizeof(wire), at));
  EXPECT_EQ(at, 0u);
  qvAssociationCookieSecret secret{};
  // Signing fails as well, since the MAC covers the address in its wire form.
  EXPECT_FALSE(ack.sign(QV_HMAC_KIND_SHA256, secret));
}

TEST(ChunkFormatTest, CookieMacCoversTimestampTagsAndAddressButNotTheKeyId) {
  qvAssociationCookieSecret secret;
  for (uint32_t i = 0; i < QV_COOKIE_SECRET_SIZE; i++) secret.bytes[i] = static_cast<uint8_t>(0xC0 + i);
  qvInitAckChunk ack = SampleInitAck();
  ASSERT_TRUE(ack.sign(QV_HMAC_KIND_SHA256, secret));
  EXPECT_TRUE(ack.verify(QV_HMAC_KIND_SHA256, secret));

  // Independently: HMAC-SHA256 over the 20 covered bytes as they stand on the wire at 6..9
  // and 26..41, the first 16 bytes.
  uint8_t wire[QV_INIT_ACK_CHUNK_SIZE];
  uint32_t at = 0;
  ASSERT_TRUE(ack.serialize(wire, sizeof(wire), at));
  // 4 bytes of timestamp and 16 bytes that hold five tags and the address make up the 20. Type,
  // header tag and key id are not part of the input.
  qvHMACSHA256 hmac(secret.bytes, QV_COOKIE_SECRET_SIZE);
  uint8_t expected[16];
  uint32_t length = 16;
  ASSERT_TRUE(hmac.update(wire + 6, 4) && hmac.update(wire + 26, 16) && hmac.final(expected, length));
  EXPECT_EQ(0, std::memcmp(ack.mac, expected, 16));

  qvInitAckChunk changed = ack;
  // Another key id leaves the MAC valid, so a successful verify says nothing about that field.
  changed.keyId = KeyId(0x10);
  EXPECT_TRUE(changed.verify(QV_HMAC_KIND_SHA256, secret));
  // Each entry changes one field by the smallest step. The last flips a single bit in the final
  // MAC byte, which shows that the comparison reaches all 16 bytes.
  void (*const forgeries[])(qvInitAckChunk&) = {
      [](qvInitAckChunk& c) { c.timestamp++; },
      [](qvInitAckChunk& c) { c.initiateTag++; },
      [](qvInitAckChunk& c) { c.cookieLocalTag++; },
      [](qvInitAckChunk& c) { c.cookiePeerTag++; },
      [](qvInitAckChunk& c) { c.localTieTag++; },
      [](qvInitAckChunk& c) { c.peerTieTag++; },
      [](qvInitAckChunk& c) { c.address.setPort(28961); },
      [](qvInitAckChunk& c) { c.mac[15] ^= 1; },
  };
  for (size_t i = 0; i < std::size(forgeries); i++) {
    // Each forgery starts from the signed original, so a refusal is due to one change alone.
    qvInitAckChunk forged = ack;
    forgeries[i](forged);
    EXPECT_FALSE(forged.verify(QV_HMAC_KIND_SHA256, secret)) << "forgery " << i;
  }
  qvAssociationCookieSecret other = secret;
  // A single changed bit in the secret has to be enough to make a genuine cookie fail.
  other.bytes[0] ^= 1;
  EXPECT_FALSE(ack.verify(QV_HMAC_KIND_SHA256, other));
  EXPECT_FALSE(ack.verify(1, secret));  // no HMAC of that kind
}

}  // namespace
