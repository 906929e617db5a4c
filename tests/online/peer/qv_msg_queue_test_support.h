#pragma once
// A driven clock and small message chunks for the message-association tests.

#include <cstdint>
#include <string>

#include "online/peer/qv_msg_packet.h"
#include "online/services/foundation/qv_clock.h"

namespace q7test {

inline uint64_t& MsgNowMicros() {
  static uint64_t s_now = 0;
  return s_now;
}
inline uint64_t MsgDrivenMicros() {
  return MsgNowMicros();
}
// Starts the driven clock at a second past zero (a stopwatch started at 0 would read as stopped).
inline void MsgClockStart() {
  MsgNowMicros() = 1000000;
  qvClock::setCounterSource(MsgDrivenMicros, 1000000);
}
inline void MsgClockStop() {
  qvClock::setCounterSource(nullptr, 0);
}
inline void MsgAdvance(double seconds) {
  MsgNowMicros() += static_cast<uint64_t>(seconds * 1e6 + 0.5);
}

inline qvMessageRef TextMessage(const std::string& text, uint8_t type = 1) {
  return new qvMessage(type, nullptr, 0, 0, text.data(), static_cast<uint32_t>(text.size()));
}
inline qvMsgDataChunkRef DataChunk(const std::string& text, bool unreliable, uint16_t sequence = 0) {
  qvMsgDataChunkRef c = new qvMsgDataChunk(TextMessage(text), unreliable);
  c->setSequence(sequence);
  return c;
}
inline std::string TextOf(const qvMessageRef& m) {
  if (!m || !m->hasPayload()) return "";
  return std::string(reinterpret_cast<const char*>(m->getPayload()->getData()), m->getPayload()->getDataSize());
}

}  // namespace q7test
