#include "online/peer/qv_chunks.h"

#include <cstring>

#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_cipher.h"
#include "online/services/foundation/qv_hash.h"
#include "online/services/foundation/qv_hmac.h"

namespace {

void qvChunk_StoreU32(uint8_t* b, uint32_t value) {
  for (int i = 0; i < 4; i++) b[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A writer and a reader over one buffer with the same calls, so that each chunk lists its
// fields once (qvChunk_Fields) for both directions.
struct qvChunkOut {
  uint8_t* buffer;
  uint32_t size;
  uint32_t at;
  bool bytes(const void* p, uint32_t n) { return qvBufferCursor::write(buffer, size, at, at, p, n); }
  bool u8(const uint8_t& v) { return bytes(&v, 1); }
  bool u16(const uint16_t& v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    return bytes(b, 2);
  }
  bool u32(const uint32_t& v) {
    uint8_t b[4];
    qvChunk_StoreU32(b, v);
    return bytes(b, 4);
  }
  bool address(const qvSocketAddress& a) { return a.serialize(buffer, size, at); }
};

struct qvChunkIn {
  const uint8_t* buffer;
  uint32_t size;
  uint32_t at;
  bool bytes(void* p, uint32_t n) { return qvBufferCursor::read(buffer, size, at, at, p, n); }
  bool u8(uint8_t& v) { return bytes(&v, 1); }
  bool u16(uint16_t& v) {
    uint8_t b[2] = {};
    if (!bytes(b, 2)) return false;
    v = static_cast<uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool u32(uint32_t& v) {
    uint8_t b[4] = {};
    if (!bytes(b, 4)) return false;
    v = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
        static_cast<uint32_t>(b[3]) << 24;
    return true;
  }
  bool address(qvSocketAddress& a) { return a.deserialize(buffer, size, at); }
};

template <class Io>
bool qvChunk_Header(Io& io, qvChunk& c) {
  return io.u8(c.type) && io.u8(c.version) && io.u16(c.tag) && io.u16(c.sequence);
}

template <class Io>
bool qvChunk_Fields(Io& io, qvChunk& c) {
  return qvChunk_Header(io, c);
}

template <class Io>
bool qvChunk_Fields(Io& io, qvInitChunk& c) {
  return qvChunk_Header(io, c) && io.u16(c.initiateTag) && io.bytes(c.keyId.bytes, QV_SESSION_KEY_ID_SIZE);
}

template <class Io>
bool qvChunk_Fields(Io& io, qvInitAckChunk& c) {
  return qvChunk_Header(io, c) && io.u32(c.timestamp) && io.bytes(c.mac, QV_COOKIE_MAC_SIZE) &&
         io.u16(c.initiateTag) && io.u16(c.cookieLocalTag) && io.u16(c.cookiePeerTag) && io.u16(c.localTieTag) &&
         io.u16(c.peerTieTag) && io.address(c.address) && io.bytes(c.keyId.bytes, QV_SESSION_KEY_ID_SIZE);
}

template <class Io>
bool qvChunk_Fields(Io& io, qvCookieEchoChunk& c) {
  return qvChunk_Header(io, c) && qvChunk_Fields(io, c.initAck) && io.bytes(c.peerAddress, QV_PEER_ADDRESS_SIZE) &&
         io.bytes(c.keyId.bytes, QV_SESSION_KEY_ID_SIZE) && io.bytes(c.publicKey, QV_PUBLIC_KEY_BLOCK_SIZE);
}

template <class Io>
bool qvChunk_Fields(Io& io, qvCookieAckChunk& c) {
  return qvChunk_Header(io, c) && io.bytes(c.publicKey, QV_PUBLIC_KEY_BLOCK_SIZE) &&
         io.bytes(c.keyId.bytes, QV_SESSION_KEY_ID_SIZE);
}

template <class Io>
bool qvChunk_Fields(Io& io, qvAbortChunk& c) {
  return qvChunk_Header(io, c) && io.u8(c.reason) && io.bytes(c.keyId.bytes, QV_SESSION_KEY_ID_SIZE);
}

template <class Io>
bool qvChunk_Fields(Io& io, qvDataChunk& c) {
  return qvChunk_Header(io, c) && io.bytes(c.mac, QV_DATA_MAC_SIZE) && io.u16(c.plainLength);
}

// The writer only reads the fields it is given.
template <class T>
bool qvChunk_Write(const T& chunk, uint8_t* buffer, uint32_t size, uint32_t& offset) {
  qvChunkOut out{buffer, size, offset};
  if (!qvChunk_Fields(out, const_cast<T&>(chunk))) return false;
  offset = out.at;
  return true;
}

// A failed read leaves the chunk as it was.
template <class T>
bool qvChunk_Read(T& chunk, const uint8_t* buffer, uint32_t size, uint32_t& offset) {
  qvChunkIn in{buffer, size, offset};
  T read;
  if (!qvChunk_Fields(in, read)) return false;
  chunk = read;
  offset = in.at;
  return true;
}

// The block count times the block size: P for L plaintext bytes.
uint32_t qvDataChunk_PaddedLength(uint32_t plainLength, uint32_t blockSize) {
  return (plainLength + blockSize - 1) / blockSize * blockSize;
}

// The IV: the first block-size bytes of the hash of {n, tag}.
bool qvDataChunk_MakeIV(qvHash* hash, uint32_t n, uint16_t tag, uint32_t blockSize, uint8_t* iv) {
  uint8_t seed[6];
  qvChunk_StoreU32(seed, n);
  seed[4] = static_cast<uint8_t>(tag);
  seed[5] = static_cast<uint8_t>(tag >> 8);
  uint8_t digest[64];
  uint32_t digestLength = sizeof(digest);
  if (!hash->hash(seed, sizeof(seed), digest, digestLength) || digestLength < blockSize) return false;
  std::memcpy(iv, digest, blockSize);
  return true;
}

// The 8-byte MAC over the header and everything from offset 14 on.
bool qvDataChunk_Mac(const qvHMACKey& macKey, const uint8_t* chunk, uint32_t length, uint8_t* mac) {
  const uint32_t tail = QV_CHUNK_HEADER_SIZE + QV_DATA_MAC_SIZE;
  return macKey.compute(chunk, QV_CHUNK_HEADER_SIZE, chunk + tail, length - tail, mac, QV_DATA_MAC_SIZE);
}

// The MAC's HMAC has the hash's kind number; an unkeyed key fails every MAC.
qvHMACKey qvDataChunk_MacKey(const qvHash* hash, const uint8_t* keyMaterial) {
  qvHMACKey key;
  if (hash && keyMaterial) key.init(static_cast<int>(hash->getKind()), keyMaterial, QV_KEY_MATERIAL_SIZE);
  return key;
}

// Usable primitives: a block the IV can be cut from and the out buffers hold.
bool qvDataChunk_Usable(const qvCipher* cipher, const qvHash* hash) {
  return cipher && hash && cipher->getBlockSize() > 0 && cipher->getBlockSize() <= QV_MAX_CIPHER_BLOCK;
}

}  // namespace

bool qvChunk::serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const {
  return qvChunk_Write(*this, buffer, size, offset);
}

bool qvChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
  return qvChunk_Read(*this, buffer, size, offset);
}

uint32_t qvChunk::getHeaderSize() {
  static const uint32_t s_size = [] {
    const qvChunk header;
    uint32_t at = 0;
    header.serialize(nullptr, 0, at);
    return at;
  }();
  return s_size;
}

bool qvInitChunk::serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const {
  return qvChunk_Write(*this, buffer, size, offset);
}

bool qvInitChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
  return qvChunk_Read(*this, buffer, size, offset);
}

bool qvInitAckChunk::serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const {
  return qvChunk_Write(*this, buffer, size, offset);
}

bool qvInitAckChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
  return qvChunk_Read(*this, buffer, size, offset);
}

