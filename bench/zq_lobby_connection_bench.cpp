// One lobby connection attempt driven by the online frame's driver, from its start to the
// connected state, against the same three exchanges made directly (the authentication POST,
// the lobby's TCP connect and its login), both against the test services on this machine and
// both polling without sleeping.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_qv_memory.h"
#include "core/config/dvar.h"
#include "online/platform/online_endpoints.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_location.h"
#include "online/services/foundation/qv_json.h"
#include "online/services/qv_auth_service.h"
#include "online/services/qv_lobby_service.h"
#include "support/test_service.h"

namespace {

// The same secret is given to both servers, so the lobby takes the login that the authentication
// yields.
const char kSecret[] = "709956eb446cef9f47cd88b532a3629d28d6dc74f644104e";

// Two lowercase digits a byte, so 0x0a and 0xff give "0aff"; the third place of the buffer is for
// the terminator.
std::string Hex(const uint8_t* data, uint32_t length) {
  std::string out;
  char two[3];
  for (uint32_t i = 0; i < length; i++) {
    snprintf(two, sizeof(two), "%02x", data[i]);
    out += two;
  }
  return out;
}

// The platform's ticket: the key data sealed by the test authentication server.
struct SealingSource : qvAuthTicketSource {
  bool getPersonaName(char* name, uint32_t size) override {
    snprintf(name, size, "Bench");
    return true;
  }
  // The whole round trip to the server happens inside this call, which is why pollTicket can
  // answer at once. Every success returns the handle 1, since only the latest ticket is kept; 0
  // stands for an answer without a ticket.
  uint64_t requestTicket(const uint8_t* data, uint32_t length) override {
    const std::string answer = server->Control("{\"cmd\": \"seal\", \"data\": \"" + Hex(data, length) + "\"}");
    qvJSONValue root(answer.c_str());
    static char hex[4096];
    // Emptied before the answer is looked at, so that a failed request leaves no earlier ticket
    // for copyTicket to hand out.
    ticket.clear();
    if (!root.getMemberString("ticket", hex, sizeof(hex))) return 0;
    // Two digits make one byte, and a single digit left at the end is dropped.
    for (size_t i = 0; i + 1 < strlen(hex); i += 2) ticket.push_back(static_cast<uint8_t>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return 1;
  }
  bool pollTicket(uint64_t, uint32_t* result, bool* ioFailure) override {
    *result = QV_AUTH_PLATFORM_RESULT_OK;
    *ioFailure = false;
    return true;
  }
  bool copyTicket(uint8_t* buffer, uint32_t room, uint32_t* length) override {
    // A ticket larger than the caller's room is refused before anything is written, the length
    // included.
    if (ticket.size() > room) return false;
    memcpy(buffer, ticket.data(), ticket.size());
    *length = static_cast<uint32_t>(ticket.size());
    return true;
  }
  void cancel(uint64_t) override {}
  // Not owned. It has to be set before the first requestTicket; Services points it at its own
  // authentication server.
  q7test::TestService* server = nullptr;
  std::vector<uint8_t> ticket;
};

// Both benchmarks share this one set-up. The ticket source is a member because the authentication
// service is handed its address and uses it in every later attempt.
struct Services {
  q7test::TestService auth{"auth_server.py"};
  q7test::TestService lobby{"lobby_server.py"};
  SealingSource source;
  std::string keyFile = std::string(Q7_SOURCE_DIR) + "/content/online/auth_public_key.der";
  std::string caFile = std::string(Q7_SOURCE_DIR) + "/content/online/zq-dev-ca.crt";
  // Stays false when the constructor returns early, and the benchmarks then skip instead of
  // running half set up.
  bool ready = false;

