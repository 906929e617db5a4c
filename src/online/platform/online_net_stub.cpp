#include "online/platform/online_net_stub.h"

qvPeerNetwork* Online_GetNetStack() {
  return nullptr;
}

bool Online_WaitForNetStack(qvPeerAddress*) {
  return false;
}

qvConnectionManager* Online_GetConnectionManager() {
  return nullptr;
}

qvAddressMap* Online_GetAddressMap() {
  return nullptr;
}

bool Online_GetLocalPeerAddress(qvPeerAddress*) {
  return false;
}

qvKeyStore* Online_GetKeyStore() {
  return nullptr;
}

bool Live_IsSystemLink() {
  return false;
}
