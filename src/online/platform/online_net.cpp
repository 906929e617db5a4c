#include "online/platform/online_net.h"

#include "core/platform/sys_thread.h"
#include "net/net_peer.h"

qvPeerNetwork* Online_GetNetStack() {
  // Made on first use and kept for the process: the network layer restarts it, never replaces it.
  static qvPeerNetwork* stack = nullptr;
  if (!stack) {
    stack = new qvPeerNetwork();
    qvStandIn_AttachStack(stack);
  }
  return stack;
}

static bool Online_StackAddress(qvPeerNetwork* stack, qvPeerAddress* out) {
  return stack->getStatus() == QV_PEER_RUNNING && qvStandIn_OwnAddress(out);
}

bool Online_WaitForNetStack(qvPeerAddress* out) {
  qvPeerNetwork* stack = Online_GetNetStack();
  if (!stack) return false;
  // Bounded: a stack that never finishes starting (or no main thread pumping it) must not hold
  // the caller for ever.
  for (int step = 0; stack->getStatus() == QV_PEER_STARTING && step < ONLINE_NET_WAIT_MAX_STEPS; step++) {
    if (Sys_IsMainThread()) stack->pump();
    // Read again after the pump, so a start that has just finished costs no further sleep. The
    // limit is 1000 steps of 10 ms, about 10 seconds of sleeping.
    if (stack->getStatus() != QV_PEER_STARTING) break;
    Sys_Sleep(ONLINE_NET_WAIT_STEP_MS);
  }
  return Online_StackAddress(stack, out);
}

bool Online_PollNetStack(qvPeerAddress* out) {
  qvPeerNetwork* stack = Online_GetNetStack();
  if (!stack) return false;
  // The return value rests on the status before the pump, so a start that fails during this pump
  // still gives true for this call. The later read lets out be filled in the same call that
  // finishes the start.
  const int status = stack->getStatus();
  if (status == QV_PEER_STARTING && Sys_IsMainThread()) stack->pump();
  if (stack->getStatus() == QV_PEER_RUNNING) Online_StackAddress(stack, out);
  return status == QV_PEER_STARTING || status == QV_PEER_RUNNING;
}

bool Online_GetLocalPeerAddress(qvPeerAddress* out) {
  qvPeerNetwork* stack = Online_GetNetStack();
  if (!stack) return false;
  if (qvStandIn_OwnAddress(out)) return true;
  // The layer's started stages (3 and on) know the machine's interfaces even when the stack has
  // no address of its own yet.
  if (NET_GetPeerSetupState() >= NET_PEER_SETUP_STARTED_LOCAL) {
    const qvPeerNetworkConfig& config = stack->getConfig();
    qvSocketAddress locals[QV_PEER_MAX_LOCAL_ADDRESSES];
    for (uint32_t i = 0; i < config.localInterfaceCount; i++) locals[i] = qvSocketAddress(config.localInterfaces[i], config.port);
    const uint32_t count = config.localInterfaceCount;
    // With no local interface there is no first entry to pass, so a default-built address takes
    // its place.
    out->initFromAddresses(locals, count, count, count > 0 ? locals[0] : qvSocketAddress(), QV_NAT_OPEN);
  }
  return true;
}

qvStandInConnectionManager* Online_GetConnectionManager() {
  qvPeerNetwork* stack = Online_GetNetStack();
  return stack ? qvStandIn_ConnectionManager() : nullptr;
}

qvAddrHandleTable* Online_GetAddressHandleTable() {
  qvStandInConnectionManager* manager = Online_GetConnectionManager();
  return manager ? manager->handleTable() : nullptr;
}

qvAddressMap* Online_GetAddressMap() {
  qvPeerNetwork* stack = Online_GetNetStack();
  return stack ? qvStandIn_AddressMap() : nullptr;
}

qvKeyStore* Online_GetKeyStore() {
  qvPeerNetwork* stack = Online_GetNetStack();
  if (!stack || stack->getStatus() != QV_PEER_RUNNING || !stack->getConnectionManager()) return nullptr;
  return stack->getConnectionManager()->getKeyStore();
}

qvQoSProber* Online_GetQoSProber() {
  qvPeerNetwork* stack = Online_GetNetStack();
  qvConnectionManager* manager = stack && stack->getStatus() == QV_PEER_RUNNING ? stack->getConnectionManager() : nullptr;
  // The manager has a running state of its own, so a running stack alone does not yield a prober.
  return manager && manager->getState() == QV_CM_STATE_RUNNING ? manager->getQoSProber() : nullptr;
}

bool Online_IsNetStackReady() {
  qvPeerNetwork* stack = Online_GetNetStack();
  return stack && stack->getStatus() == QV_PEER_RUNNING;
}
