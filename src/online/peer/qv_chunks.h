#pragma once
// The chunks of a secured datagram association: one chunk a datagram, a 6-byte header and
// the fields of its type, integers least significant byte first. Writing into no buffer only
// advances the offset (sizes are measured so); a read or write that would pass the end fails
// and leaves the caller's offset as it was.

#include <cstdint>

#include "online/peer/qv_sequence.h"
#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_ecc.h"
#include "online/services/foundation/qv_session_key.h"

class qvCipher;
class qvHash;
class qvHMACKey;

constexpr uint8_t QV_CHUNK_INIT = 1;
constexpr uint8_t QV_CHUNK_INIT_ACK = 2;
constexpr uint8_t QV_CHUNK_COOKIE_ECHO = 3;
constexpr uint8_t QV_CHUNK_COOKIE_ACK = 4;
constexpr uint8_t QV_CHUNK_ABORT = 5;
constexpr uint8_t QV_CHUNK_DATA = 6;
constexpr uint8_t QV_CHUNK_KEEP_ALIVE = 7;
constexpr uint8_t QV_CHUNK_VERSION = 2;

constexpr uint32_t QV_CHUNK_HEADER_SIZE = 6;
constexpr uint32_t QV_INIT_CHUNK_SIZE = 16;
constexpr uint32_t QV_INIT_ACK_CHUNK_SIZE = 50;
constexpr uint32_t QV_COOKIE_ECHO_CHUNK_SIZE = 201;
constexpr uint32_t QV_COOKIE_ACK_CHUNK_SIZE = 114;
constexpr uint32_t QV_ABORT_CHUNK_SIZE = 15;
constexpr uint32_t QV_DATA_CHUNK_FIXED_SIZE = 16;
// Every chunk is built in a buffer of this size.
constexpr uint32_t QV_CHUNK_BUFFER_SIZE = 1296;
constexpr uint32_t QV_COOKIE_MAC_SIZE = 16;
constexpr uint32_t QV_DATA_MAC_SIZE = 8;
constexpr uint32_t QV_KEY_MATERIAL_SIZE = 24;
constexpr uint32_t QV_COOKIE_SECRET_SIZE = 16;
constexpr uint32_t QV_MAX_CIPHER_BLOCK = 16;
constexpr uint32_t QV_PUBLIC_KEY_BLOCK_SIZE = QV_ECC_EXPORT_SIZE;

// The process's key of the state cookies it issues.
struct qvAssociationCookieSecret {
  uint8_t bytes[QV_COOKIE_SECRET_SIZE];
};

class qvChunk {
 public:
  QV_MEMORY_CLASS_ALLOCATION
  explicit qvChunk(uint8_t chunkType = 0, uint16_t chunkTag = 0) : type(chunkType), tag(chunkTag) {}
  virtual ~qvChunk() = default;
  // The header alone; each type adds its fields.
  virtual bool serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const;
  virtual bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset);
  static uint32_t getHeaderSize();

  uint8_t type;
  uint8_t version = QV_CHUNK_VERSION;  // not examined on receipt
  uint16_t tag;                         // the receiver's local tag
  uint16_t sequence = 0;                // DATA only: low 16 bits of the sender's number
};

class qvInitChunk : public qvChunk {
 public:
  qvInitChunk() : qvChunk(QV_CHUNK_INIT) {}
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const override;
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;

  uint16_t initiateTag = 0;
  qvSessionKeyId keyId;
};

// Bytes 6 to 49 are the state cookie.
class qvInitAckChunk : public qvChunk {
 public:
  qvInitAckChunk() : qvChunk(QV_CHUNK_INIT_ACK) {}
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const override;
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;
  // The cookie MAC over timestamp, the five tags and the address (not the key id), keyed with
  // the secret by an HMAC of the given kind; fails for an HMAC kind that does not exist.
  bool sign(int hmacKind, const qvAssociationCookieSecret& secret);
  // All 16 bytes must match.
  bool verify(int hmacKind, const qvAssociationCookieSecret& secret) const;

