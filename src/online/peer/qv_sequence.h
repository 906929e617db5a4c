#pragma once
// Data sequence numbers: 32 bits kept, the low 16 carried on the wire, and the 32-packet
// replay window that refuses duplicates and numbers too old to judge.

#include <cstdint>

// Width of the number a chunk carries.
constexpr uint32_t QV_SEQUENCE_WIRE_BITS = 16;
// Numbers this far or farther behind the highest cannot be told from replays.
constexpr uint32_t QV_SEQUENCE_WINDOW_SIZE = 32;
// What a fresh window holds as its highest: nothing received yet.
constexpr uint32_t QV_SEQUENCE_NONE = 0xFFFFFFFFu;

// Verdicts of qvSequenceWindow::check; a caller admits the positive ones and -1.
constexpr int32_t QV_SEQ_NEW_FAR_AHEAD = 2;
constexpr int32_t QV_SEQ_NEW_AHEAD = 1;
constexpr int32_t QV_SEQ_DUPLICATE = 0;
constexpr int32_t QV_SEQ_LATE_FIRST = -1;
constexpr int32_t QV_SEQ_TOO_OLD = -2;

class qvSequenceNumber {
 public:
  qvSequenceNumber() = default;
  explicit qvSequenceNumber(uint32_t value) : m_value(value) {}

  void set(uint32_t value) { m_value = value; }
  uint32_t get() const { return m_value; }

  bool operator==(const qvSequenceNumber& other) const { return m_value == other.m_value; }
  bool operator!=(const qvSequenceNumber& other) const { return m_value != other.m_value; }
  // Ordered as signed 32-bit values.
  bool operator<(const qvSequenceNumber& other) const { return asSigned() < other.asSigned(); }
  bool operator<=(const qvSequenceNumber& other) const { return asSigned() <= other.asSigned(); }
  bool operator>(const qvSequenceNumber& other) const { return asSigned() > other.asSigned(); }
  // Wrapping.
  qvSequenceNumber operator-(const qvSequenceNumber& other) const { return qvSequenceNumber(m_value - other.m_value); }
  qvSequenceNumber operator+(const qvSequenceNumber& other) const { return qvSequenceNumber(m_value + other.m_value); }

  // The value before the step; wraps at 2^32.
  qvSequenceNumber postIncrement() { return qvSequenceNumber(m_value++); }

  // The full number nearest the reference whose low bits are the received ones; a reference
  // that is QV_SEQUENCE_NONE (or any from 2^31 up) takes the received value as it stands.
  static qvSequenceNumber fromTruncated(const qvSequenceNumber& reference, uint32_t received, uint32_t bits);

 private:
  int32_t asSigned() const { return static_cast<int32_t>(m_value); }

  uint32_t m_value = 0;
};

class qvSequenceWindow {
 public:
  explicit qvSequenceWindow(const qvSequenceNumber& highest = qvSequenceNumber(QV_SEQUENCE_NONE)) : m_highest(highest) {}

  // One of the QV_SEQ_ verdicts; a refused number (0, -2) changes nothing.
  int32_t check(const qvSequenceNumber& sequence);
  const qvSequenceNumber& getHighest() const { return m_highest; }
  uint32_t getBitmap() const { return m_bitmap; }

 private:
  uint32_t m_bitmap = 0;  // bit i: highest - i was admitted
  qvSequenceNumber m_highest;
};
static_assert(sizeof(qvSequenceWindow) == 8);
