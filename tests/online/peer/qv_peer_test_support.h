#pragma once
// The peer tests' middleware clock driven by the test, and a middleware UDP socket on a
// loopback address that reads what waits on it.

#include <unistd.h>

#include <cstdint>
#include <vector>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_platform.h"

namespace q7test {

using Bytes = std::vector<uint8_t>;

inline uint64_t& QvDrivenNow() {
  static uint64_t now = 0;
  return now;
}
inline uint64_t QvDrivenMicros() {
  return QvDrivenNow();
}

// While it lives the middleware clock reads the test's microseconds, starting at 1000 s.
struct QvDrivenClock {
  QvDrivenClock() {
    QvDrivenNow() = 1000000000ull;
    qvClock::setCounterSource(QvDrivenMicros, 1000000);
  }
  ~QvDrivenClock() { qvClock::setCounterSource(nullptr, 0); }
  QvDrivenClock(const QvDrivenClock&) = delete;
  QvDrivenClock& operator=(const QvDrivenClock&) = delete;
  static void Advance(double seconds) { QvDrivenNow() += static_cast<uint64_t>(seconds * 1e6 + 0.5); }
};

struct Datagram {
  Bytes bytes;
  qvSocketAddress from;
};

struct LoopbackSocket : qvUDPSocket {
  qvSocketAddress address;
  // On the given loopback address, a port the system picks.
  bool Open(const char* ip = "127.0.0.1") {
    qvSocketAddress at(ip);
    at.setPort(0);
    if (!createIPv4(false, false) || bind(at) != QV_SOCK_OK) return false;
    address = qvSocketAddress(ip);
    address.setPort(getBoundPort());
    return true;
  }
  // Every datagram waiting now.
  std::vector<Datagram> ReadAll() {
    std::vector<Datagram> out;
    uint8_t buffer[2048];
    qvSocketAddress from;
    for (int n = receiveFrom(from, buffer, sizeof(buffer)); n > 0; n = receiveFrom(from, buffer, sizeof(buffer))) {
      out.push_back(Datagram{Bytes(buffer, buffer + n), from});
    }
    return out;
  }
  // Waits up to two seconds of real time for a datagram of the type from another process,
  // dropping the others; empty when none came.
  Bytes Await(uint8_t type, qvSocketAddress* from = nullptr) {
    for (int i = 0; i < 2000; i++) {
      for (const Datagram& d : ReadAll()) {
        if (d.bytes[0] != type) continue;
        if (from) *from = d.from;
        return d.bytes;
      }
      usleep(1000);
    }
    return {};
  }
};

}  // namespace q7test