bool qvInitAckChunk::computeMac(int hmacKind, const qvAssociationCookieSecret& secret, uint8_t* out) const {
  // The covered fields as they go on the wire: timestamp, five tags, address.
  uint8_t covered[4 + 5 * 2 + QV_SOCKET_ADDRESS_SIZE];
  qvChunkOut w{covered, sizeof(covered), 0};
  if (!w.u32(timestamp) || !w.u16(initiateTag) || !w.u16(cookieLocalTag) || !w.u16(cookiePeerTag) ||
      !w.u16(localTieTag) || !w.u16(peerTieTag) || !w.address(address))
    return false;
  qvHMACFactory factory(hmacKind, secret.bytes, QV_COOKIE_SECRET_SIZE);
  qvHMAC* hmac = factory.get();
  uint32_t length = QV_COOKIE_MAC_SIZE;
  return hmac && hmac->update(covered, w.at) && hmac->final(out, length) && length == QV_COOKIE_MAC_SIZE;
}

bool qvInitAckChunk::sign(int hmacKind, const qvAssociationCookieSecret& secret) {
  return computeMac(hmacKind, secret, mac);
}

bool qvInitAckChunk::verify(int hmacKind, const qvAssociationCookieSecret& secret) const {
  uint8_t expected[QV_COOKIE_MAC_SIZE];
  if (!computeMac(hmacKind, secret, expected)) return false;
  uint8_t diff = 0;
  for (uint32_t i = 0; i < QV_COOKIE_MAC_SIZE; i++) diff |= static_cast<uint8_t>(expected[i] ^ mac[i]);
  return diff == 0;
}

