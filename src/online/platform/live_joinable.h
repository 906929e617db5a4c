#pragma once
// Whether this game is advertised as joinable, and the online layer's network answers the
// lobby's network panel and the matchmaking script read.

#include <cstdint>

#include "online/platform/live_queries.h"  // Live_IsHostingEnabled

// Not built yet: the joinable mark (a change that makes the game joinable refreshes its
// advertised slot counts and advertisement for the controller; no change does nothing).
bool Live_IsJoinable();
void Live_SetJoinable(int controller, bool joinable, const char* note);
// Not built yet: the online state is ready (state 4 or 6).
bool Live_IsOnlineReady();
// Not built yet: the network stack state (1 up), and this machine's external and internal IPv4
// addresses, most significant byte first (1 when known).
int Live_GetNetworkState();
int Live_GetLocalAddresses(uint8_t external[4], uint8_t internal[4]);
// Not built yet: whether telemetry is sent (the switch, and the online layer allowing it).
bool Live_IsTelemetryAllowed();

// Tests: the stand-in's answers, and the number of advertisement updates made.
struct LiveNetworkForTest {
  bool onlineReady = false, telemetry = true;
  int networkState = 0, addressesResult = 0;
  uint8_t external[4] = {}, internal[4] = {};
};
void Live_SetNetworkForTest(const LiveNetworkForTest& network);
int Live_GetAdvertisementUpdatesForTest();
void Live_ResetJoinableForTest();
