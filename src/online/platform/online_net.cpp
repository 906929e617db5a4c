#include "online/platform/online_net.h"

#include "core/platform/sys_thread.h"
#include "net/net_peer.h"

qvPeerNetwork* Online_GetNetStack() {
  return qvPeerNetwork_Instance();
}

static bool Online_StackAddress(qvPeerNetwork* stack, qvPeerAddress* out) {
  return stack->getStatus() == QV_NET_RUNNING && stack->ownAddress(out);
}

bool Online_WaitForNetStack(qvPeerAddress* out) {
  qvPeerNetwork* stack = Online_GetNetStack();
  if (!stack) return false;
  // Bounded: a stack that never finishes starting (or no main thread pumping it) must not hold
  // the caller for ever.
  for (int step = 0; stack->getStatus() == QV_NET_STARTING && step < ONLINE_NET_WAIT_MAX_STEPS; step++) {
    if (Sys_IsMainThread()) stack->pump();
    if (stack->getStatus() != QV_NET_STARTING) break;
    Sys_Sleep(ONLINE_NET_WAIT_STEP_MS);
  }
  return Online_StackAddress(stack, out);
}

bool Online_PollNetStack(qvPeerAddress* out) {
  qvPeerNetwork* stack = Online_GetNetStack();
  if (!stack) return false;
  const int status = stack->getStatus();
  if (status == QV_NET_STARTING && Sys_IsMainThread()) stack->pump();
  if (stack->getStatus() == QV_NET_RUNNING) Online_StackAddress(stack, out);
  return status == QV_NET_STARTING || status == QV_NET_RUNNING;
}

bool Online_GetLocalPeerAddress(qvPeerAddress* out) {
  qvPeerNetwork* stack = Online_GetNetStack();
  if (!stack) return false;
  if (stack->ownAddress(out)) return true;
  // The layer's started stages (3 and on) know the machine's interfaces even when the stack has
  // no address of its own yet.
  if (NET_GetPeerSetupState() >= NET_PEER_SETUP_STARTED_LOCAL) {
    const qvPeerNetworkConfig& config = stack->config();
    qvSocketAddress local = config.localAddressCount > 0 ? config.localAddresses[0] : qvSocketAddress();
    out->initFromAddresses(config.localAddresses, config.localAddressCount, config.localAddressCount, local, QV_NAT_OPEN);
  }
  return true;
}

qvStandInConnectionManager* Online_GetConnectionManager() {
  qvPeerNetwork* stack = Online_GetNetStack();
  return stack ? stack->connectionManager() : nullptr;
}

qvAddrHandleTable* Online_GetAddressHandleTable() {
  qvStandInConnectionManager* manager = Online_GetConnectionManager();
  return manager ? manager->handleTable() : nullptr;
}

qvAddressMap* Online_GetAddressMap() {
  qvPeerNetwork* stack = Online_GetNetStack();
  return stack ? stack->addressMap() : nullptr;
}

qvKeyStore* Online_GetKeyStore() {
  qvPeerNetwork* stack = Online_GetNetStack();
  return stack ? stack->keyStore() : nullptr;
}

qvStandInQoSProber* Online_GetQoSProber() {
  return Online_GetNetStack() ? qvQoSProber_Instance() : nullptr;
}

bool Online_IsNetStackReady() {
  qvPeerNetwork* stack = Online_GetNetStack();
  return stack && stack->getStatus() == QV_NET_RUNNING;
}
