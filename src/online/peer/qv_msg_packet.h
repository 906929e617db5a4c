#pragma once
// The message association's wire form: a packet {u16 control length, u32 verification tag,
// chunks} followed by the DATA chunks' payloads, every chunk kind, and the state cookie the
// answering side hands out and checks by its HMAC when it comes back. Little-endian, no padding.

#include <cstdint>

#include "online/peer/qv_message.h"
#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_referencable.h"

constexpr uint8_t QV_MSG_CHUNK_FILLER = 1;
constexpr uint8_t QV_MSG_CHUNK_DATA = 2;
constexpr uint8_t QV_MSG_CHUNK_INIT = 3;
constexpr uint8_t QV_MSG_CHUNK_INIT_ACK = 4;
constexpr uint8_t QV_MSG_CHUNK_SACK = 5;
constexpr uint8_t QV_MSG_CHUNK_HEARTBEAT = 6;
constexpr uint8_t QV_MSG_CHUNK_HEARTBEAT_ACK = 7;
constexpr uint8_t QV_MSG_CHUNK_STOP_A = 8;  // known, no reader: reading ends there
constexpr uint8_t QV_MSG_CHUNK_SHUTDOWN = 9;
constexpr uint8_t QV_MSG_CHUNK_SHUTDOWN_ACK = 10;
constexpr uint8_t QV_MSG_CHUNK_SHUTDOWN_COMPLETE = 11;
constexpr uint8_t QV_MSG_CHUNK_STOP_B = 12;
constexpr uint8_t QV_MSG_CHUNK_COOKIE_ECHO = 13;
constexpr uint8_t QV_MSG_CHUNK_COOKIE_ACK = 14;

constexpr uint8_t QV_MSG_DATA_UNRELIABLE = 1;
constexpr uint8_t QV_MSG_DATA_HEADER = 2;
constexpr uint8_t QV_MSG_DATA_PAYLOAD = 4;

constexpr uint32_t QV_MSG_PACKET_HEADER_SIZE = 6;
constexpr uint32_t QV_MSG_PACKET_MIN_SIZE = 7;
// Chunks and filler bytes one parse reads; the rest of the control part is ignored.
constexpr uint32_t QV_MSG_PARSE_CHUNK_LIMIT = 100;
// Chunks one packet holds: a 1264-byte packet of 4-byte chunks has 314.
constexpr uint32_t QV_MSG_PACKET_MAX_CHUNKS = 320;
constexpr uint32_t QV_MSG_COOKIE_SIZE = 40;
constexpr uint32_t QV_MSG_COOKIE_KEY_SIZE = 20;
constexpr uint32_t QV_MSG_SACK_SIZE = 15;
// Gap blocks one SACK carries; a window of 128 slots makes at most 64.
constexpr uint32_t QV_MSG_SACK_MAX_GAP_BLOCKS = 64;

// The one-or-two-byte length: below 128 one byte, else (v >> 8) | 0x80 and v & 0xFF.
namespace varUInt15 {
inline uint32_t size(uint32_t value) { return value < 128 ? 1 : 2; }
bool write(uint8_t* buffer, uint32_t capacity, uint32_t& position, uint32_t value);
bool read(const uint8_t* buffer, uint32_t size, uint32_t& position, uint32_t& value);
}  // namespace varUInt15

class qvMsgStateCookie : public qvReferencable {
 public:
  qvMsgStateCookie() = default;
  qvMsgStateCookie(uint32_t tag, uint32_t peerTag, uint32_t localTieTag, uint32_t peerTieTag)
      : m_tag(tag), m_peerTag(peerTag), m_localTieTag(localTieTag), m_peerTieTag(peerTieTag) {}
  // 40 bytes, also without a buffer; 0 when they do not fit.
  uint32_t write(uint8_t* buffer, uint32_t capacity) const;
  // Fails on a short buffer or a wrong HMAC.
  bool read(const uint8_t* bytes, uint32_t size, uint32_t& position);
  uint32_t getTag() const { return m_tag; }
  uint32_t getPeerTag() const { return m_peerTag; }
  uint32_t getLocalTieTag() const { return m_localTieTag; }
  uint32_t getPeerTieTag() const { return m_peerTieTag; }

 private:
  uint32_t m_tag = 0;
  uint32_t m_peerTag = 0;
  uint32_t m_localTieTag = 0;
  uint32_t m_peerTieTag = 0;
};

class qvMsgChunk : public qvReferencable {
 public:
  explicit qvMsgChunk(uint32_t type) : m_type(type) {}
  virtual uint32_t getType() const { return m_type; }
  // Bytes written; without a buffer the size it would write; 0 when it does not fit.
  virtual uint32_t write(uint8_t* buffer, uint32_t capacity) const;
  // Reads from position up to size (the end of the control part).
  virtual bool read(const uint8_t* buffer, uint32_t size, uint32_t& position);
  // What the chunk takes in a packet; DATA adds its payload.
  virtual uint32_t getSize() const { return write(nullptr, 0); }
  // 0 when there is no byte.
  static uint8_t peekType(const uint8_t* bytes, uint32_t size);

