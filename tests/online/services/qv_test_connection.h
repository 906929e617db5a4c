#pragma once
// A lobby link for the service tests: it takes every request (or refuses them all) and keeps
// the bytes of each, so that a test reads what a service call put on the wire.

#include <cstdint>
#include <vector>

#include "online/services/qv_lobby_connection.h"

namespace q7test {

class TakingConnection : public qvLobbyConnection {
 public:
  TakingConnection() : qvLobbyConnection(qvSocketAddress("127.0.0.1:1"), nullptr, true, 0x3FFFF, 0x3FFFF) {}
  bool send(qvReference<qvByteBuffer> buffer, uint32_t size, uint8_t) override {
    if (refuse) return false;
    sent.emplace_back(buffer->getData(), buffer->getData() + size);
    return true;
  }
  bool refuse = false;
  std::vector<std::vector<uint8_t>> sent;
};

}  // namespace q7test
