#pragma once
// Asks a probe server under which socket address it sees the stack's UDP socket, retrying on
// silence. Version 3 replies carry a second copy of the address masked with the magic cookie
// of RFC 5389, which a translating device that rewrites plain addresses leaves alone.

#include <cstdint>

#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_platform.h"

constexpr uint8_t QV_ADDRESS_REQUEST_TYPE = 30;
constexpr uint8_t QV_ADDRESS_REPLY_LAST_TYPE = 39;
constexpr uint32_t QV_ADDRESS_REQUEST_SIZE = 3;
constexpr uint32_t QV_ADDRESS_REPLY_V1_SIZE = 12;
constexpr uint32_t QV_ADDRESS_REPLY_V2_SIZE = 9;
constexpr uint32_t QV_ADDRESS_REPLY_V3_SIZE = 15;
// The cookie's bytes in wire order over the IPv4 address, and over the port.
constexpr uint8_t QV_ADDRESS_COOKIE_BYTES[4] = {0x42, 0xA4, 0x12, 0x21};
constexpr uint16_t QV_ADDRESS_COOKIE_PORT = 0x2112;

constexpr uint32_t QV_PAP_IDLE = 0;
constexpr uint32_t QV_PAP_WAITING = 1;
constexpr uint32_t QV_PAP_FOUND = 2;
constexpr uint32_t QV_PAP_NO_REPLY = 3;
constexpr uint32_t QV_PAP_SEND_FAILED = 4;

struct qvPublicAddressProbeSettings {
  uint8_t tries = 5;
  float retryInterval = 0.5f;
  uint16_t requestVersion = 3;
};

struct qvAddressRequest {
  uint8_t type = QV_ADDRESS_REQUEST_TYPE;
  uint16_t version = 3;
  // QV_ADDRESS_REQUEST_SIZE, or 0 when the buffer is short.
  uint32_t serialize(uint8_t* buffer, uint32_t size) const;
};

struct qvAddressReply {
  uint8_t type = 0;
  uint16_t version = 0;
  qvSocketAddress mapped;
  // Version 3 only, the mask removed.
  qvSocketAddress unmasked;
  // A type from 30 to 39 in the layout of version 3, 2 or 1, each at least its size.
  bool deserialize(const uint8_t* data, uint32_t length);
};

// Applies or removes the cookie mask of a version 3 address.
qvSocketAddress qvAddressReply_Mask(const qvSocketAddress& address);

class qvPublicAddressProbe {
 public:
  bool start(qvUDPSocket* socket, const qvSocketAddress& server, const qvPublicAddressProbeSettings& settings);
  // Length 0 when nothing arrived.
  void process(const qvSocketAddress& from, const uint8_t* data, uint32_t length);
  uint32_t getState() const { return m_state; }
  // Meaningful in state 2 only.
  const qvSocketAddress& getMappedAddress() const { return m_mapped; }
  void stop();

 private:
  bool sendRequest();

  qvUDPSocket* m_socket = nullptr;
  qvSocketAddress m_server;
  qvSocketAddress m_mapped;
  qvStopwatch m_lastRequest;
  uint32_t m_state = QV_PAP_IDLE;
  qvPublicAddressProbeSettings m_settings;
  uint32_t m_resent = 0;
};
