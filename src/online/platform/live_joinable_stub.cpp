#include "online/platform/live_joinable.h"

namespace {
struct JoinableStandIn {
  bool joinable;
  int advertisementUpdates;
  LiveNetworkForTest network;
};
JoinableStandIn s_joinable;
}  // namespace

// Not built yet: the mark is kept and an advertisement update is only counted; the network
// answers are what a test sets (nothing is up by default).
bool Live_IsJoinable() { return s_joinable.joinable; }
void Live_SetJoinable(int, bool joinable, const char*) {
  if (joinable == s_joinable.joinable) return;
  s_joinable.joinable = joinable;
  if (joinable) s_joinable.advertisementUpdates++;
}
bool Live_IsOnlineReady() { return s_joinable.network.onlineReady; }
int Live_GetNetworkState() { return s_joinable.network.networkState; }
int Live_GetLocalAddresses(uint8_t external[4], uint8_t internal[4]) {
  for (int i = 0; i < 4; i++) {
    external[i] = s_joinable.network.external[i];
    internal[i] = s_joinable.network.internal[i];
  }
  return s_joinable.network.addressesResult;
}
bool Live_IsTelemetryAllowed() { return s_joinable.network.telemetry; }

void Live_SetNetworkForTest(const LiveNetworkForTest& network) { s_joinable.network = network; }
int Live_GetAdvertisementUpdatesForTest() { return s_joinable.advertisementUpdates; }
void Live_ResetJoinableForTest() { s_joinable = {}; }
