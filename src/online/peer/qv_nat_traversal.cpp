#include "online/peer/qv_nat_traversal.h"

#include <cstring>

#include "online/peer/qv_connection_manager.h"
#include "online/services/foundation/qv_hmac.h"
#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_random.h"

namespace {

struct qvNATCacheEntry {
  uint32_t hash;
  qvSocketAddress address;
};

struct qvNATCacheGlobals {
  qvMutex mutex;
  qvNATCacheEntry entries[QV_NAT_CACHE_SIZE];
  uint32_t next = 0;
  bool full = false;
};

qvNATCacheGlobals& qvNATCache() {
  static qvNATCacheGlobals s_cache;
  return s_cache;
}

void qvNAT_PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

void qvNAT_PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; i++) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t qvNAT_GetU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
         static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

// --- message ---

uint32_t qvNATTraversalMessage::serialize(uint8_t* buffer, uint32_t size) const {
  if (!buffer || size < QV_NAT_MSG_SIZE) return 0;
  buffer[0] = type;
  qvNAT_PutU16(buffer + 1, version);
  std::memcpy(buffer + 3, mac, QV_NAT_MAC_SIZE);
  qvNAT_PutU32(buffer + 13, id);
  uint32_t offset = 17;
  if (!first.serialize(buffer, QV_NAT_MSG_SIZE, offset) || !second.serialize(buffer, QV_NAT_MSG_SIZE, offset)) return 0;
  return QV_NAT_MSG_SIZE;
}

bool qvNATTraversalMessage::deserialize(const uint8_t* data, uint32_t length) {
  if (!data || length != QV_NAT_MSG_SIZE) return false;
  if (data[0] < QV_NAT_MSG_INTRODUCE || data[0] > QV_NAT_MSG_LAST) return false;
  const uint16_t v = static_cast<uint16_t>(data[1] | data[2] << 8);
  if (v < QV_NAT_MSG_VERSION) return false;
  qvSocketAddress a, b;
  uint32_t offset = 17;
  if (!a.deserialize(data, length, offset) || !b.deserialize(data, length, offset)) return false;
  type = data[0];
  version = v;
  std::memcpy(mac, data + 3, QV_NAT_MAC_SIZE);
  id = qvNAT_GetU32(data + 13);
  first = a;
  second = b;
  return true;
}

// --- cache ---

bool qvNATTraversalCache::find(uint32_t hash, qvSocketAddress& out) {
  qvNATCacheGlobals& c = qvNATCache();
  c.mutex.lock();
  const uint32_t used = c.full ? QV_NAT_CACHE_SIZE : c.next;
  bool found = false;
  for (uint32_t i = 0; i < used && !found; i++) {
    if (c.entries[i].hash != hash) continue;
    out = c.entries[i].address;
    found = true;
  }
  c.mutex.unlock();
  return found;
}

void qvNATTraversalCache::insert(uint32_t hash, const qvSocketAddress& address) {
  qvNATCacheGlobals& c = qvNATCache();
  c.mutex.lock();
  c.entries[c.next] = qvNATCacheEntry{hash, address};
  if (++c.next == QV_NAT_CACHE_SIZE) {
    c.next = 0;
    c.full = true;
  }
  c.mutex.unlock();
}

void qvNATTraversalCache::clear() {
  qvNATCacheGlobals& c = qvNATCache();
  c.mutex.lock();
  c.next = 0;
  c.full = false;
  c.mutex.unlock();
}

// --- traversal ---

qvNATTraversal::~qvNATTraversal() {
  destroy();
}

void qvNATTraversal::destroy() {
  // Listeners may ask again while they hear of it: each request leaves the map first, and a
  // stopped traversal takes no new one.
  m_state = QV_NAT_STATE_STOPPED;
  m_socket = nullptr;
  m_budget = nullptr;
  while (m_requests.getCount() > 0) {
    uint32_t key = 0;
    m_requests.forEach([&key](const uint32_t& k, qvNATTraversalRequest*) { key = k; });
    qvNATTraversalRequest* request = nullptr;
    if (!m_requests.take(key, request)) break;
    for (qvPeerLinkInterface* listener : request->listeners) {
      if (listener) listener->disconnectPeer(request->target);
    }
    delete request;
  }
  m_requests.clear();
  qvNATTraversalCache::clear();
  m_servers.clear();
  m_local.reset();
}

