/*
 * Reliable, ordered delivery over rings indexed by TSN modulo the slot count. On the sending side
 * enqueue numbers a chunk, transmit sends and resends it, and processSack releases it and adjusts
 * the congestion window. On the receiving side receive stores a chunk and rebuilds the pending
 * SACK, attachSack puts that SACK in an outgoing packet, and popNext hands chunks over in order.
 */
#include "online/peer/qv_msg_window.h"

#include "online/peer/qv_sequence.h"
#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_log.h"

// Wrapping order of 32-bit TSNs.
static int32_t Diff(uint32_t a, uint32_t b) {
  // Positive when a is ahead, also across the wrap: Diff(2, 0xFFFFFFFF) is 3. It holds while the
  // two are less than 2^31 apart.
  return static_cast<int32_t>(a - b);
}

// An entry's stopwatch read at the given time.
static float Elapsed(uint64_t start, uint64_t now) {
  // A start of 0 means the watch is not running, so such an entry never times out.
  return start ? qvClock::getElapsedSeconds(start, now) : 0.0f;
}

static uint32_t Extend(uint32_t reference, uint16_t wire) {
  return qvSequenceNumber::fromTruncated(qvSequenceNumber(reference), wire, QV_SEQUENCE_WIRE_BITS).get();
}

bool qvMsgSendWindow::enqueue(const qvMsgDataChunkRef& chunk) {
  Entry& e = m_entries[m_next % QV_MSG_WINDOW_SLOTS];
  // The slot stays taken until the TSN one full ring earlier is acknowledged; until then the chunk
  // is refused and no number is used up.
  if (e.chunk || !chunk) return false;
  chunk->setSequence(static_cast<uint16_t>(m_next));
  e.chunk = chunk;
  e.watchStart = 0;
  e.sends = 0;
  e.misses = 0;
  e.gapAcked = 0;
  m_next++;
  return true;
}

qvMsgSendWindow::Entry* qvMsgSendWindow::held(uint32_t tsn) {
  Entry& e = m_entries[tsn % QV_MSG_WINDOW_SLOTS];
  // TSNs a full ring apart share a slot, so the stored sequence must confirm that the entry is the
  // one asked for.
  if (!e.chunk || e.chunk->getSequence() != static_cast<uint16_t>(tsn)) return nullptr;
  return &e;
}

bool qvMsgSendWindow::allAcknowledged() const {
  for (uint32_t t = m_base + 1; Diff(t, m_next) < 0; t++) {
    if (m_entries[t % QV_MSG_WINDOW_SLOTS].chunk) return false;
  }
  return true;
}

// Half the window becomes the new threshold. Misses reported by SACKs continue from there, while a
// time-out falls back to a single path size.
void qvMsgSendWindow::congestionEvent(bool timeout) {
  m_threshold = m_cwnd / 2 > QV_MSG_MIN_THRESHOLD ? m_cwnd / 2 : QV_MSG_MIN_THRESHOLD;
  m_cwnd = timeout ? QV_MSG_PATH_SIZE : m_threshold;
  m_partial = 0;
}

// The first pass of transmit has already taken the lost chunk's size off m_inFlight; it is added
// back here only once the packet accepts the chunk.
bool qvMsgSendWindow::resend(qvMsgPacket& packet, Entry& e, uint64_t now) {
  if (!packet.addChunk(e.chunk)) return false;
  const int64_t size = e.chunk->getSize();
  e.misses = 0;
  if (e.sends < 255) e.sends++;
  e.watchStart = now;
  m_inFlight += size;
  m_retransmitted += static_cast<uint64_t>(size);
  return true;
}

