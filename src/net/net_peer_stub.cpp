/*
 * Reports the peer network as not started and without a port.
 */
#include "net/net_peer_stub.h"

int NET_GetPeerSetupState() {
  return 2;
}

uint16_t NET_GetPeerBoundPort() {
  return 0;
}