 protected:
  uint32_t m_type;
};
using qvMsgChunkRef = qvReference<qvMsgChunk>;

// The 4-byte kinds {type, flags, u16 0}.
class qvMsgPlainChunk : public qvMsgChunk {
 public:
  explicit qvMsgPlainChunk(uint32_t type) : qvMsgChunk(type) {}
  uint32_t write(uint8_t* buffer, uint32_t capacity) const override;
  bool read(const uint8_t* buffer, uint32_t size, uint32_t& position) override;

 protected:
  uint8_t m_flags = 0;
};

class qvMsgHeartbeatChunk : public qvMsgPlainChunk {
 public:
  qvMsgHeartbeatChunk() : qvMsgPlainChunk(QV_MSG_CHUNK_HEARTBEAT) {}
};
class qvMsgHeartbeatAckChunk : public qvMsgPlainChunk {
 public:
  qvMsgHeartbeatAckChunk() : qvMsgPlainChunk(QV_MSG_CHUNK_HEARTBEAT_ACK) {}
};
class qvMsgShutdownChunk : public qvMsgPlainChunk {
 public:
  qvMsgShutdownChunk() : qvMsgPlainChunk(QV_MSG_CHUNK_SHUTDOWN) {}
};
class qvMsgShutdownAckChunk : public qvMsgPlainChunk {
 public:
  qvMsgShutdownAckChunk() : qvMsgPlainChunk(QV_MSG_CHUNK_SHUTDOWN_ACK) {}
};
class qvMsgShutdownCompleteChunk : public qvMsgPlainChunk {
 public:
  qvMsgShutdownCompleteChunk() : qvMsgPlainChunk(QV_MSG_CHUNK_SHUTDOWN_COMPLETE) {}
};
class qvMsgCookieAckChunk : public qvMsgPlainChunk {
 public:
  qvMsgCookieAckChunk() : qvMsgPlainChunk(QV_MSG_CHUNK_COOKIE_ACK) {}
};

class qvMsgDataChunk : public qvMsgChunk {
 public:
  qvMsgDataChunk() : qvMsgChunk(QV_MSG_CHUNK_DATA) {}
  qvMsgDataChunk(const qvMessageRef& message, bool unreliable)
      : qvMsgChunk(QV_MSG_CHUNK_DATA), m_message(message), m_flags(unreliable ? QV_MSG_DATA_UNRELIABLE : 0) {}
  uint32_t write(uint8_t* buffer, uint32_t capacity) const override;
  // A DATA chunk is read with readWithPayload.
  bool read(const uint8_t*, uint32_t, uint32_t&) override { return false; }
  uint32_t getSize() const override { return write(nullptr, 0) + getPayloadLength(); }
  // Also takes its payload from the payload region at payloadPosition.
  bool readWithPayload(const uint8_t* control, uint32_t size, uint32_t& position, const uint8_t* payload,
                       uint32_t payloadSize, uint32_t& payloadPosition);
  uint32_t getPayloadLength() const;
  const uint8_t* getPayloadBytes() const;

  const qvMessageRef& getMessage() const { return m_message; }
  bool isUnreliable() const { return (m_flags & QV_MSG_DATA_UNRELIABLE) != 0; }
  uint16_t getSequence() const { return m_sequence; }
  void setSequence(uint16_t sequence) { m_sequence = sequence; }

 private:
  uint32_t getHeaderLength() const;

  qvMessageRef m_message;
  uint8_t m_flags = 0;
  uint16_t m_sequence = 0;
};
using qvMsgDataChunkRef = qvReference<qvMsgDataChunk>;

class qvMsgInitChunk : public qvMsgChunk {
 public:
  explicit qvMsgInitChunk(uint32_t initiateTag = 0) : qvMsgChunk(QV_MSG_CHUNK_INIT), m_initiateTag(initiateTag) {}
  uint32_t write(uint8_t* buffer, uint32_t capacity) const override;
  bool read(const uint8_t* buffer, uint32_t size, uint32_t& position) override;
  uint32_t getInitiateTag() const { return m_initiateTag; }

 private:
  uint32_t m_initiateTag;
  uint8_t m_flags = 0;
};