  uint32_t timestamp = 0;  // low 32 bits of the responder's millisecond clock
  uint8_t mac[QV_COOKIE_MAC_SIZE] = {};
  uint16_t initiateTag = 0;
  uint16_t cookieLocalTag = 0;
  uint16_t cookiePeerTag = 0;
  uint16_t localTieTag = 0;
  uint16_t peerTieTag = 0;
  qvSocketAddress address;  // where the INIT came from
  qvSessionKeyId keyId;

 private:
  bool computeMac(int hmacKind, const qvAssociationCookieSecret& secret, uint8_t* out) const;
};

class qvCookieEchoChunk : public qvChunk {
 public:
  qvCookieEchoChunk() : qvChunk(QV_CHUNK_COOKIE_ECHO) {}
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const override;
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;

  qvInitAckChunk initAck;                       // as received, its own header included
  uint8_t peerAddress[QV_PEER_ADDRESS_SIZE] = {};  // the sender's record, parsed by the receiver
  qvSessionKeyId keyId;
  uint8_t publicKey[QV_PUBLIC_KEY_BLOCK_SIZE] = {};
};

class qvCookieAckChunk : public qvChunk {
 public:
  qvCookieAckChunk() : qvChunk(QV_CHUNK_COOKIE_ACK) {}
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const override;
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;

  uint8_t publicKey[QV_PUBLIC_KEY_BLOCK_SIZE] = {};
  qvSessionKeyId keyId;
};

class qvAbortChunk : public qvChunk {
 public:
  qvAbortChunk() : qvChunk(QV_CHUNK_ABORT) {}
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const override;
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;

  uint8_t reason = 0;
  qvSessionKeyId keyId;
};

// DATA: header, 8-byte MAC, u16 L, the ciphertext of L bytes padded with 0x01 to whole
// blocks, then the clear rest. A payload is laid out as bytes 14 onward before encryption:
// u16 L, L bytes to encipher, the bytes to send in clear.
class qvDataChunk : public qvChunk {
 public:
  qvDataChunk() : qvChunk(QV_CHUNK_DATA) {}
  // Header, MAC and L.
  bool serialize(uint8_t* buffer, uint32_t size, uint32_t& offset) const override;
  bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t& offset) override;

  // Writes the chunk for full number n (the header carries its low 16 bits) into out, which
  // must hold 16 + P + R bytes; the chunk length, or 0 when it cannot be built. The cipher is
  // keyed; the MAC's HMAC has the hash's kind number, keyed with the key material.
  uint32_t encode(const qvSequenceNumber& n, const uint8_t* keyMaterial, qvCipher* cipher, qvHash* hash,
                  const uint8_t* payload, uint32_t payloadLength, uint8_t* out, uint32_t outSize);
  // Reads a received chunk: the payload layout into out, its length, or 0 for a chunk that
  // fails a size check or the MAC (nothing is decrypted then). The header's number is
  // extended against reference; the full number is left in fullSequence.
  uint32_t decode(const uint8_t* datagram, uint32_t length, const qvSequenceNumber& reference,
                  const uint8_t* keyMaterial, qvCipher* cipher, qvHash* hash, uint8_t* out, uint32_t outCapacity);
  // The same with the MAC's HMAC keyed once by the caller (the key material under the hash's
  // kind), as an association does for all its chunks.
  uint32_t encode(const qvSequenceNumber& n, const qvHMACKey& macKey, qvCipher* cipher, qvHash* hash,
                  const uint8_t* payload, uint32_t payloadLength, uint8_t* out, uint32_t outSize);
  uint32_t decode(const uint8_t* datagram, uint32_t length, const qvSequenceNumber& reference, const qvHMACKey& macKey,
                  qvCipher* cipher, qvHash* hash, uint8_t* out, uint32_t outCapacity);

  uint8_t mac[QV_DATA_MAC_SIZE] = {};
  uint16_t plainLength = 0;  // L
  qvSequenceNumber fullSequence;
};
