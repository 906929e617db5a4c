#include "online/peer/qv_peer_stub.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/net_socket_posix.h"

struct qvAddrRecord {
  std::atomic<int> refs;
  qvPeerAddress address;
  uint64_t securityId;
  std::atomic<int> connectionState;  // 0 none, else QV_CONN_*
};

namespace {

constexpr int QV_MAX_MAPPED_HANDLES = 256;
constexpr uint8_t QV_ADDRESS_KIND_IPV4 = 4;
constexpr uint8_t QV_LOCALHOST[4] = {127, 0, 0, 1};

struct qvStandInGlobals {
  int status = QV_NET_NOT_STARTED;
  int sock = PLAT_SOCKET_NONE;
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

}  // namespace

qvPeerAddress qvPeerAddress::fromSockAddr(const qvSockAddr& address) {
  qvPeerAddress a{};
  a.serialized[0] = QV_ADDRESS_KIND_IPV4;
  std::memcpy(a.serialized + 1, address.ip, 4);
  a.serialized[5] = static_cast<uint8_t>(address.port >> 8);
  a.serialized[6] = static_cast<uint8_t>(address.port);
  return a;
}

bool qvPeerAddress::deserialize(qvPeerAddress* record, const qvPeerAddress* own, const uint8_t* bytes) {
  std::memcpy(record->serialized, bytes, QV_PEER_ADDRESS_SIZE);
  record->local = own && std::memcmp(own->serialized, bytes, QV_PEER_ADDRESS_SIZE) == 0;
  return true;
}

void qvPeerAddress::serialize(const qvPeerAddress* record, uint8_t* out) {
  std::memcpy(out, record->serialized, QV_PEER_ADDRESS_SIZE);
}

bool qvPeerAddress::isLocal() const {
  return local;
}

int qvPeerAddress::getLocalAddresses(qvSockAddr*, int) const {
  return 0;
}

qvSockAddr qvPeerAddress::getPublicAddress() const {
  qvSockAddr s{};
  if (serialized[0] != QV_ADDRESS_KIND_IPV4) return s;
  std::memcpy(s.ip, serialized + 1, 4);
  s.port = static_cast<uint16_t>(serialized[5] << 8 | serialized[6]);
  return s;
}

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
  return record_->securityId == other.record_->securityId &&
         std::memcmp(record_->address.serialized, other.record_->address.serialized, QV_PEER_ADDRESS_SIZE) == 0;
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
  qvSockAddr to = handle.getPeerAddress().getPublicAddress();
  uint16_t portNet = static_cast<uint16_t>((to.port >> 8) | (to.port << 8));
  PlatNetError error = PLAT_NET_OK;
  return Plat_UdpSendTo(s_qv.sock, data, length, to.ip, portNet, &error);
}

int qvConnectionManager::receive(qvAddrHandle* outHandle, void* buffer, int size) {
  if (!qvIsRunning()) return -1;
  uint8_t ip[4];
  uint16_t portNet = 0;
  PlatNetError error = PLAT_NET_OK;
  int n = Plat_UdpRecvFrom(s_qv.sock, buffer, size, ip, &portNet, &error);
  if (n < 0) return error == PLAT_NET_OTHER ? -1 : QV_RECEIVE_NOTHING;
  qvSockAddr from{};
  std::memcpy(from.ip, ip, 4);
  from.port = static_cast<uint16_t>((portNet >> 8) | (portNet << 8));
  qvPeerAddress peer = qvPeerAddress::fromSockAddr(from);
  // The sender's handle is the one the map made for its address, whatever its key; a peer
  // heard from is connected (a stranger's first datagram opens its connection).
  *outHandle = qvAddrHandle();
  for (qvAddrHandle& h : s_qv.mapped) {
    if (!h.isNull() && std::memcmp(h.record_->address.serialized, peer.serialized, QV_PEER_ADDRESS_SIZE) == 0) {
      *outHandle = h;
      break;
    }
  }
  if (outHandle->isNull()) *outHandle = s_qv.addressMap.getHandle(peer, 0);
  int none = 0;
  if (outHandle->record_) outHandle->record_->connectionState.compare_exchange_strong(none, QV_CONN_CONNECTED);
  return n;
}

bool qvKeyStore::registerKey(uint64_t, const qvSecurityKey&) {
  return qvIsRunning();
}

void qvKeyStore::unregisterKey(uint64_t) {}

bool qvPeerNetwork::init(const qvPeerNetworkConfig& config) {
  shutdown();
  s_qv.sock = Plat_UdpOpen(QV_LOCALHOST, config.port, 17);
  if (s_qv.sock == PLAT_SOCKET_NONE) return false;
  s_qv.port = static_cast<uint16_t>(Plat_SocketBoundPort(s_qv.sock));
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
  Plat_SocketClose(s_qv.sock);
  s_qv.sock = PLAT_SOCKET_NONE;
  s_qv.port = 0;
  s_qv.status = QV_NET_NOT_STARTED;
  s_qv.addressMap.shutdown();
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
  qvSockAddr own{};
  std::memcpy(own.ip, QV_LOCALHOST, 4);
  own.port = s_qv.port;
  *out = qvPeerAddress::fromSockAddr(own);
  return true;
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