  Services() {
    BenchQvInstallHooks();
    // A port of 0 means that the server did not come up.
    if (!auth.port() || !lobby.port()) return;
    auth.Control(std::string("{\"cmd\": \"issue\", \"secret\": \"") + kSecret + "\"}");
    lobby.Control(std::string("{\"cmd\": \"login\", \"secret\": \"") + kSecret + "\", \"identity\": 1, \"value\": 1}");
    source.server = &auth;
    // The driver reads the key from its setting; the direct exchanges are given it here.
    FILE* f = fopen(keyFile.c_str(), "rb");
    if (!f) return;
    uint8_t key[1024];
    const size_t length = fread(key, 1, sizeof(key), f);
    fclose(f);
    if (!qvAuth_SetPublicKey(key, static_cast<uint32_t>(length))) return;
    qvPlatformAuthService::setTicketSource(&source);
    zqLobbyConnection_RegisterSettings();
    zqLocation_RegisterSettings();
    Set("zq_authHost", "127.0.0.1");
    Set("zq_authPort", std::to_string(auth.port()));
    Set("zq_lobbyHost", "127.0.0.1");
    Set("zq_lobbyPort", std::to_string(lobby.port()));
    Set("zq_authKeyFile", keyFile);
    Set("zq_authCAFile", caFile);
    ready = true;
  }
  // Every value goes in as text, which is why the ports pass through to_string.
  static void Set(const char* name, const std::string& value) {
    Dvar_SetFromStringByHash(Dvar_HashName(name), name, value.c_str(), DVAR_SOURCE_INTERNAL);
  }
};

// Built at the first call, by whichever benchmark runs first, and before its timed loop; the
// servers then serve both.
Services& TheServices() {
  static Services services;
  return services;
}

void BM_DriverAttemptToConnected(benchmark::State& state) {
  Services& s = TheServices();
  if (!s.ready) {
    state.SkipWithError("the test services did not start");
    return;
  }
  for (auto _ : state) {
    // The driver's state and the cached ticket both go before each pass. With either left over, a
    // pass could skip part of the exchanges it is meant to time.
    zqLobbyConnection_ResetForTest();
    qvPlatformAuthService::clearTicketCache();
    // Status 2 is the connected state. Each turn runs one frame of the driver, with no sleep
    // between them.
    while (zqLobbyConnection_GetStatus(0) != 2) {
      LiveConnection_Frame(0);
      // A count above 1 means that the first attempt failed and the driver has begun another.
      // Stopping here keeps retries out of the measured time and ends a loop that might never
      // connect.
      if (zqLobbyConnection_GetAttemptCount() > 1) {
        state.SkipWithError("the attempt failed");
        return;
      }
    }
    // Taking the connection down is not part of an attempt, so it is untimed here, as the deletes
    // are in the direct benchmark.
    state.PauseTiming();
    zqLocation_ResetForTest();
    zqLobbyService_Destroy();
    state.ResumeTiming();
  }
}

void BM_DirectExchanges(benchmark::State& state) {
  Services& s = TheServices();
  if (!s.ready) {
    state.SkipWithError("the test services did not start");
    return;
  }
  const qvSocketAddress lobby(qvIPAddress("127.0.0.1"), s.lobby.port());
  for (auto _ : state) {
    qvPlatformAuthService::clearTicketCache();
    auto* auth = new qvPlatformAuthService(OnlineEndpoints_GetTitleId(), "127.0.0.1", s.auth.port());
    auth->setCACertificateFile(s.caFile.c_str());
    if (!auth->start(1, nullptr)) {
      state.SkipWithError("the authentication did not start");
      return;
    }
    // The value 1 means still at work. The loop also ends on a failure, so the error code decides
    // afterwards.
    while (auth->update() == 1) {
    }
    if (auth->getErrorCode() != QV_AUTH_NO_ERROR) {
      state.SkipWithError("the authentication failed");
      return;
    }
    auto* service = new qvLobbyService();
    // The lobby gets a pointer to login data that belongs to auth, so auth is kept until the login
    // has ended.
    if (!service->connect(lobby, &auth->getLoginInfo(), 1)) {
      state.SkipWithError("the lobby connect was refused");
      return;
    }
    while (service->getStatus() == QV_LOBBY_CONNECTING) service->pump();
    // Leaving the connecting state says only that the login is over, not that it succeeded.
    if (service->getStatus() != QV_LOBBY_CONNECTED) {
      state.SkipWithError("the lobby login failed");
      return;
    }
    state.PauseTiming();
    delete auth;
    delete service;
    state.ResumeTiming();
  }
}

}  // namespace

// Each benchmark runs for at least three seconds, to even out the spread of the network and
// process switches between single attempts.
BENCHMARK(BM_DirectExchanges)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DriverAttemptToConnected)->Unit(benchmark::kMillisecond)->MinTime(3.0);

BENCHMARK_MAIN();