bool qvNATTraversal::computeMac(const uint8_t* key, uint32_t id, const qvSocketAddress& first,
                                const qvSocketAddress& second, uint8_t* mac) {
  uint8_t covered[4 + 2 * QV_SOCKET_ADDRESS_SIZE];
  qvNAT_PutU32(covered, id);
  uint32_t offset = 4;
  if (!first.serialize(covered, sizeof(covered), offset) || !second.serialize(covered, sizeof(covered), offset)) {
    return false;
  }
  qvHMACSHA256 hmac(key, QV_NAT_MAC_KEY_SIZE);
  uint32_t length = QV_NAT_MAC_SIZE;
  return hmac.update(covered, sizeof(covered)) && hmac.final(mac, length) && length == QV_NAT_MAC_SIZE;
}

bool qvNATTraversal::init(qvUDPSocket* socket, qvSendBudget* budget, qvReference<qvPeerAddress> local) {
  if (m_state != QV_NAT_STATE_STOPPED || !socket || !budget || !local) return false;
  m_socket = socket;
  m_budget = budget;
  m_local = local;
  const bool registered = sendRegistration();
  qvRandomSource::getBytes(Online_GetRandomSource(), m_macKey, sizeof(m_macKey));
  m_state = QV_NAT_STATE_IDLE;
  m_retryInterval = QV_NAT_RETRY_SECONDS;
  m_introduceWithProbes = 1;
  return registered;
}

bool qvNATTraversal::setServerAddresses(const qvSocketAddress* addresses, uint32_t count) {
  if (m_state == QV_NAT_STATE_STOPPED) return false;
  if (m_servers.getCount() > 0) qvLogMessage("NAT traversal: server list replaced");
  m_servers.clear();
  for (uint32_t i = 0; addresses && i < count; i++) {
    if (!m_servers.append(addresses[i])) return false;
  }
  return true;
}

bool qvNATTraversal::resolvePeer(qvReference<qvPeerAddress> peer, qvPeerLinkInterface* listener, uint8_t limited) {
  if (!peer || !listener) return false;
  const uint32_t key = peer->getHash();
  qvSocketAddress cached;
  if (qvNATTraversalCache::find(key, cached)) {
    listener->connectPeer(peer, cached);
    return true;
  }
  if (m_state == QV_NAT_STATE_STOPPED) return false;
  if (qvNATTraversalRequest** pending = m_requests.find(key)) {
    if ((*pending)->listeners[1]) return false;
    (*pending)->listeners[1] = listener;
    return true;
  }
  qvNATTraversalRequest* request = new qvNATTraversalRequest();
  if (!request) return false;
  request->local = m_local;
  request->target = peer;
  request->listeners[0] = listener;
  request->limited = limited;
  request->key = key;
  request->created.start();
  if (m_introduceWithProbes && peer->getNATType() == QV_NAT_MODERATE && m_servers.getCount() > 0) {
    sendIntroduction(*request);
  } else {
    sendDirectProbes(*request);
  }
  if (!m_requests.insert(key, request)) {
    delete request;
    return false;
  }
  m_state = QV_NAT_STATE_PENDING;
  return true;
}

bool qvNATTraversal::isResolving(qvReference<qvPeerAddress> peer) const {
  return peer && m_requests.find(peer->getHash()) != nullptr;
}

void qvNATTraversal::cancel(qvReference<qvPeerAddress> peer) {
  qvNATTraversalRequest* request = nullptr;
  if (!peer || !m_requests.take(peer->getHash(), request)) {
    qvLogMessage("NAT traversal: nothing to cancel");
    return;
  }
  for (qvPeerLinkInterface* listener : request->listeners) {
    if (listener) listener->disconnectPeer(request->target);
  }
  delete request;
}

bool qvNATTraversal::shutdown() {
  if (m_state == QV_NAT_STATE_STOPPED) return false;
  m_state = QV_NAT_STATE_STOPPED;
  m_socket = nullptr;
  m_budget = nullptr;
  m_servers.clear();
  return true;
}

