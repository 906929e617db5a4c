// Not built yet: NAT traversal. The stand-in takes every peer to answer at its public address
// and tells the request's listeners so at the next pump.
#include "online/peer/qv_nat_traversal.h"

bool qvNATTraversal::init(qvUDPSocket* socket, qvSendBudget* budget, qvReference<qvPeerAddress> local) {
  if (m_running || !socket || !budget || !local) return false;
  m_running = true;
  return true;
}

// Empties the table from the last request to the first, so removeRequest has nothing to shift, and
// tells no listener. A second call finds m_running false and returns false.
bool qvNATTraversal::shutdown() {
  if (!m_running) return false;
  while (m_requestCount > 0) removeRequest(m_requestCount - 1);
  m_running = false;
  return true;
}

void qvNATTraversal::pump() {
  while (m_running && m_requestCount > 0) {
    // The request is copied and its slot freed before the callbacks, so a listener that calls
    // resolvePeer or cancel meets a consistent table. A request it adds goes to the end and is
    // served in this same pump.
    Request request = m_requests[0];
    removeRequest(0);
    for (uint32_t i = 0; i < request.listenerCount; i++) {
      request.listeners[i]->connectPeer(request.peer, request.peer->getPublicAddress());
    }
  }
}

bool qvNATTraversal::resolvePeer(qvReference<qvPeerAddress> peer, qvPeerLinkInterface* listener) {
  if (!m_running || !peer || !listener) return false;
  int32_t index = findRequest(*peer);
  if (index < 0) {
    if (m_requestCount == QV_NAT_MAX_REQUESTS) return false;
    index = static_cast<int32_t>(m_requestCount++);
    m_requests[index] = Request{peer, {}, 0};
  }
  Request& request = m_requests[index];
  for (uint32_t i = 0; i < request.listenerCount; i++) {
    // A listener already waiting for this peer counts as success and is not stored twice, so it
    // gets one connectPeer.
    if (request.listeners[i] == listener) return true;
  }
  if (request.listenerCount == QV_NAT_MAX_LISTENERS) return false;
  request.listeners[request.listenerCount++] = listener;
  return true;
}

void qvNATTraversal::cancel(qvReference<qvPeerAddress> peer) {
  if (!peer) return;
  const int32_t index = findRequest(*peer);
  if (index < 0) return;
  // Copied first, because removeRequest overwrites this slot before the listeners are told.
  Request request = m_requests[index];
  removeRequest(static_cast<uint32_t>(index));
  for (uint32_t i = 0; i < request.listenerCount; i++) request.listeners[i]->disconnectPeer(request.peer);
}

bool qvNATTraversal::isResolving(qvReference<qvPeerAddress> peer) const {
  return peer && findRequest(*peer) >= 0;
}

bool qvNATTraversal::setServerAddresses(const qvSocketAddress*, uint32_t) {
  return m_running;
}

bool qvNATTraversal::intercept(qvUDPSocket*, qvSocketAddress, const uint8_t*, uint32_t, uint8_t) {
  return false;
}

int32_t qvNATTraversal::findRequest(const qvPeerAddress& peer) const {
  for (uint32_t i = 0; i < m_requestCount; i++) {
    if (*m_requests[i].peer == peer) return static_cast<int32_t>(i);
  }
  return -1;
}

void qvNATTraversal::removeRequest(uint32_t index) {
  // Keeps the order of arrival: with 3 requests, removing index 0 moves 1 to 0 and 2 to 1, then
  // clears slot 2, which drops its peer reference. The index must be below m_requestCount.
  for (uint32_t i = index + 1; i < m_requestCount; i++) m_requests[i - 1] = m_requests[i];
  m_requests[--m_requestCount] = Request{};
}
