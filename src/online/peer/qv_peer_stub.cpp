/*
 * Carries the network layer's datagrams over the attached stack's socket, with a fixed table of
 * handles standing for the peers. The state sits in s_qv: getHandle gives a peer a slot, and the
 * connection calls find its state through that slot. Sending goes to the handle's public address;
 * receiving offers a datagram to the interceptors, then maps the sender's address back to a
 * handle. The stack must be attached and running first: until then send and receive return -1 and
 * the address map is null.
 */
#include "online/peer/qv_peer_stub.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "online/services/foundation/qv_platform.h"

namespace {

constexpr int QV_MAX_MAPPED_HANDLES = 256;
constexpr int QV_MAX_STAND_IN_INTERCEPTORS = 16;
constexpr uint8_t QV_LOCALHOST[4] = {127, 0, 0, 1};

struct qvStandInGlobals {
  qvPeerNetwork* stack = nullptr;
  qvAddrHandleRef mapped[QV_MAX_MAPPED_HANDLES];  // the address map's handles
  // Entry i belongs to the handle in mapped[i]; the two arrays share their index.
  std::atomic<int> connectionState[QV_MAX_MAPPED_HANDLES];  // 0 none, else QV_CONN_*
  qvStandInConnectionManager connectionManager;
  qvAddrHandleTable handleTable;
  qvAddressMap addressMap;
  qvPacketInterceptor* interceptors[QV_MAX_STAND_IN_INTERCEPTORS] = {};
  int interceptorCount = 0;
};

qvStandInGlobals s_qv;

bool qvIsRunning() {
  return s_qv.stack && s_qv.stack->getStatus() == QV_PEER_RUNNING && s_qv.stack->getConfig().socket;
}

// Uses the stack pointer unchecked, so callers test qvIsRunning or s_qv.stack first.
qvUDPSocket* qvStandIn_Socket() {
  return s_qv.stack->getConfig().socket;
}

qvSocketAddress qvStandIn_SocketAddress(const uint8_t ip[4], uint16_t port) {
  uint32_t word;
  // Copies the bytes in memory order, so 127, 0, 0, 1 lie in that order whatever the machine's
  // byte order.
  std::memcpy(&word, ip, 4);
  return qvSocketAddress(qvIPAddress(word), port);
}

// A remote machine known by its public address alone, as its 37 bytes read it back.
qvPeerAddress qvStandIn_RemoteAt(const qvSocketAddress& at) {
  qvPeerAddress known;
  known.initFromAddresses(nullptr, 0, 0, at, QV_NAT_OPEN);
  uint8_t bytes[QV_PEER_ADDRESS_SIZE];
  qvPeerAddress remote;
  if (known.serialize(bytes, sizeof(bytes))) remote.deserialize(static_cast<const qvPeerAddress*>(nullptr), bytes, sizeof(bytes));
  return remote;
}

}  // namespace

// The map's slot of a handle; -1 when it is not mapped.
static int qvStandIn_Slot(const qvAddrHandleRef& handle) {
  // Null is turned away first because an empty slot holds null too and would match. The search
  // compares the objects, not their contents, so an equal handle that was never mapped is not
  // found.
  if (!handle) return -1;
  for (int i = 0; i < QV_MAX_MAPPED_HANDLES; i++) {
    if (s_qv.mapped[i].get() == handle.get()) return i;
  }
  return -1;
}

qvAddrHandleRef qvAddressMap::getHandle(const qvPeerAddress& address, uint64_t securityId) {
  qvSessionKeyId keyId;
  std::memcpy(keyId.bytes, &securityId, sizeof(keyId.bytes));
  qvAddrHandleRef wanted = new qvAddrHandle(new qvPeerAddress(address), keyId);
  // This stand-in reaches every mapped peer at its public address, so the stack's NAT traversal
  // (which QoS probes go through) finds it there without a search.
  if (address.getPublicAddress().isValid()) qvNATTraversalCache::insert(address.getHash(), address.getPublicAddress());
  int freeSlot = -1;
  for (int i = 0; i < QV_MAX_MAPPED_HANDLES; i++) {
    if (!s_qv.mapped[i]) {
      // Remembers the first free slot but goes on, as the slot may be used only once no equal
      // handle has turned up.
      if (freeSlot < 0) freeSlot = i;
    } else if (*s_qv.mapped[i] == *wanted) {
      return s_qv.mapped[i];
    }
  }
  if (freeSlot >= 0) {
    s_qv.mapped[freeSlot] = wanted;
    // Clears what an earlier handle left behind, since shutdown empties the slots but not their
    // states. When the table is full the handle is returned unmapped: it can still send, but
    // connect has no effect on it and its state reads 0.
    s_qv.connectionState[freeSlot] = 0;
  }
  return wanted;
}