class qvMsgInitAckChunk : public qvMsgChunk {
 public:
  qvMsgInitAckChunk() : qvMsgChunk(QV_MSG_CHUNK_INIT_ACK) {}
  // Built locally: the cookie is written with the chunk; answeredTag goes on its packet.
  qvMsgInitAckChunk(uint32_t initiateTag, const qvReference<qvMsgStateCookie>& cookie, uint32_t answeredTag)
      : qvMsgChunk(QV_MSG_CHUNK_INIT_ACK), m_initiateTag(initiateTag), m_cookie(cookie), m_answeredTag(answeredTag) {}
  uint32_t write(uint8_t* buffer, uint32_t capacity) const override;
  bool read(const uint8_t* buffer, uint32_t size, uint32_t& position) override;
  uint32_t getInitiateTag() const { return m_initiateTag; }
  uint32_t getAnsweredTag() const { return m_answeredTag; }
  // The cookie bytes as received; none for a chunk built locally.
  const qvReference<qvByteBuffer>& getCookieBytes() const { return m_cookieBytes; }

 private:
  uint32_t m_initiateTag = 0;
  uint8_t m_flags = 0;
  qvReference<qvByteBuffer> m_cookieBytes;
  qvReference<qvMsgStateCookie> m_cookie;
  uint32_t m_answeredTag = 0;
};

class qvMsgCookieEchoChunk : public qvMsgChunk {
 public:
  qvMsgCookieEchoChunk() : qvMsgChunk(QV_MSG_CHUNK_COOKIE_ECHO) {}
  explicit qvMsgCookieEchoChunk(const qvReference<qvByteBuffer>& bytes)
      : qvMsgChunk(QV_MSG_CHUNK_COOKIE_ECHO), m_cookieBytes(bytes) {}
  uint32_t write(uint8_t* buffer, uint32_t capacity) const override;
  // Verifies the cookie; a length other than 40 fails.
  bool read(const uint8_t* buffer, uint32_t size, uint32_t& position) override;
  const qvReference<qvMsgStateCookie>& getCookie() const { return m_cookie; }

 private:
  uint8_t m_flags = 0;
  qvReference<qvByteBuffer> m_cookieBytes;
  qvReference<qvMsgStateCookie> m_cookie;
};

struct qvMsgGapBlock {
  uint32_t start;
  uint32_t end;
};

class qvMsgSackChunk : public qvMsgChunk {
 public:
  qvMsgSackChunk() : qvMsgChunk(QV_MSG_CHUNK_SACK) {}
  uint32_t write(uint8_t* buffer, uint32_t capacity) const override;
  // More gap blocks than QV_MSG_SACK_MAX_GAP_BLOCKS fail the read.
  bool read(const uint8_t* buffer, uint32_t size, uint32_t& position) override;
  bool addGapBlock(uint32_t start, uint32_t end);

  uint16_t getCumulative() const { return m_cumulative; }
  void setCumulative(uint16_t value) { m_cumulative = value; }
  uint32_t getWindow() const { return m_window; }
  void setWindow(uint32_t window) { m_window = window; }
  uint32_t getGapBlockCount() const { return m_gapCount; }
  const qvMsgGapBlock& getGapBlock(uint32_t i) const { return m_gaps[i]; }

 private:
  uint8_t m_flags = 0;
  uint16_t m_cumulative = 0;
  qvMsgGapBlock m_gaps[QV_MSG_SACK_MAX_GAP_BLOCKS] = {};
  uint32_t m_gapCount = 0;
  uint32_t m_window = 0;
};
using qvMsgSackChunkRef = qvReference<qvMsgSackChunk>;

class qvMsgPacket {
 public:
  // For reading: empty, tag 0.
  qvMsgPacket() = default;
  qvMsgPacket(uint32_t tag, uint32_t capacity)
      : m_tag(tag), m_budget(capacity > QV_MSG_PACKET_HEADER_SIZE ? capacity - QV_MSG_PACKET_HEADER_SIZE : 0) {}
  virtual ~qvMsgPacket() = default;
  qvMsgPacket(const qvMsgPacket&) = delete;
  qvMsgPacket& operator=(const qvMsgPacket&) = delete;

  // False, nothing changed, when the chunk does not fit the budget or the packet holds as
  // many chunks as a reader reads.
  bool addChunk(const qvMsgChunkRef& chunk);
  bool popChunk(qvMsgChunkRef& out);
  bool isEmpty() const { return m_count == 0; }
  uint32_t getTag() const { return m_tag; }
  uint32_t getChunkCount() const { return m_count; }
  // The datagram size, 0 on failure.
  uint32_t write(uint8_t* buffer, uint32_t capacity) const;
  bool parse(const uint8_t* bytes, uint32_t size);

 private:
  bool append(const qvMsgChunkRef& chunk);
  void clear();
  const qvMsgChunkRef& at(uint32_t i) const { return m_chunks[(m_first + i) % QV_MSG_PACKET_MAX_CHUNKS]; }

  qvMsgChunkRef m_chunks[QV_MSG_PACKET_MAX_CHUNKS];
  uint32_t m_first = 0;
  uint32_t m_count = 0;
  uint32_t m_tag = 0;
  uint32_t m_budget = 0;
  uint32_t m_used = QV_MSG_PACKET_HEADER_SIZE;
};
