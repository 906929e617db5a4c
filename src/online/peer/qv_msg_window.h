#pragma once
// Reliable delivery: the sender keeps every DATA chunk in a 128-slot window until the peer
// acknowledges it, resends after a time-out or three reports of a gap, and paces new data by
// the peer's free buffer and a congestion window; the receiver hands chunks on strictly in
// order and answers with SACKs (cumulative number, gap blocks, free buffer).

#include <cstdint>

#include "online/peer/qv_msg_packet.h"
#include "online/services/foundation/qv_platform.h"

constexpr uint32_t QV_MSG_WINDOW_SLOTS = 128;
// The path's datagram size that the congestion rules count in.
constexpr int64_t QV_MSG_PATH_SIZE = 1296;
constexpr int64_t QV_MSG_RECEIVE_BUFFER_LIMIT = 15000;
constexpr int64_t QV_MSG_INITIAL_WINDOW = 2592;
constexpr int64_t QV_MSG_MIN_THRESHOLD = 2592;
constexpr int64_t QV_MSG_IDLE_MIN_WINDOW = 5184;
constexpr float QV_MSG_INITIAL_TIMEOUT = 0.3f;
constexpr float QV_MSG_MAX_TIMEOUT = 2.0f;
constexpr float QV_MSG_IDLE_SECONDS = 1.0f;
constexpr uint8_t QV_MSG_FAST_RETRANSMIT_MISSES = 3;

class qvMsgSendWindow {
 public:
  qvMsgSendWindow() { m_idle.start(); }
  // False when 128 chunks are unacknowledged.
  bool enqueue(const qvMsgDataChunkRef& chunk);
  void transmit(qvMsgPacket& packet);
  // False for a SACK that acknowledges what was never sent; sample 0 when there is none.
  bool processSack(const qvMsgSackChunk& sack, float& sample);
  bool allAcknowledged() const;
  void setRetransmitTimeout(float seconds) { m_timeout = seconds; }

  float getRetransmitTimeout() const { return m_timeout; }
  int64_t getCongestionWindow() const { return m_cwnd; }
  int64_t getThreshold() const { return m_threshold; }
  int64_t getBytesInFlight() const { return m_inFlight; }
  uint32_t getNextTsn() const { return m_next; }
  uint32_t getAckedBase() const { return m_base; }
  // Bytes sent again, for the link's statistics.
  uint64_t getRetransmittedBytes() const { return m_retransmitted; }
  uint8_t getMissCount(uint32_t tsn) const { return m_entries[tsn % QV_MSG_WINDOW_SLOTS].misses; }

 private:
  // Each entry's stopwatch is the microsecond it was started (0: stopped), so that one reading
  // of the clock serves a whole pass over the window.
  struct Entry {
    qvMsgDataChunkRef chunk;
    uint64_t watchStart = 0;
    uint8_t sends = 0;
    uint8_t misses = 0;
    uint8_t gapAcked = 0;
  };
  // The entry when it holds the chunk of this TSN.
  Entry* held(uint32_t tsn);
  bool resend(qvMsgPacket& packet, Entry& e, uint64_t now);
  void congestionEvent(bool timeout);
  void grow(int64_t acked);

  uint32_t m_base = 0xFFFFFFFFu;
  uint32_t m_next = 0;
  float m_timeout = QV_MSG_INITIAL_TIMEOUT;
  Entry m_entries[QV_MSG_WINDOW_SLOTS];
  int64_t m_peerWindow = QV_MSG_RECEIVE_BUFFER_LIMIT;
  int64_t m_inFlight = 0;
  int64_t m_partial = 0;
  int64_t m_threshold = QV_MSG_RECEIVE_BUFFER_LIMIT;
  int64_t m_cwnd = QV_MSG_INITIAL_WINDOW;
  qvStopwatch m_idle;
  uint64_t m_retransmitted = 0;
};

class qvMsgReceiveWindow {
 public:
  bool receive(const qvMsgDataChunkRef& chunk);
  void attachSack(qvMsgPacket& packet);
  bool popNext(qvMsgDataChunkRef& out);

  const qvMsgSackChunkRef& getPendingSack() const { return m_pending; }
  int64_t getBufferedBytes() const { return m_buffered; }

 private:
  void updateAck();

  uint32_t m_highest = 0xFFFFFFFFu;
  uint32_t m_cumulative = 0xFFFFFFFFu;
  uint32_t m_delivered = 0xFFFFFFFFu;
  qvMsgDataChunkRef m_slots[QV_MSG_WINDOW_SLOTS];
  int64_t m_buffered = 0;
  qvMsgSackChunkRef m_pending;
};