bool qvNATTraversal::chargeBudget(const qvNATTraversalRequest& request, bool check) {
  if (!request.limited) return true;
  if (check) return m_budget->canSend(QV_NAT_MSG_SIZE + QV_NAT_HEADER_ALLOWANCE);
  m_budget->spend(static_cast<int32_t>(QV_NAT_MSG_SIZE) + QV_NAT_HEADER_ALLOWANCE);
  return true;
}

bool qvNATTraversal::sendMessage(const qvNATTraversalMessage& message, const qvSocketAddress& to) {
  uint8_t bytes[QV_NAT_MSG_SIZE];
  if (!m_socket || message.serialize(bytes, sizeof(bytes)) != QV_NAT_MSG_SIZE) return false;
  if (m_socket->sendTo(to, bytes, QV_NAT_MSG_SIZE) == static_cast<int>(QV_NAT_MSG_SIZE)) return true;
  qvLogMessage("NAT traversal: short send");
  return false;
}

bool qvNATTraversal::sendDirectProbes(qvNATTraversalRequest& request) {
  request.attempt.start();
  if (!chargeBudget(request, true)) return false;
  request.tries++;
  const qvPeerAddress& target = *request.target;
  const qvSocketAddress* ownFirst = m_local->getLocalAddress(0);
  bool ok = true;
  const uint32_t count = target.getLocalAddressCount() + (target.getPublicAddress().isValid() ? 1 : 0);
  for (uint32_t i = 0; i < count; i++) {
    const qvSocketAddress* local = target.getLocalAddress(i);
    const qvSocketAddress& to = local ? *local : target.getPublicAddress();
    qvNATTraversalMessage message;
    message.type = QV_NAT_MSG_PROBE;
    message.id = request.key;
    message.first = ownFirst ? *ownFirst : qvSocketAddress();
    message.second = to;
    if (!computeMac(m_macKey, message.id, message.first, message.second, message.mac)) return false;
    chargeBudget(request, false);
    ok = sendMessage(message, to) && ok;
  }
  return ok;
}

bool qvNATTraversal::sendIntroduction(qvNATTraversalRequest& request) {
  if (m_introduceWithProbes && request.target->getNATType() == QV_NAT_MODERATE) {
    const uint32_t before = request.tries;
    sendDirectProbes(request);
    request.tries = before;
  }
  if (!chargeBudget(request, true)) return false;
  request.attempt.start();
  request.tries++;
  if (m_servers.getCount() == 0) return false;
  qvNATTraversalMessage message;
  message.type = QV_NAT_MSG_INTRODUCE;
  message.id = request.key;
  message.first = m_local->getPublicAddress();
  message.second = request.target->getPublicAddress();
  if (!computeMac(m_macKey, message.id, message.first, message.second, message.mac)) return false;
  chargeBudget(request, false);
  return sendMessage(message, *m_servers.at(0));
}

bool qvNATTraversal::sendRegistration() {
  m_registration.start();
  qvNATTraversalMessage message;
  message.type = QV_NAT_MSG_REGISTER;
  bool ok = true;
  for (uint32_t i = 0; i < m_servers.getCount(); i++) ok = sendMessage(message, *m_servers.at(i)) && ok;
  return ok;
}

bool qvNATTraversal::retry(qvNATTraversalRequest& request) {
  switch (request.phase) {
    case QV_NAT_PHASE_PROBING:
      if (request.tries < QV_NAT_PROBE_ROUNDS) {
        sendDirectProbes(request);
        return true;
      }
      if (!request.target->getPublicAddress().isValid() || m_servers.getCount() == 0) return false;
      request.phase = QV_NAT_PHASE_INTRODUCTION;
      request.tries = 0;
      sendIntroduction(request);
      return true;
    case QV_NAT_PHASE_INTRODUCTION:
      if (request.tries++ <= QV_NAT_INTRODUCTION_TRIES) {
        sendIntroduction(request);
        return true;
      }
      request.phase = QV_NAT_PHASE_PROBING_AGAIN;
      request.tries = 0;
      sendDirectProbes(request);
      return true;
    default:
      if (request.tries > QV_NAT_LAST_PROBE_TRIES) return false;
      sendDirectProbes(request);
      return true;
  }
}

