#include "online/party/party_bandwidth.h"

// Not built yet: no host bandwidth test has run, so each player is given the default client
// rate (25000 bytes per second).
int Party_GetRequiredBandwidth(int players) { return players > 0 ? players * 25000 * 8 : 0; }
