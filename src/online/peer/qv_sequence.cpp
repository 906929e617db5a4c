#include "online/peer/qv_sequence.h"

qvSequenceNumber qvSequenceNumber::fromTruncated(const qvSequenceNumber& reference, uint32_t received, uint32_t bits) {
  // Widths outside 1..31 have no cycle to recover within 32 bits.
  if (bits == 0 || bits >= 32) return qvSequenceNumber(received);
  const int64_t m = int64_t{1} << bits;
  const int64_t half = m / 2;
  const int64_t refLow = static_cast<int64_t>(reference.asSigned()) % m;
  const int64_t recv = static_cast<int64_t>(received) % m;
  if (refLow < 0) return qvSequenceNumber(static_cast<uint32_t>(recv));
  if (recv == refLow) return reference;
  const uint32_t base = reference.m_value - static_cast<uint32_t>(refLow);
  const int64_t d = recv - refLow;
  const bool newer = (d > 0 && d < half) || d < -half;
  const bool older = d > half || (d > -half && d < 0);
  int64_t k = 0;
  if (older && d > 0) k = -1;
  if (newer && d < 0) k = 1;
  return qvSequenceNumber(static_cast<uint32_t>(k * m + recv) + base);
}

int32_t qvSequenceWindow::check(const qvSequenceNumber& sequence) {
  if (sequence > m_highest) {
    const uint32_t d = (sequence - m_highest).get();
    m_highest = sequence;
    if (d >= QV_SEQUENCE_WINDOW_SIZE) {
      m_bitmap = 1;
      return QV_SEQ_NEW_FAR_AHEAD;
    }
    m_bitmap = (m_bitmap << d) | 1u;
    return QV_SEQ_NEW_AHEAD;
  }
  const uint32_t d = (m_highest - sequence).get();
  if (d >= QV_SEQUENCE_WINDOW_SIZE) return QV_SEQ_TOO_OLD;
  const uint32_t bit = 1u << d;
  if (m_bitmap & bit) return QV_SEQ_DUPLICATE;
  m_bitmap |= bit;
  return QV_SEQ_LATE_FIRST;
}
