#include "online/peer/qv_peer_stub.h"

#include <atomic>
#include <cstdio>
#include <cstring>

struct qvAddrRecord {
  std::atomic<int> refs;
  qvPeerAddress address;
  uint64_t securityId;
};

bool qvPeerAddress::deserialize(qvPeerAddress* record, const qvPeerAddress*, const uint8_t* bytes) {
  std::memcpy(record->serialized, bytes, QV_PEER_ADDRESS_SIZE);
  return true;
}

void qvPeerAddress::serialize(const qvPeerAddress* record, uint8_t* out) {
  std::memcpy(out, record->serialized, QV_PEER_ADDRESS_SIZE);
}

bool qvPeerAddress::isLocal() const {
  return false;
}

int qvPeerAddress::getLocalAddresses(qvSockAddr*, int) const {
  return 0;
}

qvSockAddr qvPeerAddress::getPublicAddress() const {
  return qvSockAddr{};
}

qvAddrHandle::qvAddrHandle(const qvPeerAddress& address, uint64_t securityId)
    : record_(new qvAddrRecord{{1}, address, securityId}) {}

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

qvAddrHandle qvAddressMap::getHandle(const qvPeerAddress& address, uint64_t securityId) {
  return qvAddrHandle(address, securityId);
}

bool qvAddressMap::getPeerAddress(const qvAddrHandle&, qvPeerAddress*, int*) {
  return false;
}

qvAddrHandle qvAddressMap::getReplacement(const qvAddrHandle&) {
  return qvAddrHandle();
}

void qvAddressMap::shutdown() {}

int qvConnectionManager::getStatus() const {
  return 0;
}

int qvConnectionManager::getConnectionState(const qvAddrHandle&) const {
  return QV_CONN_FAILED;
}

void qvConnectionManager::connect(const qvAddrHandle&) {}
void qvConnectionManager::disconnect(const qvAddrHandle&) {}
void qvConnectionManager::update() {}

bool qvKeyStore::registerKey(uint64_t, const qvSecurityKey&) {
  return false;
}

void qvKeyStore::unregisterKey(uint64_t) {}