bool qvCookieEchoChunk::serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const {
  return qvChunk_Write(*this, buffer, size, offset);
}

bool qvCookieEchoChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
  return qvChunk_Read(*this, buffer, size, offset);
}

bool qvCookieAckChunk::serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const {
  return qvChunk_Write(*this, buffer, size, offset);
}

bool qvCookieAckChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
  return qvChunk_Read(*this, buffer, size, offset);
}

bool qvAbortChunk::serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const {
  return qvChunk_Write(*this, buffer, size, offset);
}

bool qvAbortChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
  return qvChunk_Read(*this, buffer, size, offset);
}

bool qvDataChunk::serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const {
  return qvChunk_Write(*this, buffer, size, offset);
}

bool qvDataChunk::deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) {
  return qvChunk_Read(*this, buffer, size, offset);
}

uint32_t qvDataChunk::encode(const qvSequenceNumber& n, const uint8_t* keyMaterial, qvCipher* cipher, qvHash* hash,
                             const uint8_t* payload, uint32_t payloadLength, uint8_t* out, uint32_t outSize) {
  if (!keyMaterial) return 0;
  return encode(n, qvDataChunk_MacKey(hash, keyMaterial), cipher, hash, payload, payloadLength, out, outSize);
}

uint32_t qvDataChunk::encode(const qvSequenceNumber& n, const qvHMACKey& macKey, qvCipher* cipher, qvHash* hash,
                             const uint8_t* payload, uint32_t payloadLength, uint8_t* out, uint32_t outSize) {
  // 1. L and the sizes.
  if (!qvDataChunk_Usable(cipher, hash) || !payload || !out || payloadLength < 2) return 0;
  const uint32_t blockSize = cipher->getBlockSize();
  const uint32_t plain = static_cast<uint32_t>(payload[0] | payload[1] << 8);
  if (plain > payloadLength - 2) return 0;
  const uint32_t clear = payloadLength - 2 - plain;
  const uint32_t padded = qvDataChunk_PaddedLength(plain, blockSize);
  const uint64_t total = uint64_t{QV_DATA_CHUNK_FIXED_SIZE} + padded + clear;
  if (total > outSize) return 0;
  // 2. IV.
  sequence = static_cast<uint16_t>(n.get());
  fullSequence = n;
  plainLength = static_cast<uint16_t>(plain);
  uint8_t iv[QV_MAX_CIPHER_BLOCK];
  if (!qvDataChunk_MakeIV(hash, n.get(), tag, blockSize, iv)) return 0;
  // 3. Header, MAC placeholder, L, plaintext and its padding, clear part.
  std::memset(mac, 0, sizeof(mac));
  uint32_t at = 0;
  if (!serialize(out, outSize, at)) return 0;
  std::memcpy(out + at, payload + 2, plain);
  std::memset(out + at + plain, 0x01, padded - plain);
  std::memcpy(out + at + padded, payload + 2 + plain, clear);
  // 4. Encipher in place.
  if (padded > 0 && !cipher->encrypt(iv, out + at, out + at, padded)) return 0;
  // 5. MAC.
  const uint32_t length = static_cast<uint32_t>(total);
  if (!qvDataChunk_Mac(macKey, out, length, mac)) return 0;
  std::memcpy(out + QV_CHUNK_HEADER_SIZE, mac, QV_DATA_MAC_SIZE);
  // 6.
  return length;
}

