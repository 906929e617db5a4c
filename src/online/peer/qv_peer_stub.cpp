#include "online/peer/qv_peer_stub.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "online/services/foundation/qv_platform.h"

struct qvAddrRecord {
  std::atomic<int> refs;
  qvPeerAddress address;
  uint64_t securityId;
  std::atomic<int> connectionState;  // 0 none, else QV_CONN_*
};

namespace {

constexpr int QV_MAX_MAPPED_HANDLES = 256;
constexpr uint8_t QV_LOCALHOST[4] = {127, 0, 0, 1};

struct qvStandInGlobals {
  int status = QV_NET_NOT_STARTED;
  qvUDPSocket socket;
  uint16_t port = 0;
  qvPeerNetworkConfig config{};
  qvAddrHandle mapped[QV_MAX_MAPPED_HANDLES];  // the address map's handles
  qvConnectionManager connectionManager;
  qvAddressMap addressMap;
  qvKeyStore keyStore;
  qvQoSProber prober;
  int pendingProbeCount = 0;
  qvAddrHandle pendingProbes[QV_QOS_MAX_PENDING];
  qvQoSProbeListener* pendingListeners[QV_QOS_MAX_PENDING] = {};
  qvPeerNetwork network;
};

qvStandInGlobals s_qv;

bool qvIsRunning() {
  return s_qv.status == QV_NET_RUNNING;
}

qvSocketAddress qvStandIn_SocketAddress(const uint8_t ip[4], uint16_t port) {
  uint32_t word;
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

qvAddrHandle::qvAddrHandle(const qvPeerAddress& address, uint64_t securityId)
    : record_(new qvAddrRecord{{1}, address, securityId, {0}}) {}

qvAddrHandle::qvAddrHandle(const qvAddrHandle& other) : record_(other.record_) {
  if (record_) record_->refs.fetch_add(1);
}

qvAddrHandle& qvAddrHandle::operator=(const qvAddrHandle& other) {
  if (other.record_) other.record_->refs.fetch_add(1);
  qvAddrRecord* old = record_;
  record_ = other.record_;
  if (old && old->refs.fetch_sub(1) == 1) delete old;
  return *this;
}

qvAddrHandle::~qvAddrHandle() {
  if (record_ && record_->refs.fetch_sub(1) == 1) delete record_;
}

bool qvAddrHandle::operator==(const qvAddrHandle& other) const {
  if (record_ == other.record_) return true;
  if (!record_ || !other.record_) return false;
  return record_->securityId == other.record_->securityId && record_->address == other.record_->address;
}

int qvAddrHandle::getStatus() const {
  return 0;
}

bool qvAddrHandle::toString(char* buffer, int size) const {
  if (size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", "peer");
  return true;
}

uint64_t qvAddrHandle::getSecurityId() const {
  return record_ ? record_->securityId : 0;
}

qvPeerAddress qvAddrHandle::getPeerAddress() const {
  return record_ ? record_->address : qvPeerAddress{};
}

qvAddrHandle qvAddressMap::getHandle(const qvPeerAddress& address, uint64_t securityId) {
  qvAddrHandle wanted(address, securityId);
  int freeSlot = -1;
  for (int i = 0; i < QV_MAX_MAPPED_HANDLES; i++) {
    if (s_qv.mapped[i].isNull()) {
      if (freeSlot < 0) freeSlot = i;
    } else if (s_qv.mapped[i] == wanted) {
      return s_qv.mapped[i];
    }
  }
  if (freeSlot >= 0) s_qv.mapped[freeSlot] = wanted;
  return wanted;
}

bool qvAddressMap::getPeerAddress(const qvAddrHandle& handle, qvPeerAddress* out, int*) {
  if (handle.isNull()) return false;
  *out = handle.getPeerAddress();
  return true;
}

qvAddrHandle qvAddressMap::getReplacement(const qvAddrHandle&) {
  return qvAddrHandle();
}

void qvAddressMap::shutdown() {
  for (qvAddrHandle& h : s_qv.mapped) h = qvAddrHandle();
}

int qvConnectionManager::getStatus() const {
  return qvIsRunning() ? QV_CM_RUNNING : 0;
}

int qvConnectionManager::getConnectionState(const qvAddrHandle& handle) const {
  return handle.record_ ? handle.record_->connectionState.load() : 0;
}

void qvConnectionManager::connect(const qvAddrHandle& handle) {
  if (handle.record_) handle.record_->connectionState = QV_CONN_CONNECTING;
}

void qvConnectionManager::disconnect(const qvAddrHandle& handle) {
  if (handle.record_) handle.record_->connectionState = 0;
}

void qvConnectionManager::update() {
  for (qvAddrHandle& h : s_qv.mapped) {
    int connecting = QV_CONN_CONNECTING;
    if (h.record_) h.record_->connectionState.compare_exchange_strong(connecting, QV_CONN_CONNECTED);
  }
}

int qvConnectionManager::send(const qvAddrHandle& handle, const void* data, int length) {
  if (!qvIsRunning() || handle.isNull()) return -1;
  if (length < 0) return -1;
  const int n = s_qv.socket.sendTo(handle.getPeerAddress().getPublicAddress(), data, static_cast<uint32_t>(length));
  return n < 0 ? -1 : n;
}

int qvConnectionManager::receive(qvAddrHandle* outHandle, void* buffer, int size) {
  if (!qvIsRunning()) return -1;
  if (size < 0) return -1;
  qvSocketAddress from;
  int n = QV_SOCK_NETWORK_FAILURE;
  // The refusal an earlier send drew is passed over.
  for (int i = 0; i < QV_MAX_MAPPED_HANDLES && n == QV_SOCK_NETWORK_FAILURE; i++) {
    n = s_qv.socket.receiveFrom(from, buffer, static_cast<uint32_t>(size));
  }
  // A datagram longer than the buffer arrives cut, as the network layer expects.
  if (n == QV_SOCK_TOO_LARGE) n = size;
  if (n < 0) return n == QV_SOCK_WOULD_BLOCK || n == QV_SOCK_NETWORK_FAILURE ? QV_RECEIVE_NOTHING : -1;
  // The sender's handle is the one the map made for its address, whatever its key; a peer
  // heard from is connected (a stranger's first datagram opens its connection).
  *outHandle = qvAddrHandle();
  for (qvAddrHandle& h : s_qv.mapped) {
    if (!h.isNull() && h.record_->address.getPublicAddress() == from) {
      *outHandle = h;
      break;
    }
  }
  if (outHandle->isNull()) *outHandle = s_qv.addressMap.getHandle(qvStandIn_RemoteAt(from), 0);
  int none = 0;
  if (outHandle->record_) outHandle->record_->connectionState.compare_exchange_strong(none, QV_CONN_CONNECTED);
  return n;
}

bool qvPeerNetwork::init(const qvPeerNetworkConfig& config) {
  shutdown();
  if (!s_qv.socket.createIPv4(false, true) ||
      s_qv.socket.bind(qvStandIn_SocketAddress(QV_LOCALHOST, config.port)) != QV_SOCK_OK) {
    s_qv.socket.close();
    return false;
  }
  s_qv.port = s_qv.socket.getBoundPort();
  s_qv.config = config;
  s_qv.status = QV_NET_STARTING;
  return true;
}

void qvPeerNetwork::pump() {
  if (s_qv.status == QV_NET_STARTING) s_qv.status = QV_NET_RUNNING;
}

int qvPeerNetwork::getStatus() const {
  return s_qv.status;
}

void qvPeerNetwork::shutdown() {
  s_qv.socket.close();
  s_qv.port = 0;
  s_qv.status = QV_NET_NOT_STARTED;
  s_qv.addressMap.shutdown();
  // Keys must be registered again after the next start.
  s_qv.keyStore.clear();
  for (int i = 0; i < s_qv.pendingProbeCount; i++) s_qv.pendingProbes[i] = qvAddrHandle();
  s_qv.pendingProbeCount = 0;
}

qvConnectionManager* qvPeerNetwork::connectionManager() {
  return s_qv.status == QV_NET_NOT_STARTED ? nullptr : &s_qv.connectionManager;
}

qvAddressMap* qvPeerNetwork::addressMap() {
  return qvIsRunning() ? &s_qv.addressMap : nullptr;
}

qvKeyStore* qvPeerNetwork::keyStore() {
  return qvIsRunning() ? &s_qv.keyStore : nullptr;
}

bool qvPeerNetwork::ownAddress(qvPeerAddress* out) const {
  if (!qvIsRunning()) return false;
  return out->initFromAddresses(nullptr, 0, 0, qvStandIn_SocketAddress(QV_LOCALHOST, s_qv.port), QV_NAT_OPEN);
}

uint16_t qvPeerNetwork::boundPort() const {
  return s_qv.port;
}

const qvPeerNetworkConfig& qvPeerNetwork::config() const {
  return s_qv.config;
}

bool qvQoSProber::probe(const qvQoSTarget& target, qvQoSProbeListener* listener) {
  if (!qvIsRunning() || target.address.isNull() || s_qv.pendingProbeCount >= QV_QOS_MAX_PENDING) return false;
  s_qv.pendingProbes[s_qv.pendingProbeCount] = target.address;
  s_qv.pendingListeners[s_qv.pendingProbeCount] = listener;
  s_qv.pendingProbeCount++;
  return true;
}

void qvQoSProber::pump() {
  int count = s_qv.pendingProbeCount;
  s_qv.pendingProbeCount = 0;
  for (int i = 0; i < count; i++) {
    qvAddrHandle address = s_qv.pendingProbes[i];
    s_qv.pendingProbes[i] = qvAddrHandle();
    s_qv.pendingListeners[i]->onProbeFailure(address);
  }
}

qvPeerNetwork* qvPeerNetwork_Instance() {
  return &s_qv.network;
}

qvQoSProber* qvQoSProber_Instance() {
  return qvIsRunning() ? &s_qv.prober : nullptr;
}