void qvMsgSendWindow::transmit(qvMsgPacket& packet) {
  const uint64_t now = qvClock::getMicroseconds();
  bool fastLoss = false, timeoutLoss = false;
  for (uint32_t t = m_base + 1; Diff(t, m_next) < 0; t++) {
    Entry* e = held(t);
    if (!e) {
      if (m_entries[t % QV_MSG_WINDOW_SLOTS].chunk) qvLogMessage("send window: sequence mismatch");
      continue;
    }
    // First sends go out in TSN order, so nothing after an unsent entry has been sent.
    if (e->sends == 0) break;
    if (e->misses >= QV_MSG_FAST_RETRANSMIT_MISSES) {
      fastLoss = true;
      m_inFlight -= e->chunk->getSize();
    } else if (Elapsed(e->watchStart, now) > m_timeout) {
      timeoutLoss = true;
      m_inFlight -= e->chunk->getSize();
    }
  }
  // The sending pass judges by the time-out that found the loss: judged by the doubled one, a
  // lost chunk would wait until the time-out reached its cap before it left again.
  const float timeout = m_timeout;
  if (fastLoss) congestionEvent(false);
  if (timeoutLoss) {
    congestionEvent(true);
    m_timeout = m_timeout * 2 < QV_MSG_MAX_TIMEOUT ? m_timeout * 2 : QV_MSG_MAX_TIMEOUT;
  }
  bool added = false;
  for (uint32_t t = m_base + 1; Diff(t, m_next) < 0; t++) {
    Entry* e = held(t);
    if (!e) continue;
    if (e->sends > 0) {
      // A chunk missed often enough goes out regardless of the congestion window; a timed-out one
      // needs room in it.
      const bool due = e->misses >= QV_MSG_FAST_RETRANSMIT_MISSES ||
                       (Elapsed(e->watchStart, now) > timeout && m_inFlight < m_cwnd);
      if (!due) continue;
      if (!resend(packet, *e, now)) break;
      added = true;
      continue;
    }
    const int64_t size = e->chunk->getSize();
    bool last = false;
    // When the peer's window lacks room, one chunk below the path size may still go if the
    // congestion window is not full, and it ends the pass. With a peer window of 500 and 450 in
    // flight, a 100-byte chunk takes that second branch.
    if (m_peerWindow - m_inFlight > size) {
    } else if (m_inFlight < m_cwnd && size < QV_MSG_PATH_SIZE) {
      last = true;
    } else {
      break;
    }
    if (!packet.addChunk(e->chunk)) break;
    e->sends = 1;
    e->watchStart = now;
    m_inFlight += size;
    added = true;
    if (last) break;
  }
  if (added) {
    m_idle.start();
  } else if (m_idle.getElapsedSeconds() > QV_MSG_IDLE_SECONDS) {
    m_cwnd = m_cwnd / 2 > QV_MSG_IDLE_MIN_WINDOW ? m_cwnd / 2 : QV_MSG_IDLE_MIN_WINDOW;
    // Clearing the count lets timed-out entries pass the congestion check again on the next call.
    m_inFlight = 0;
    m_partial = 0;
    m_idle.start();
  }
}

void qvMsgSendWindow::grow(int64_t acked) {
  // A window that is not full even after the acknowledgement was not the limit, so it does not
  // grow. Up to the threshold each call adds the acknowledged bytes, capped at one path size;
  // above it, about a window's worth of acknowledged bytes earns one path size.
  if (m_inFlight < m_cwnd) return;
  if (m_cwnd <= m_threshold) {
    m_cwnd += acked < QV_MSG_PATH_SIZE ? acked : QV_MSG_PATH_SIZE;
    return;
  }
  m_partial += acked;
  if (m_partial >= m_cwnd) {
    m_cwnd += QV_MSG_PATH_SIZE;
    m_partial = m_partial - m_cwnd > 0 ? m_partial - m_cwnd : 0;
  }
}

bool qvMsgSendWindow::processSack(const qvMsgSackChunk& sack, float& sample) {
  sample = 0.0f;
  const uint32_t c = Extend(m_base, sack.getCumulative());
  // With m_base 10 and m_next 15, a cumulative of 15 was never assigned and fails, and 9 is stale
  // and ignored. 10 is still processed, since its window and gap blocks may be new.
  if (Diff(c, m_next - 1) > 0) return false;
  if (Diff(c, m_base) < 0) return true;
  const uint64_t now = qvClock::getMicroseconds();
  // Only a chunk sent once gives a sample, because an acknowledgement does not tell which of
  // several sends it answers. This must run before the entry is released below.
  if (Entry* e = held(c); e && e->sends == 1) sample = Elapsed(e->watchStart, now);
  m_peerWindow = sack.getWindow();
  // The entries after C up to the last TSN assigned: nothing past it is in flight.
  m_inFlight = 0;
  for (uint32_t t = c + 1, n = 0; Diff(t, m_next) < 0 && n < QV_MSG_WINDOW_SLOTS; t++, n++) {
    Entry* e = held(t);
    if (!e) break;
    m_inFlight += static_cast<int64_t>(e->chunk->getSize()) * e->sends;
  }
  bool result = true;
  int64_t acked = 0;
  for (uint32_t t = m_base + 1; Diff(t, c) <= 0; t++) {
    Entry* e = held(t);
    if (!e) {
      result = false;
      continue;
    }
    acked += e->chunk->getSize();
    e->chunk.reset();
    e->watchStart = 0;
    e->sends = e->misses = e->gapAcked = 0;
  }
  // Gap blocks are offsets from c. With c at 10, a block {2, 3} counts a miss for TSN 11 and marks
  // 12 and 13 as received; walk then continues at 14. Entries after the last block get no miss.
  uint32_t walk = c + 1;
  for (uint32_t b = 0; result && b < sack.getGapBlockCount(); b++) {
    const uint32_t s = c + sack.getGapBlock(b).start;
    const uint32_t end = c + sack.getGapBlock(b).end;
    for (uint32_t t = walk; Diff(t, end) <= 0; t++) {
      Entry* e = Diff(t, m_next) < 0 ? held(t) : nullptr;
      if (!e || e->sends == 0) {
        result = false;
        break;
      }
      if (Diff(t, s) < 0) {
        if (e->misses < 255) e->misses++;
        // The peer reported this chunk earlier and no longer does, so it counts as outstanding
        // again.
        if (e->gapAcked) {
          e->gapAcked = 0;
          if (!e->watchStart) e->watchStart = now;
        }
      } else {
        e->gapAcked = 1;
        // Restarting the watch keeps a chunk the peer already holds from timing out while SACKs go
        // on reporting it.
        e->watchStart = now;
        acked += e->chunk->getSize();
      }
    }
    walk = end + 1;
  }
  grow(acked);
  // The base moves even when the result is false, because the entries up to c are already
  // released.
  m_base = c;
  return result;
}

