/*
 * Drives a peer from an unresolved address handle to a secured association and carries the traffic
 * of both. connect parks a handle in the pending table and starts a NAT traversal search. The
 * traversal answers through connectPeer, which turns pending entries into associations, or through
 * disconnectPeer, which drops them. receive drains the socket in batches and hands each datagram
 * to dispatchDatagram, which picks associations by sender address and, for handshakes, key id.
 * Both tables fill a gap with their last entry, so an index is stale after a removal. init must
 * succeed before traffic flows, and pump must be called regularly to advance searches, probes and
 * association timers.
 */
#include "online/peer/qv_connection_manager.h"

#include "online/peer/qv_chunks.h"
#include "online/services/foundation/qv_log.h"

namespace {

// The session key id a chunk that may open or answer a handshake carries; false when it does
// not parse.
bool qvReadHandshakeKeyId(const uint8_t* data, uint32_t n, qvSessionKeyId& keyId) {
  uint32_t offset = 0;
  // The key id sits at a different offset in each chunk type, so the whole chunk is parsed by its
  // own class. Reading data[0] needs n of at least 1, which holds because receive dispatches only
  // positive lengths.
  switch (data[0]) {
    case QV_CHUNK_INIT: {
      qvInitChunk chunk;
      if (!chunk.deserialize(data, n, offset)) return false;
      keyId = chunk.keyId;
      return true;
    }
    case QV_CHUNK_INIT_ACK: {
      qvInitAckChunk chunk;
      if (!chunk.deserialize(data, n, offset)) return false;
      keyId = chunk.keyId;
      return true;
    }
    case QV_CHUNK_COOKIE_ECHO: {
      qvCookieEchoChunk chunk;
      if (!chunk.deserialize(data, n, offset)) return false;
      keyId = chunk.keyId;
      return true;
    }
    case QV_CHUNK_COOKIE_ACK: {
      qvCookieAckChunk chunk;
      if (!chunk.deserialize(data, n, offset)) return false;
      keyId = chunk.keyId;
      return true;
    }
    case QV_CHUNK_ABORT: {
      qvAbortChunk chunk;
      if (!chunk.deserialize(data, n, offset)) return false;
      keyId = chunk.keyId;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

qvConnectionManager::~qvConnectionManager() {
  // Does nothing on a stopped manager, but a manager whose init failed still gets the full
  // teardown.
  shutdown();
  // Requests left after shutdown are told while this object and the prober still stand.
  m_natTraversal.destroy();
  while (m_associationCount > 0) destroyAssociationAt(m_associationCount - 1);
}

bool qvConnectionManager::init(qvUDPSocket* socket, qvReference<qvPeerAddress> localAddress,
                               const qvConnectionManagerConfig& config) {
  // A failed init leaves the state at QV_CM_STATE_FAILED, so shutdown has to run before init is
  // accepted again.
  if (m_state != QV_CM_STATE_STOPPED || !socket || !localAddress) return false;
  m_socket = socket;
  m_localAddress = localAddress;
  m_batchNext = m_batchCount = 0;
  // The key pair is made once per manager and outlives shutdown, so a later init reuses it.
  if (!m_keyPairMade) {
    if (!m_keyPair.makeKey()) {
      m_state = QV_CM_STATE_FAILED;
      return false;
    }
    m_keyPairMade = true;
  }
  if (!m_natTraversal.init(socket, &m_sendBudget, localAddress)) {
    m_state = QV_CM_STATE_FAILED;
    return false;
  }
  if (!m_qosProber.init(socket, &m_natTraversal, &m_sendBudget)) {
    m_state = QV_CM_STATE_FAILED;
    return false;
  }
  // The state must be running before the next two calls, because addInterceptor ignores calls in
  // any other state. The order of those calls is the order of offering: traversal first, then the
  // prober, then whatever is added later.
  m_state = QV_CM_STATE_RUNNING;
  addInterceptor(&m_natTraversal);
  addInterceptor(&m_qosProber);
  m_keyStore.setListener(this);
  m_config = config;
  return true;
}

bool qvConnectionManager::shutdown() {
  if (m_state == QV_CM_STATE_STOPPED) return false;
  // Detached first, so that nothing the key store does during the teardown can call back into
  // keyRevoked.
  m_keyStore.setListener(nullptr);
  while (m_associationCount > 0) destroyAssociationAt(m_associationCount - 1);
  m_socket = nullptr;
  // What the batch still held goes with the socket.
  m_batchNext = m_batchCount = 0;
  // Both results are stored before they are combined, so a false from the traversal does not keep
  // the prober from shutting down.
  const bool natDown = m_natTraversal.shutdown();
  const bool qosDown = m_qosProber.shutdown();
  removeInterceptor(&m_natTraversal);
  removeInterceptor(&m_qosProber);
  // Interceptors the game added go too: it registers them again after the next init.
  for (qvPacketInterceptor*& interceptor : m_interceptors) interceptor = nullptr;
  m_interceptorCount = 0;
  while (m_pendingCount > 0) erasePendingAt(m_pendingCount - 1);
  m_keyStore.clear();
  const qvConnectionManagerConfig defaults;
  // Only these three settings return to their defaults here; the others stay readable through
  // getConfig until the next init replaces the whole configuration.
  m_config.ignoreUnreachable = defaults.ignoreUnreachable;
  m_config.silenceTimeout = defaults.silenceTimeout;
  m_config.receiveErrorBudget = defaults.receiveErrorBudget;
  m_state = QV_CM_STATE_STOPPED;
  return natDown && qosDown;
}

bool qvConnectionManager::connect(const qvAddrHandleRef& handle) {
  if (m_state != QV_CM_STATE_RUNNING || !handle) return false;
  const qvEndpoint endpoint = handle->getEndpoint();
  const qvAddrHandleState state = handle->getStatus();
  // A handle that is already resolved has nothing left to search for.
  if (state == QV_HANDLE_RESOLVED || state > QV_HANDLE_CLOSED) return false;
  if (!insertPending(endpoint, handle)) {
    // insertPending refuses both a duplicate and a full table. Only the duplicate goes on to the
    // restart below; a full table ends the call.
    if (findPending(endpoint) < 0) return false;
    // A second connect restarts the search: the old request's listeners hear it fail first.
    m_natTraversal.cancel(endpoint.getPeerAddress());
    // Looked up again because the cancel may have called disconnectPeer, which erases pending
    // entries and moves others to new indexes.
    const int32_t old = findPending(endpoint);
    if (old >= 0) erasePendingAt(static_cast<uint32_t>(old));
    if (!insertPending(endpoint, handle)) return false;
  }
  // Passing this as the listener brings the outcome back to connectPeer or disconnectPeer. Both
  // look in the pending table, so the entry has to be there before the search starts.
  return m_natTraversal.resolvePeer(endpoint.getPeerAddress(), this, 0);
}

void qvConnectionManager::connectPeer(qvReference<qvPeerAddress> peer, const qvSocketAddress& address) {
  if (m_state != QV_CM_STATE_RUNNING || !peer) return;
  uint32_t i = 0;
  // One peer may have several pending endpoints, and each is handled. After an erase i stays put,
  // because the last entry has moved into slot i and is still unexamined.
  while (i < m_pendingCount) {
    if (!m_pending[i].endpoint.getPeerAddress() || *m_pending[i].endpoint.getPeerAddress() != *peer) {
      i++;
      continue;
    }
    // Endpoint and handle are copied out first, since erasePendingAt overwrites this slot.
    const qvEndpoint endpoint = m_pending[i].endpoint;
    qvAddrHandleRef handle = m_pending[i].handle;
    erasePendingAt(i);
    handle->setRealAddress(address);
    // An association that already serves this endpoint is kept; the handle has still received its
    // address.
    if (findAssociationIndex(endpoint) >= 0) continue;
    qvDatagramAssociation* association = makeAssociation(address, handle);
    association->connect();
    // A refused insert leaves ownership here, so the association is deleted.
    if (!insertAssociation(endpoint, association)) delete association;
  }
}

void qvConnectionManager::disconnectPeer(qvReference<qvPeerAddress> peer) {
  // The manager state is not checked, so searches that end during teardown can still report here.
  if (!peer) return;
  uint32_t i = 0;
  while (i < m_pendingCount) {
    if (!m_pending[i].endpoint.getPeerAddress() || *m_pending[i].endpoint.getPeerAddress() != *peer) {
      i++;
      continue;
    }
    qvAddrHandleRef handle = m_pending[i].handle;
    erasePendingAt(i);
    // Only a handle still being resolved becomes abandoned; one that has moved on keeps its
    // status.
    if (handle->getStatus() == QV_HANDLE_RESOLVING) handle->setStatus(QV_HANDLE_ABANDONED);
  }
}

bool qvConnectionManager::disconnect(const qvAddrHandleRef& handle) {
  if (m_state != QV_CM_STATE_RUNNING || !handle) return false;
  uint32_t i = 0;
  while (i < m_associationCount) {
    const qvAddrHandleRef own = m_associations[i].association->getHandle();
    if (own && *own == *handle) {
      destroyAssociationAt(i);
    } else {
      i++;
    }
  }
  // The result is the handle table's answer alone; whether an association was destroyed does not
  // show in it.
  return m_handles.remove(handle);
}

void qvConnectionManager::keyRevoked(const qvSessionKeyId& keyId) {
  uint32_t i = 0;
  while (i < m_associationCount) {
    qvDatagramAssociation* association = m_associations[i].association;
    if (association->getKeyId() != keyId) {
      i++;
      continue;
    }
    // The reference keeps the handle usable after its association is destroyed. The status is set
    // first, so other holders of the handle see it closed.
    const qvAddrHandleRef handle = association->getHandle();
    if (handle) handle->setStatus(QV_HANDLE_CLOSED);
    destroyAssociationAt(i);
    if (handle) m_handles.remove(handle);
  }
}

void qvConnectionManager::pump() {
  // Pumped before the associations, so one that a finished search creates here gets its first
  // update in the same pass.
  m_natTraversal.pump();
  m_qosProber.pump();
  // Endpoints are collected instead of indexes, because each removal moves the last entry. With
  // three associations of which 0 and 2 are closed, destroying 0 puts the old entry 2 at index 0,
  // and index 2 no longer exists.
  qvEndpoint closed[QV_CM_MAX_ASSOCIATIONS];
  uint32_t closedCount = 0;
  for (uint32_t i = 0; i < m_associationCount; i++) {
    qvDatagramAssociation* association = m_associations[i].association;
    association->update();
    if (association->getStatus() != QV_ASSOC_STATUS_CLOSED) continue;
    const qvAddrHandleRef handle = association->getHandle();
    if (handle) {
      handle->setStatus(QV_HANDLE_CLOSED);
      m_handles.remove(handle);
    }
    closed[closedCount++] = m_associations[i].endpoint;
  }
  for (uint32_t i = 0; i < closedCount; i++) {
    const int32_t index = findAssociationIndex(closed[i]);
    if (index < 0) break;
    destroyAssociationAt(static_cast<uint32_t>(index));
  }
}

uint32_t qvConnectionManager::getConnectionStatus(const qvAddrHandleRef& handle) const {
  if (!handle) return QV_ASSOC_STATUS_CLOSED;
  switch (handle->getStatus()) {
    case QV_HANDLE_NONE:
      return QV_CM_STATUS_NONE;
    case QV_HANDLE_RESOLVING:
      // A handle marked as resolving counts as connecting only while the traversal is really
      // searching for its peer; otherwise it reads as closed.
      return m_natTraversal.isResolving(handle->getEndpoint().getPeerAddress()) ? QV_ASSOC_STATUS_CONNECTING
                                                                                : QV_ASSOC_STATUS_CLOSED;
    case QV_HANDLE_RESOLVED: {
      const qvDatagramAssociation* association = findAssociation(handle->getEndpoint());
      return association ? static_cast<uint32_t>(association->getStatus()) : QV_ASSOC_STATUS_CLOSED;
    }
    default:
      return QV_ASSOC_STATUS_CLOSED;
  }
}

void qvConnectionManager::addInterceptor(qvPacketInterceptor* interceptor) {
  // Only the pointer is stored and it is never deleted here, so the interceptor must stay alive
  // until it is removed or the manager shuts down.
  if (m_state != QV_CM_STATE_RUNNING || !interceptor) return;
  if (m_interceptorCount == QV_CM_MAX_INTERCEPTORS) {
    qvLogMessage("QV_CM_MAX_INTERCEPTORS reached");
    return;
  }
  m_interceptors[m_interceptorCount++] = interceptor;
}

void qvConnectionManager::removeInterceptor(qvPacketInterceptor* interceptor) {
  // Compacts in place and keeps the order, which decides who is offered a datagram first. Removing
  // B from A, B, C leaves A, C, an empty third slot and a count of 2. Every occurrence of the
  // pointer goes.
  uint32_t kept = 0;
  for (uint32_t i = 0; i < m_interceptorCount; i++) {
    if (m_interceptors[i] != interceptor) m_interceptors[kept++] = m_interceptors[i];
  }
  for (uint32_t i = kept; i < m_interceptorCount; i++) m_interceptors[i] = nullptr;
  m_interceptorCount = kept;
}

bool qvConnectionManager::offerToInterceptors(const qvSocketAddress& from, const uint8_t* data, uint32_t length) {
  // An empty datagram has no first byte to pass on as data[0].
  if (m_state != QV_CM_STATE_RUNNING || length == 0) return false;
  for (uint32_t i = 0; i < m_interceptorCount; i++) {
    if (m_interceptors[i]->intercept(m_socket, from, data, length, data[0])) return true;
  }
  return false;
}

bool qvConnectionManager::setServerAddresses(const qvSocketAddress* addresses, uint32_t count) {
  if (m_state != QV_CM_STATE_RUNNING) return false;
  return m_natTraversal.setServerAddresses(addresses, count);
}

int32_t qvConnectionManager::send(const qvAddrHandleRef& handle, const void* data, uint32_t size) {
  if (m_state != QV_CM_STATE_RUNNING || !handle) return QV_ASSOC_SEND_FAILED;
  const qvSocketAddress to = handle->getRealAddress();
  qvDatagramAssociation* association = findAssociation(handle->getEndpoint());
  if (!association) return QV_ASSOC_SEND_FAILED;
  return association->send(to, data, size);
}

void qvConnectionManager::sendBatch(const qvAddrHandleRef& handle, const uint8_t* const* data, const uint32_t* sizes,
                                    uint32_t count, int32_t* results) {
  // A count above QV_CM_SEND_BATCH fails the whole batch, since the local arrays and m_sendBuffers
  // hold no more; nothing is sent in part.
  qvDatagramAssociation* association =
      m_state == QV_CM_STATE_RUNNING && handle && count <= QV_CM_SEND_BATCH ? findAssociation(handle->getEndpoint())
                                                                            : nullptr;
  if (!association) {
    for (uint32_t i = 0; i < count; i++) results[i] = QV_ASSOC_SEND_FAILED;
    return;
  }
  const uint8_t* datagrams[QV_CM_SEND_BATCH];
  uint32_t lengths[QV_CM_SEND_BATCH];
  uint32_t payloadOf[QV_CM_SEND_BATCH];
  uint32_t ready = 0;
  for (uint32_t i = 0; i < count; i++) {
    // A payload that cannot be encoded leaves its negative code in results[i] and does not advance
    // ready, so the next payload reuses the buffer. If payload 1 of three fails, ready ends at 2
    // and payloadOf holds 0 and 2.
    const int32_t size = association->encodeData(data[i], sizes[i], m_sendBuffers[ready], QV_CHUNK_BUFFER_SIZE);
    results[i] = size;
    if (size < 0) continue;
    datagrams[ready] = m_sendBuffers[ready];
    lengths[ready] = static_cast<uint32_t>(size);
    payloadOf[ready++] = i;
  }
  if (ready == 0) return;
  int32_t sent[QV_CM_SEND_BATCH];
  m_socket->sendBatch(handle->getRealAddress(), datagrams, lengths, ready, sent);
  association->noteSent();
  // Maps socket results back to payload positions: in the example above sent[1] lands in
  // results[2], while results[1] keeps its encoding error.
  for (uint32_t k = 0; k < ready; k++) results[payloadOf[k]] = sent[k];
}

int32_t qvConnectionManager::receive(qvAddrHandleRef& handleOut, void* buffer, uint32_t bufferSize) {
  if (m_state != QV_CM_STATE_RUNNING) return QV_SOCK_WOULD_BLOCK;
  // The loop runs until dispatchDatagram delivers application data or handleReceiveError gives up,
  // each by clearing this flag. Handshakes and intercepted datagrams leave it set, so they are
  // consumed without returning to the caller.
  m_keepReading = true;
  m_errorCount = 0;
  int32_t result = QV_SOCK_WOULD_BLOCK;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (m_keepReading) {
    // The socket is read again only when the previous batch is used up, so datagrams left by an
    // earlier call come first and their buffers are not overwritten.
    if (m_batchNext == m_batchCount) {
      for (uint32_t i = 0; i < QV_CM_RECEIVE_BATCH; i++) {
        m_batch[i].buffer = m_batchBuffers[i];
        m_batch[i].size = QV_CM_READ_BUFFER_SIZE;
      }
      m_batchNext = 0;
      m_batchCount = m_socket->receiveBatch(m_batch, QV_CM_RECEIVE_BATCH);
      if (m_batchCount == 0) return QV_SOCK_WOULD_BLOCK;
    }
    const qvReceivedDatagram& d = m_batch[m_batchNext++];
    const qvSocketAddress from = d.from;
    const int n = d.result;
    m_readBuffer = d.buffer;
    if (n > 0) {
      result = dispatchDatagram(handleOut, from, out, bufferSize, static_cast<uint32_t>(n));
    } else if (n == 0) {
      // An empty datagram ends the call at once; the rest of the batch waits for the next one.
      return 0;
    } else {
      result = n;
      handleReceiveError(from, n);
    }
  }
  return result;
}

void qvConnectionManager::handleReceiveError(const qvSocketAddress& from, int32_t code) {
  m_keepReading = false;
  if (code != QV_SOCK_NETWORK_FAILURE) return;
  if (!m_config.ignoreUnreachable) m_handles.markLostByAddress(from);
  // With a budget of 10, the first ten unreachable errors find counts 0 to 9 and reading goes on;
  // the eleventh finds 10 and receive returns its code. Any other error code has already returned
  // above and ends the call at the first occurrence.
  if (m_errorCount < m_config.receiveErrorBudget) m_keepReading = true;
  m_errorCount++;
}

int32_t qvConnectionManager::dispatchDatagram(qvAddrHandleRef& handleOut, const qvSocketAddress& from, uint8_t* buffer,
                                              uint32_t bufferSize, uint32_t n) {
  const uint8_t b = m_readBuffer[0];
  qvSessionKeyId keyId;
  int32_t delivered = QV_ASSOC_NO_DATA;
  switch (b) {
    case QV_CHUNK_INIT:
    case QV_CHUNK_COOKIE_ECHO:
    case QV_CHUNK_ABORT: {
      if (!qvReadHandshakeKeyId(m_readBuffer, n, keyId)) return QV_ASSOC_NO_DATA;
      // Existing associations come first; a new one is considered only when none of them accepts
      // the chunk.
      if (deliverHandshake(buffer, bufferSize, keyId, from, handleOut, n)) return QV_ASSOC_NO_DATA;
      // A stranger's handshake is answered by an association that keeps no state; only one the
      // datagram leaves connected is kept.
      bool connected;
      {
        qvDatagramAssociation probe(m_socket, &m_keyStore, &m_keyPair, from, handleOut, m_localAddress, &m_handles,
                                    m_config.silenceTimeout, m_config.keepAliveInterval, m_config.cipherKind,
                                    m_config.hashKind, m_config.cookieMacKind);
        qvSocketAddress sender = from;
        probe.receive(sender, m_readBuffer, n, handleOut, buffer, bufferSize);
        // The status is copied out because the probe is destroyed at the end of this block.
        connected = probe.getStatus() == QV_ASSOC_STATUS_CONNECTED;
      }
      if (!connected) return QV_ASSOC_NO_DATA;
      qvDatagramAssociation* association = makeAssociation(from, handleOut);
      qvSocketAddress sender = from;
      // The probe's state is gone, so the association to be kept processes the same bytes again,
      // still held in m_readBuffer.
      const int32_t r = association->receive(sender, m_readBuffer, n, handleOut, buffer, bufferSize);
      // The table key comes from the handle the association holds after the datagram, so it can be
      // read only now. Without a handle, or when the endpoint is taken or the table full, the
      // association is deleted.
      const qvAddrHandleRef own = association->getHandle();
      if (!own || !insertAssociation(own->getEndpoint(), association)) {
        delete association;
        return QV_ASSOC_NO_DATA;
      }
      if (r >= 0) m_keepReading = false;
      return r;
    }
    case QV_CHUNK_INIT_ACK:
    case QV_CHUNK_COOKIE_ACK:
      if (qvReadHandshakeKeyId(m_readBuffer, n, keyId)) {
        // delivered is ignored, as these answers only advance a handshake and receive reads on.
        deliverToAssociation(buffer, bufferSize, keyId, from, handleOut, n, true, delivered);
      }
      return QV_ASSOC_NO_DATA;
    case QV_CHUNK_DATA:
      // A DATA chunk carries no key id, so the sender address alone selects candidates and keyId
      // is passed unset and unused.
      if (deliverToAssociation(buffer, bufferSize, keyId, from, handleOut, n, false, delivered)) {
        m_keepReading = false;
        return delivered;
      }
      return QV_ASSOC_NO_DATA;
    case QV_CHUNK_KEEP_ALIVE:
      // Consumed here without being passed to an association or an interceptor.
      return QV_ASSOC_NO_DATA;
    default:
      // Only first bytes outside the chunk types 1 to 7 get here, so interceptor protocols must
      // start with another value. Whether one consumed the datagram makes no difference to
      // receive.
      offerToInterceptors(from, m_readBuffer, n);
      return QV_ASSOC_NO_DATA;
  }
}

bool qvConnectionManager::deliverToAssociation(uint8_t* buffer, uint32_t bufferSize, const qvSessionKeyId& keyId,
                                               const qvSocketAddress& from, qvAddrHandleRef& handleOut, uint32_t n,
                                               bool matchKeyId, int32_t& delivered) {
  for (uint32_t i = 0; i < m_associationCount; i++) {
    qvDatagramAssociation* association = m_associations[i].association;
    // A borrowed pointer is enough, because it is not used after receive, which may give the
    // association another handle.
    const qvAddrHandle* own = association->peekHandle();
    if (!own || own->getRealAddress() != from) continue;
    if (matchKeyId && m_associations[i].endpoint.getKeyId() != keyId) continue;
    qvSocketAddress sender = from;
    const int32_t r = association->receive(sender, m_readBuffer, n, handleOut, buffer, bufferSize);
    // Zero or more means the association took the datagram. A negative answer lets the next one
    // try, which matters when several associations share one remote address. delivered is written
    // only on success.
    if (r >= 0) {
      delivered = r;
      return true;
    }
  }
  return false;
}

bool qvConnectionManager::deliverHandshake(uint8_t* buffer, uint32_t bufferSize, const qvSessionKeyId& keyId,
                                           const qvSocketAddress& from, qvAddrHandleRef& handleOut, uint32_t n) {
  for (uint32_t i = 0; i < m_associationCount; i++) {
    qvDatagramAssociation* association = m_associations[i].association;
    // Held as a reference so that the old handle stays alive across receive and the pointer
    // comparison below is between two live objects.
    const qvAddrHandleRef before = association->getHandle();
    if (!before || before->getRealAddress() != from || m_associations[i].endpoint.getKeyId() != keyId) continue;
    qvSocketAddress sender = from;
    const int32_t r = association->receive(sender, m_readBuffer, n, handleOut, buffer, bufferSize);
    // Unlike in deliverToAssociation, QV_ASSOC_NO_DATA counts as accepted, since a handshake chunk
    // normally yields no application data.
    if (r < 0 && r != QV_ASSOC_NO_DATA) continue;
    // A restarted peer may give the association another handle: its entry follows it.
    const qvAddrHandleRef now = association->getHandle();
    if (now && now.get() != before.get() && now->getEndpoint() != m_associations[i].endpoint) {
      // Taken out without being deleted, then filed under the new endpoint. If another association
      // already has that endpoint, this one is deleted. The loop does not continue, so the entry
      // moved into slot i is not skipped.
      takeAssociationAt(i);
      if (!insertAssociation(now->getEndpoint(), association)) delete association;
    }
    return true;
  }
  return false;
}

qvDatagramAssociation* qvConnectionManager::makeAssociation(const qvSocketAddress& peer, qvAddrHandleRef handle) {
  // The caller owns the result. It is given pointers to the manager's socket, key store, key pair
  // and handle table, so it must be destroyed before they go, as shutdown does before dropping the
  // socket.
  return new qvDatagramAssociation(m_socket, &m_keyStore, &m_keyPair, peer, handle, m_localAddress, &m_handles,
                                   m_config.silenceTimeout, m_config.keepAliveInterval, m_config.cipherKind,
                                   m_config.hashKind, m_config.cookieMacKind);
}

qvDatagramAssociation* qvConnectionManager::findAssociation(const qvEndpoint& endpoint) const {
  const int32_t index = findAssociationIndex(endpoint);
  return index < 0 ? nullptr : m_associations[index].association;
}

int32_t qvConnectionManager::findAssociationIndex(const qvEndpoint& endpoint) const {
  for (uint32_t i = 0; i < m_associationCount; i++) {
    if (m_associations[i].endpoint == endpoint) return static_cast<int32_t>(i);
  }
  return -1;
}

bool qvConnectionManager::insertAssociation(const qvEndpoint& endpoint, qvDatagramAssociation* association) {
  // Keeps endpoints unique, which lets findAssociationIndex stop at the first match. A duplicate
  // is refused silently; only a full table is logged.
  if (findAssociationIndex(endpoint) >= 0) return false;
  if (m_associationCount == QV_CM_MAX_ASSOCIATIONS) {
    qvLogMessage("QV_CM_MAX_ASSOCIATIONS reached");
    return false;
  }
  m_associations[m_associationCount++] = AssociationEntry{endpoint, association};
  return true;
}

void qvConnectionManager::takeAssociationAt(uint32_t index) {
  // index must be below the count. Taking 1 out of four entries moves entry 3 to slot 1, clears
  // slot 3 and leaves a count of 3. Taking the last entry copies it onto itself and then clears
  // it.
  m_associations[index] = m_associations[--m_associationCount];
  m_associations[m_associationCount] = AssociationEntry{};
}

void qvConnectionManager::destroyAssociationAt(uint32_t index) {
  // Deleted before the slot is overwritten, because the pointer is read from it.
  delete m_associations[index].association;
  takeAssociationAt(index);
}

int32_t qvConnectionManager::findPending(const qvEndpoint& endpoint) const {
  for (uint32_t i = 0; i < m_pendingCount; i++) {
    if (m_pending[i].endpoint == endpoint) return static_cast<int32_t>(i);
  }
  return -1;
}

bool qvConnectionManager::insertPending(const qvEndpoint& endpoint, const qvAddrHandleRef& handle) {
  // One pending entry per endpoint; connect relies on this refusal to detect a repeated request.
  if (findPending(endpoint) >= 0) return false;
  if (m_pendingCount == QV_CM_MAX_PENDING) {
    qvLogMessage("QV_CM_MAX_PENDING reached");
    return false;
  }
  m_pending[m_pendingCount++] = PendingEntry{endpoint, handle};
  return true;
}

void qvConnectionManager::erasePendingAt(uint32_t index) {
  m_pending[index] = m_pending[--m_pendingCount];
  // Resetting the vacated slot drops its handle reference, which would otherwise keep the handle
  // alive after the entry is gone.
  m_pending[m_pendingCount] = PendingEntry{};
}
