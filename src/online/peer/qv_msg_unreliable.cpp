/*
 * Chunks wait in fixed rings. The send side numbers a chunk as it goes into a packet, and the
 * receive side widens that 16-bit number against the newest accepted one to sort the chunk into
 * the ready list, the late list or neither.
 */
#include "online/peer/qv_msg_unreliable.h"

#include "online/peer/qv_sequence.h"
#include "online/services/foundation/qv_log.h"

bool qvMsgChunkList::push(const qvMsgDataChunkRef& chunk) {
  bool dropped = false;
  if (m_count == QV_MSG_MAX_QUEUED) {
    qvLogMessage("QV_MSG_MAX_QUEUED reached: oldest dropped");
    m_items[m_first].reset();
    m_first = (m_first + 1) % QV_MSG_MAX_QUEUED;
    m_count--;
    m_dropped++;
    dropped = true;
  }
  m_items[(m_first + m_count) % QV_MSG_MAX_QUEUED] = chunk;
  m_count++;
  return dropped;
}

bool qvMsgChunkList::pop(qvMsgDataChunkRef& out) {
  if (m_count == 0) return false;
  out = m_items[m_first];
  m_items[m_first].reset();
  m_first = (m_first + 1) % QV_MSG_MAX_QUEUED;
  m_count--;
  return true;
}

void qvMsgChunkList::clear() {
  qvMsgDataChunkRef c;
  while (pop(c)) {
  }
  m_first = 0;
}

void qvMsgUnreliableSendQueue::flush(qvMsgPacket& packet) {
  while (const qvMsgDataChunkRef* first = m_list.front()) {
    (*first)->setSequence(static_cast<uint16_t>(m_next));
    // A refused chunk stays at the front and m_next does not move, so the next flush gives it the
    // same number again and the sequence keeps no hole.
    if (!packet.addChunk(*first)) return;
    m_next++;
    qvMsgDataChunkRef gone;
    m_list.pop(gone);
  }
}

void qvMsgUnreliableSendQueue::reset() {
  m_next = 0;
  m_list.clear();
}

bool qvMsgUnreliableReceiveQueue::receive(const qvMsgDataChunkRef& chunk, bool keepLate) {
  const qvSequenceNumber last(m_last);
  const qvSequenceNumber s = qvSequenceNumber::fromTruncated(last, chunk->getSequence(), QV_SEQUENCE_WIRE_BITS);
  // A duplicate of the newest is not greater, so it counts as late too.
  if (s > last) {
    m_ready.push(chunk);
    m_last = s.get();
  } else if (keepLate) {
    m_late.push(chunk);
  }
  return true;
}

void qvMsgUnreliableReceiveQueue::reset() {
  m_last = QV_MSG_UNRELIABLE_NONE;
  m_ready.clear();
  m_late.clear();
}