bool qvMsgReceiveWindow::receive(const qvMsgDataChunkRef& chunk) {
  const uint32_t t = Extend(m_highest, chunk->getSequence());
  const int64_t size = chunk->getSize();
  bool result = true;
  // A full buffer refuses only chunks at or beyond the highest TSN; one that fills a hole below it
  // is still taken, as delivery cannot advance without it.
  if (Diff(t, m_highest) >= 0 && m_buffered + size > QV_MSG_RECEIVE_BUFFER_LIMIT) {
    result = false;
  } else if (Diff(t, m_delivered + QV_MSG_WINDOW_SLOTS) > 0) {
    result = false;
  } else if (Diff(t, m_delivered) > 0) {
    qvMsgDataChunkRef& slot = m_slots[t % QV_MSG_WINDOW_SLOTS];
    if (slot) {
      result = slot->getSequence() == chunk->getSequence();
    } else {
      slot = chunk;
      m_buffered += size;
      if (Diff(t, m_highest) > 0) m_highest = t;
    }
  }
  // Runs for duplicates and refused chunks too, so a sender that missed an earlier SACK gets
  // another.
  updateAck();
  return result;
}

void qvMsgReceiveWindow::updateAck() {
  uint32_t n = (Diff(m_cumulative, m_delivered) > 0 ? m_cumulative : m_delivered) + 1;
  while (Diff(n, m_highest) <= 0 && m_slots[n % QV_MSG_WINDOW_SLOTS]) {
    m_cumulative = n;
    n++;
  }
  if (m_cumulative == 0xFFFFFFFFu) return;
  qvMsgSackChunkRef sack = new qvMsgSackChunk();
  sack->setWindow(static_cast<uint32_t>(QV_MSG_RECEIVE_BUFFER_LIMIT - m_buffered));
  sack->setCumulative(static_cast<uint16_t>(m_cumulative));
  bool open = false;
  uint32_t start = 0;
  // Each run of held slots becomes one block relative to m_cumulative: with 10 cumulative and 12,
  // 13 and 15 held, the blocks are {2, 3} and {5, 5}. A run reaching m_highest is closed after the
  // loop.
  for (uint32_t t = m_cumulative + 1; Diff(t, m_highest) <= 0; t++) {
    const bool heldSlot = static_cast<bool>(m_slots[t % QV_MSG_WINDOW_SLOTS]);
    if (heldSlot && !open) {
      open = true;
      start = t - m_cumulative;
    } else if (!heldSlot && open) {
      open = false;
      sack->addGapBlock(start, t - 1 - m_cumulative);
    }
  }
  if (open) sack->addGapBlock(start, m_highest - m_cumulative);
  // Replaces a SACK that has not left yet; the newer one covers the current state in full.
  m_pending = sack;
}

void qvMsgReceiveWindow::attachSack(qvMsgPacket& packet) {
  if (m_pending && packet.addChunk(m_pending)) m_pending.reset();
}

bool qvMsgReceiveWindow::popNext(qvMsgDataChunkRef& out) {
  const uint32_t n = m_delivered + 1;
  qvMsgDataChunkRef& slot = m_slots[n % QV_MSG_WINDOW_SLOTS];
  if (!slot) return false;
  if (Extend(m_delivered, slot->getSequence()) != n) {
    qvLogMessage("receive window: out of order slot");
    return false;
  }
  out = slot;
  slot.reset();
  m_delivered = n;
  m_buffered -= out->getSize();
  // A SACK still waiting to leave then advertises the space just freed.
  if (m_pending) m_pending->setWindow(static_cast<uint32_t>(QV_MSG_RECEIVE_BUFFER_LIMIT - m_buffered));
  return true;
}