bool qvAddressMap::getPeerAddress(const qvAddrHandleRef& handle, qvPeerAddress* out, int*) {
  if (!handle || !handle->getEndpoint().getPeerAddress()) return false;
  *out = *handle->getEndpoint().getPeerAddress();
  return true;
}

qvAddrHandleRef qvAddressMap::getReplacement(const qvAddrHandleRef&) {
  return qvAddrHandleRef();
}

void qvAddressMap::shutdown() {
  // A handle that a caller still holds is unmapped from here on, so its connection state reads 0.
  for (qvAddrHandleRef& h : s_qv.mapped) h.reset();
}

int qvStandInConnectionManager::getStatus() const {
  return qvIsRunning() ? QV_CM_RUNNING : 0;
}

int qvStandInConnectionManager::getConnectionState(const qvAddrHandleRef& handle) const {
  const int slot = qvStandIn_Slot(handle);
  return slot < 0 ? 0 : s_qv.connectionState[slot].load();
}

void qvStandInConnectionManager::connect(const qvAddrHandleRef& handle) {
  const int slot = qvStandIn_Slot(handle);
  // A handle already connected goes back to connecting too, until the next update.
  if (slot >= 0) s_qv.connectionState[slot] = QV_CONN_CONNECTING;
}

void qvStandInConnectionManager::disconnect(const qvAddrHandleRef& handle) {
  const int slot = qvStandIn_Slot(handle);
  if (slot >= 0) s_qv.connectionState[slot] = 0;
}

void qvStandInConnectionManager::update() {
  for (std::atomic<int>& state : s_qv.connectionState) {
    // Set afresh for each entry, because a failed exchange writes the value it found into this
    // variable. The exchange changes connecting entries alone, so a disconnect made at the same
    // moment is not overwritten.
    int connecting = QV_CONN_CONNECTING;
    state.compare_exchange_strong(connecting, QV_CONN_CONNECTED);
  }
}

int qvStandInConnectionManager::send(const qvAddrHandleRef& handle, const void* data, int length) {
  if (!qvIsRunning() || !handle || !handle->getEndpoint().getPeerAddress()) return -1;
  // Checked before the cast, which would turn a negative length into a huge one.
  if (length < 0) return -1;
  const qvSocketAddress& to = handle->getEndpoint().getPeerAddress()->getPublicAddress();
  const int n = qvStandIn_Socket()->sendTo(to, data, static_cast<uint32_t>(length));
  return n < 0 ? -1 : n;
}

// Needs n above 0, since data[0] is read for the interceptors; receive calls it on that condition.
static bool qvStandIn_Intercepted(const qvSocketAddress& from, const uint8_t* data, int n) {
  // The stack's own readers (NAT traversal, QoS probes) see what reaches this socket first.
  qvConnectionManager* stackManager = s_qv.stack->getConnectionManager();
  if (stackManager && stackManager->offerToInterceptors(from, data, static_cast<uint32_t>(n))) return true;
  for (int i = 0; i < s_qv.interceptorCount; i++) {
    if (s_qv.interceptors[i]->intercept(qvStandIn_Socket(), from, data, static_cast<uint32_t>(n), data[0])) return true;
  }
  return false;
}

