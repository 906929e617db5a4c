#pragma once
// Unreliable messages: the sender numbers them as they leave, the receiver keeps only those
// newer than the newest it accepted (older ones go to a late list when asked). Every list
// holds at most QV_MSG_MAX_QUEUED chunks and drops its oldest to take a new one, so a peer
// that never reads, or a link that never drains, costs a bounded amount.

#include <cstdint>

#include "online/peer/qv_msg_packet.h"

constexpr uint32_t QV_MSG_MAX_QUEUED = 256;
constexpr uint32_t QV_MSG_UNRELIABLE_NONE = 0xFFFFFFFFu;

// Oldest first; a push onto a full list drops the oldest.
class qvMsgChunkList {
 public:
  // True when the oldest entry was dropped to make room.
  bool push(const qvMsgDataChunkRef& chunk);
  bool pop(qvMsgDataChunkRef& out);
  const qvMsgDataChunkRef* front() const { return m_count ? &m_items[m_first] : nullptr; }
  void clear();
  uint32_t getCount() const { return m_count; }
  uint32_t getDropped() const { return m_dropped; }

 private:
  qvMsgDataChunkRef m_items[QV_MSG_MAX_QUEUED];
  uint32_t m_first = 0;
  uint32_t m_count = 0;
  uint32_t m_dropped = 0;
};

class qvMsgUnreliableSendQueue {
 public:
  virtual ~qvMsgUnreliableSendQueue() = default;
  void enqueue(const qvMsgDataChunkRef& chunk) { m_list.push(chunk); }
  void flush(qvMsgPacket& packet);
  void reset();
  uint32_t getCount() const { return m_list.getCount(); }
  uint32_t getDropped() const { return m_list.getDropped(); }

 private:
  uint32_t m_next = 0;
  qvMsgChunkList m_list;
};

class qvMsgUnreliableReceiveQueue {
 public:
  virtual ~qvMsgUnreliableReceiveQueue() = default;
  bool receive(const qvMsgDataChunkRef& chunk, bool keepLate);
  bool takeReady(qvMsgDataChunkRef& out) { return m_ready.pop(out); }
  bool takeLate(qvMsgDataChunkRef& out) { return m_late.pop(out); }
  void reset();
  uint32_t getReadyCount() const { return m_ready.getCount(); }
  uint32_t getLateCount() const { return m_late.getCount(); }

 private:
  uint32_t m_last = QV_MSG_UNRELIABLE_NONE;
  qvMsgChunkList m_ready;
  qvMsgChunkList m_late;
};
