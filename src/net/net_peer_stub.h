#pragma once
// The peer network set-up's state, as the address code reads it.

#include <cstdint>

// Set-up states: 2 not started, 0 failed, 3/4 started/running for local play, 5/6 online.
constexpr int NET_PEER_SETUP_RUNNING_LOCAL = 4;
constexpr int NET_PEER_SETUP_RUNNING_ONLINE = 6;

// Not built yet: the peer network set-up state.
int NET_GetPeerSetupState();
// Not built yet: the port the peer network is bound to.
uint16_t NET_GetPeerBoundPort();