void qvStandInConnectionManager::addInterceptor(qvPacketInterceptor* interceptor) {
  // There is no removal, so an interceptor must outlive the calls to receive. One added twice is
  // offered a datagram twice, and one beyond the limit is ignored without a sign.
  if (!interceptor || s_qv.interceptorCount >= QV_MAX_STAND_IN_INTERCEPTORS) return;
  s_qv.interceptors[s_qv.interceptorCount++] = interceptor;
}

qvUDPSocket* qvStandInConnectionManager::socket() { return s_qv.stack ? qvStandIn_Socket() : nullptr; }

int qvStandInConnectionManager::receive(qvAddrHandleRef* outHandle, void* buffer, int size) {
  if (!qvIsRunning()) return -1;
  if (size < 0) return -1;
  qvSocketAddress from;
  // This value means "read again", so starting with it enters the loop. The loop ends after 256
  // reads even if interceptors take every datagram, and the call then reports QV_RECEIVE_NOTHING.
  int n = QV_SOCK_NETWORK_FAILURE;
  // The refusal an earlier send drew is passed over, and so is a datagram an interceptor took.
  for (int i = 0; i < QV_MAX_MAPPED_HANDLES && n == QV_SOCK_NETWORK_FAILURE; i++) {
    n = qvStandIn_Socket()->receiveFrom(from, buffer, static_cast<uint32_t>(size));
    if (n > 0 && qvStandIn_Intercepted(from, static_cast<const uint8_t*>(buffer), n)) n = QV_SOCK_NETWORK_FAILURE;
  }
  // A datagram longer than the buffer arrives cut, as the network layer expects.
  if (n == QV_SOCK_TOO_LARGE) n = size;
  if (n < 0) return n == QV_SOCK_WOULD_BLOCK || n == QV_SOCK_NETWORK_FAILURE ? QV_RECEIVE_NOTHING : -1;
  // The sender's handle is the one the map made for its address, whatever its key; a peer
  // heard from is connected (a stranger's first datagram opens its connection).
  outHandle->reset();
  for (qvAddrHandleRef& h : s_qv.mapped) {
    if (h && h->getEndpoint().getPeerAddress() && h->getEndpoint().getPeerAddress()->getPublicAddress() == from) {
      *outHandle = h;
      break;
    }
  }
  if (!*outHandle) {
    *outHandle = s_qv.addressMap.getHandle(qvStandIn_RemoteAt(from), 0);
  }
  const int slot = qvStandIn_Slot(*outHandle);
  // State 0 alone is raised here; a handle that is connecting waits for update. The slot is -1
  // when the table had no room for the sender.
  if (slot >= 0 && s_qv.connectionState[slot] == 0) s_qv.connectionState[slot] = QV_CONN_CONNECTED;
  return n;
}

void qvStandIn_AttachStack(qvPeerNetwork* stack) {
  // Stores the pointer without owning it, so the stack must stay alive while attached.
  s_qv.stack = stack;
}

void qvStandIn_Reset() {
  // The attachment and the interceptors stay as they are.
  s_qv.addressMap.shutdown();
}

qvStandInConnectionManager* qvStandIn_ConnectionManager() {
  // Also given out while the stack is starting or has failed; its getStatus then returns 0.
  return s_qv.stack && s_qv.stack->getStatus() != QV_PEER_NOT_STARTED ? &s_qv.connectionManager : nullptr;
}

qvAddrHandleTable* qvStandInConnectionManager::handleTable() {
  return &s_qv.handleTable;
}

qvAddressMap* qvStandIn_AddressMap() {
  return qvIsRunning() ? &s_qv.addressMap : nullptr;
}

bool qvStandIn_OwnAddress(qvPeerAddress* out) {
  if (!qvIsRunning()) return false;
  qvReference<qvPeerAddress> learnt = s_qv.stack->getLocalPeerAddress();
  // A stack started without discovery publishes no public address of its own, so the loopback
  // address below serves, with the port that bindSocket wrote back.
  if (learnt && learnt->getPublicAddress().isValid()) {
    *out = *learnt;
    return true;
  }
  return out->initFromAddresses(nullptr, 0, 0, qvStandIn_SocketAddress(QV_LOCALHOST, s_qv.stack->getConfig().port), QV_NAT_OPEN);
}