uint32_t qvDataChunk::decode(const uint8_t* datagram, uint32_t length, const qvSequenceNumber& reference,
                             const uint8_t* keyMaterial, qvCipher* cipher, qvHash* hash, uint8_t* out,
                             uint32_t outCapacity) {
  if (!keyMaterial) return 0;
  return decode(datagram, length, reference, qvDataChunk_MacKey(hash, keyMaterial), cipher, hash, out, outCapacity);
}

uint32_t qvDataChunk::decode(const uint8_t* datagram, uint32_t length, const qvSequenceNumber& reference,
                             const qvHMACKey& macKey, qvCipher* cipher, qvHash* hash, uint8_t* out,
                             uint32_t outCapacity) {
  if (!qvDataChunk_Usable(cipher, hash) || !datagram || !out) return 0;
  // 1. Header, MAC, L; the ciphertext must fit.
  uint32_t at = 0;
  if (!deserialize(datagram, length, at)) return 0;
  const uint32_t blockSize = cipher->getBlockSize();
  const uint32_t padded = qvDataChunk_PaddedLength(plainLength, blockSize);
  if (padded > length - QV_DATA_CHUNK_FIXED_SIZE) return 0;
  const uint32_t clear = length - QV_DATA_CHUNK_FIXED_SIZE - padded;
  // 2. Room for the payload and the decrypted padding.
  if (uint64_t{2} + plainLength + clear + blockSize > outCapacity) return 0;
  // 3. Full number and IV.
  fullSequence = qvSequenceNumber::fromTruncated(reference, sequence, QV_SEQUENCE_WIRE_BITS);
  uint8_t iv[QV_MAX_CIPHER_BLOCK];
  if (!qvDataChunk_MakeIV(hash, fullSequence.get(), tag, blockSize, iv)) return 0;
  // 4. MAC before anything is decrypted, every byte compared.
  uint8_t expected[QV_DATA_MAC_SIZE];
  if (!qvDataChunk_Mac(macKey, datagram, length, expected)) return 0;
  uint8_t diff = 0;
  for (uint32_t i = 0; i < QV_DATA_MAC_SIZE; i++) diff |= static_cast<uint8_t>(expected[i] ^ mac[i]);
  if (diff != 0) return 0;
  // 5. Plaintext at 2, the clear part over the padding, L at 0.
  const uint8_t* body = datagram + QV_DATA_CHUNK_FIXED_SIZE;
  if (padded > 0 && !cipher->decrypt(iv, body, out + 2, padded)) return 0;
  std::memmove(out + 2 + plainLength, body + padded, clear);
  out[0] = static_cast<uint8_t>(plainLength);
  out[1] = static_cast<uint8_t>(plainLength >> 8);
  // 6.
  return 2 + plainLength + clear;
}
