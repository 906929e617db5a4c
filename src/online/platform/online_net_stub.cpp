/*
 * Forwards the stack accessors to the qvPeerNetwork_Instance object and its parts, keeping no
 * state here.
 */
#include "online/platform/online_net_stub.h"

qvPeerNetwork* Online_GetNetStack() {
  return qvPeerNetwork_Instance();
}

bool Online_WaitForNetStack(qvPeerAddress* out) {
  // Returns at once with the instance's own answer, without pumping or sleeping;
  // Online_GetLocalPeerAddress makes the same call.
  return qvPeerNetwork_Instance()->ownAddress(out);
}

qvStandInConnectionManager* Online_GetConnectionManager() {
  return qvPeerNetwork_Instance()->connectionManager();
}

qvAddressMap* Online_GetAddressMap() {
  return qvPeerNetwork_Instance()->addressMap();
}

bool Online_GetLocalPeerAddress(qvPeerAddress* out) {
  return qvPeerNetwork_Instance()->ownAddress(out);
}

qvKeyStore* Online_GetKeyStore() {
  return qvPeerNetwork_Instance()->keyStore();
}

qvStandInQoSProber* Online_GetQosProber() {
  return qvQoSProber_Instance();
}

bool Online_IsNetStackReady() {
  qvPeerNetwork* stack = qvPeerNetwork_Instance();
  return stack && stack->getStatus() == QV_NET_RUNNING;
}

void Net_PeerStackUpkeep() {}
