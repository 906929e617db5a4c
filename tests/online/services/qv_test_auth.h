#pragma once
// The platform's ticket as the authentication tests see it: the key data sealed by the test
// authentication server's own code, the way the platform service seals it.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_json.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_auth_service.h"
#include "support/test_service.h"

namespace q7test {

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string JsonMember(const std::string& text, const char* name) {
  qvJSONValue root(text.c_str());
  static char buffer[16384];
  return root.getMemberString(name, buffer, sizeof(buffer)) ? buffer : "";
}

struct FakeTicketSource : qvAuthTicketSource {
  bool getPersonaName(char* name, uint32_t size) override {
    if (persona.empty()) return false;
    snprintf(name, size, "%s", persona.c_str());
    return true;
  }
  uint64_t requestTicket(const uint8_t* data, uint32_t length) override {
    requests++;
    if (handle == 0) return 0;
    ticket = FromHex(JsonMember(
        server->Control("{\"cmd\": \"seal\", \"data\": \"" + QvHex(data, length) + "\"}"), "ticket"));
    return handle;
  }
  bool pollTicket(uint64_t call, uint32_t* outResult, bool* outFailure) override {
    if (!answers || call != handle) return false;
    *outResult = result;
    *outFailure = ioFailure;
    return true;
  }
  bool copyTicket(uint8_t* buffer, uint32_t room, uint32_t* length) override {
    if (ticket.size() > room) return false;
    memcpy(buffer, ticket.data(), ticket.size());
    *length = static_cast<uint32_t>(ticket.size());
    return true;
  }
  void cancel(uint64_t) override { cancels++; }

  TestService* server = nullptr;
  std::string persona = "Tester";
  uint64_t handle = 5;
  bool answers = true;
  uint32_t result = QV_AUTH_PLATFORM_RESULT_OK;
  bool ioFailure = false;
  int requests = 0, cancels = 0;
  std::vector<uint8_t> ticket;
};

}  // namespace q7test