void qvNATTraversal::pump() {
  if (m_state == QV_NAT_STATE_STOPPED) return;
  if (m_registration.getElapsedSeconds() > QV_NAT_REGISTER_SECONDS) sendRegistration();
  qvArray<uint32_t> givenUp;
  m_requests.forEach([&](const uint32_t& key, qvNATTraversalRequest* request) {
    bool alive = true;
    if (request->limited && request->created.getElapsedSeconds() > QV_NAT_LIMITED_SECONDS) {
      alive = false;
    } else if (request->attempt.getElapsedSeconds() > m_retryInterval) {
      alive = retry(*request);
    }
    if (!alive && !givenUp.append(key)) qvLogMessage("NAT traversal: give-up list full");
  });
  for (uint32_t i = 0; i < givenUp.getCount(); i++) {
    qvNATTraversalRequest* request = nullptr;
    if (!m_requests.take(*givenUp.at(i), request)) continue;
    for (qvPeerLinkInterface* listener : request->listeners) {
      if (listener) listener->disconnectPeer(request->target);
    }
    delete request;
  }
  if (m_state != QV_NAT_STATE_STOPPED && m_requests.getCount() == 0) m_state = QV_NAT_STATE_IDLE;
}

bool qvNATTraversal::isOwnProbeId(uint32_t id) const {
  if (id == m_local->getHash()) return true;
  if (m_local->getLocalAddressCount() == 0) return false;
  // Peers that only know this machine's local addresses name it by a record of those alone.
  qvPeerAddress localOnly;
  if (!localOnly.initFromAddresses(m_local->getLocalAddresses(), m_local->getLocalAddressCount(),
                                   m_local->getLocalAddressCount(), qvSocketAddress(), QV_NAT_OPEN)) {
    return false;
  }
  return id == localOnly.getHash();
}

bool qvNATTraversal::isServer(const qvSocketAddress& address) const {
  for (uint32_t i = 0; i < m_servers.getCount(); i++) {
    if (*m_servers.at(i) == address) return true;
  }
  return false;
}

void qvNATTraversal::handleAnswer(const qvNATTraversalMessage& message, const qvSocketAddress& from) {
  uint8_t mac[QV_NAT_MAC_SIZE];
  if (!computeMac(m_macKey, message.id, message.first, message.second, mac)) return;
  // Every byte is compared, so the time taken tells a forger nothing about where it failed.
  uint8_t difference = 0;
  for (uint32_t i = 0; i < QV_NAT_MAC_SIZE; i++) difference |= static_cast<uint8_t>(mac[i] ^ message.mac[i]);
  if (difference != 0) return;
  qvNATTraversalRequest* request = nullptr;
  if (!m_requests.take(message.id, request)) return;
  qvNATTraversalCache::insert(request->key, from);
  for (qvPeerLinkInterface* listener : request->listeners) {
    if (listener) listener->connectPeer(request->target, from);
  }
  delete request;
}

bool qvNATTraversal::intercept(qvUDPSocket*, qvSocketAddress from, const uint8_t* data, uint32_t length,
                               uint8_t firstByte) {
  if (m_state == QV_NAT_STATE_STOPPED || firstByte < QV_NAT_MSG_INTRODUCE || firstByte > QV_NAT_MSG_LAST) return false;
  qvNATTraversalMessage message;
  if (!message.deserialize(data, length)) return false;
  switch (message.type) {
    case QV_NAT_MSG_FORWARDED:
      // Only a server introduces: a stranger could otherwise aim this machine's answers anywhere.
      if (!isServer(from)) break;
      message.type = QV_NAT_MSG_ANSWER;
      sendMessage(message, message.first);
      break;
    case QV_NAT_MSG_PROBE:
      if (!isOwnProbeId(message.id)) break;
      message.type = QV_NAT_MSG_ANSWER;
      sendMessage(message, from);
      break;
    case QV_NAT_MSG_ANSWER:
      handleAnswer(message, from);
      break;
    default:
      break;
  }
  return true;
}
