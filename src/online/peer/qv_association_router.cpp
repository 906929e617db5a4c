#include "online/peer/qv_association_router.h"

#include "online/peer/qv_connection_manager.h"
#include "online/services/foundation/qv_log.h"

static qvMessageAssociation* AsAssociation(const qvCountedRef& value) {
  return static_cast<qvMessageAssociation*>(value.get());
}

bool qvAssociationRouter::start(qvConnectionManager* manager, const qvAssociationRouterSettings& settings) {
  if (m_state != QV_ROUTER_STOPPED || !manager) {
    qvLogMessage("router: start refused");
    return false;
  }
  m_manager = manager;
  m_handles = manager->getHandleTable();
  m_settings = settings;
  m_state = QV_ROUTER_RUNNING;
  return true;
}

bool qvAssociationRouter::stop(bool force) {
  if (m_state == QV_ROUTER_STOPPED) return false;
  if (!force) {
    if (m_state == QV_ROUTER_STOPPING) {
      qvLogMessage("router: already stopping");
      return false;
    }
    for (auto* n = m_associations.first(); n; n = m_associations.next(n)) AsAssociation(n->value)->close();
    m_state = QV_ROUTER_STOPPING;
    m_stopWatch.start();
    return true;
  }
  for (auto* n = m_associations.first(); n; n = m_associations.next(n)) {
    AsAssociation(n->value)->close();
    AsAssociation(n->value)->abort();
  }
  m_associations.clear();
  for (uint32_t i = 0; i < QV_ROUTER_MAX_HANDLERS; i++) m_handlers[i] = nullptr;
  m_handlerCount = 0;
  m_manager = nullptr;
  m_handles = nullptr;
  m_state = QV_ROUTER_STOPPED;
  m_stopWatch.reset();
  m_settings = qvAssociationRouterSettings();
  return true;
}

bool qvAssociationRouter::hasMessageHandler(const qvMessageHandler* handler) const {
  for (uint32_t i = 0; i < m_handlerCount; i++) {
    if (m_handlers[i] == handler) return true;
  }
  return false;
}

bool qvAssociationRouter::addMessageHandler(qvMessageHandler* handler) {
  // Twice in the list, a handler that passes a message on would be offered it twice.
  if (!handler || hasMessageHandler(handler)) return false;
  if (m_handlerCount == QV_ROUTER_MAX_HANDLERS) {
    qvLogMessage("QV_ROUTER_MAX_HANDLERS reached");
    return false;
  }
  m_handlers[m_handlerCount++] = handler;
  return true;
}

void qvAssociationRouter::removeMessageHandler(qvMessageHandler* handler) {
  for (uint32_t i = 0; i < m_handlerCount; i++) {
    if (m_handlers[i] != handler) continue;
    for (uint32_t j = i + 1; j < m_handlerCount; j++) m_handlers[j - 1] = m_handlers[j];
    m_handlers[--m_handlerCount] = nullptr;
    return;
  }
}

qvMessageAssociationRef qvAssociationRouter::openAssociation(const qvAddrHandleRef& handle) {
  if (m_state != QV_ROUTER_RUNNING || !handle || m_associations.find(handle)) return nullptr;
  qvMessageAssociationRef a = new qvMessageAssociation(m_handles, m_settings.keepLateMessages != 0);
  a->setHandle(handle);
  if (!m_associations.insert(handle, qvCountedRef(a.get()))) return nullptr;
  // A handle that is resolved already refuses; its datagrams flow as they are.
  m_manager->connect(handle);
  a->connect();
  return a;
}

qvMessageAssociationRef qvAssociationRouter::findAssociation(const qvAddrHandleRef& handle) const {
  qvCountedRef value;
  if (!m_associations.findValue(handle, value)) return nullptr;
  return AsAssociation(value);
}

void qvAssociationRouter::acceptStranger(const qvAddrHandleRef& handle, const uint8_t* data, uint32_t size,
                                         bool& result) {
  // Lives on the stack and is never referenced: nothing is held for the sender until its
  // state cookie comes back.
  qvMessageAssociation probe(m_handles, m_settings.keepLateMessages != 0);
  probe.setHandle(handle);
  if (!probe.receivePacket(data, size)) {
    result = false;
    return;
  }
  if (probe.getStatus() == QV_SOCKET_CONNECTED) {
    qvMessageAssociationRef a = new qvMessageAssociation(m_handles, m_settings.keepLateMessages != 0);
    a->setHandle(handle);
    a->receivePacket(data, size);
    if (a->getStatus() == QV_SOCKET_CONNECTED) m_associations.insert(handle, qvCountedRef(a.get()));
    return;
  }
  bool produced = false;
  sendOne(probe, produced);
}

bool qvAssociationRouter::receiveStep() {
  if (m_state != QV_ROUTER_RUNNING && m_state != QV_ROUTER_STOPPING) {
    qvLogMessage("router: receive while stopped");
    return false;
  }
  bool result = true;
  uint8_t buffer[QV_ROUTER_READ_BUFFER_SIZE];
  for (uint32_t reads = 0; reads <= m_settings.readLimit; reads++) {
    qvAddrHandleRef from;
    const int32_t n = m_manager->receive(from, buffer, sizeof(buffer));
    if (n < 0) {
      if (n == QV_SOCK_NETWORK_FAILURE) continue;
      if (n == QV_SOCK_WOULD_BLOCK) return result;
      if (n >= -13) return false;
      return result;
    }
    if (n == 0) return result;
    if (!from) {
      qvLogMessage("router: datagram without a handle");
      continue;
    }
    qvCountedRef value;
    if (m_associations.findValue(from, value)) {
      qvMessageAssociation* a = AsAssociation(value);
      if (a->receivePacket(buffer, static_cast<uint32_t>(n)) && a->getHandle() &&
          !a->getHandle()->getRealAddress().getAddress().isValid()) {
        a->setHandle(from);
      }
    } else if (m_state == QV_ROUTER_RUNNING) {
      acceptStranger(from, buffer, static_cast<uint32_t>(n), result);
    }
  }
  return result;
}

void qvAssociationRouter::sendOne(qvMessageAssociation& association, bool& produced) {
  uint8_t packet[QV_ROUTER_PACKET_SIZE];
  const uint32_t size = association.producePacket(packet, sizeof(packet));
  produced = size != 0;
  if (!produced) return;
  handleSendResult(association, m_manager->send(association.getHandle(), packet, size));
}

void qvAssociationRouter::handleSendResult(qvMessageAssociation& association, int32_t result) {
  if (result == QV_SOCK_BAD_DESTINATION) {
    association.abort();
  } else if (result == -1 || result == -2 || result == -3) {
    qvLogMessage("router: send failed %d", result);
  }
}

void qvAssociationRouter::sendSome(qvMessageAssociation& association, uint32_t count, bool& produced) {
  static_assert(QV_ROUTER_SEND_BATCH <= QV_CM_SEND_BATCH);
  const uint8_t* packets[QV_ROUTER_SEND_BATCH];
  uint32_t sizes[QV_ROUTER_SEND_BATCH];
  uint32_t made = 0;
  produced = true;
  while (made < count && made < QV_ROUTER_SEND_BATCH) {
    const uint32_t size = association.producePacket(m_packets[made], QV_ROUTER_PACKET_SIZE);
    if (size == 0) {
      produced = false;
      break;
    }
    packets[made] = m_packets[made];
    sizes[made++] = size;
  }
  if (made == 0) return;
  int32_t results[QV_ROUTER_SEND_BATCH];
  m_manager->sendBatch(association.getHandle(), packets, sizes, made, results);
  for (uint32_t i = 0; i < made; i++) {
    handleSendResult(association, results[i]);
    // The rest of the batch went to the same address: aborted once is enough.
    if (results[i] == QV_SOCK_BAD_DESTINATION) break;
  }
}

bool qvAssociationRouter::sendStep() {
  if (m_state != QV_ROUTER_RUNNING && m_state != QV_ROUTER_STOPPING) {
    qvLogMessage("router: send while stopped");
    return false;
  }
  bool result = true;
  qvMessageAssociationRef removal[QV_ADDR_HANDLE_MAP_MAX_ENTRIES];
  uint32_t removals = 0;
  for (auto* n = m_associations.first(); n; n = m_associations.next(n)) {
    qvMessageAssociation* a = AsAssociation(n->value);
    bool remove = false;
    qvReference<qvPeerAddress> peer = a->getPeerAddress();
    if (peer && peer->isLocal()) {
      a->notifyByStatus();
      remove = a->getStatus() == QV_SOCKET_DISCONNECTED;
    } else {
      switch (m_manager->getConnectionStatus(a->getHandle())) {
        case 1: break;
        case 2: {
          bool produced = true;
          for (uint32_t left = m_settings.sendLimit; left > 0 && produced;) {
            const uint32_t count = left < QV_ROUTER_SEND_BATCH ? left : QV_ROUTER_SEND_BATCH;
            sendSome(*a, count, produced);
            left -= count;
          }
          remove = a->getStatus() == QV_SOCKET_DISCONNECTED;
          break;
        }
        default: remove = true; break;
      }
    }
    if (remove) removal[removals++] = a;
  }
  for (uint32_t i = 0; i < removals; i++) {
    qvAddrHandleRef handle = removal[i]->getHandle();
    removal[i]->abort();
    if (!m_associations.erase(handle)) result = false;
    if (!m_manager->disconnect(handle)) result = false;
  }
  if (m_state == QV_ROUTER_STOPPING &&
      (m_associations.getCount() == 0 || m_stopWatch.getElapsedSeconds() > m_settings.stopTimeout)) {
    return stop(true);
  }
  return result;
}

// A handler may add or remove handlers (itself among them) while it is called: the message
// goes to the handlers of the moment it is offered, each only while it is still registered, so
// that none is skipped when the list closes up behind a removed one.
bool qvAssociationRouter::offer(const qvMessageEvent& event, bool late) {
  qvMessageHandler* handlers[QV_ROUTER_MAX_HANDLERS];
  const uint32_t count = m_handlerCount;
  for (uint32_t h = 0; h < count; h++) handlers[h] = m_handlers[h];
  for (uint32_t h = 0; h < count; h++) {
    if (!hasMessageHandler(handlers[h])) continue;
    if (late ? handlers[h]->onLateMessage(event) : handlers[h]->onMessage(event)) return true;
  }
  return false;
}

void qvAssociationRouter::dispatchStep() {
  qvMessageAssociationRef snapshot[QV_ADDR_HANDLE_MAP_MAX_ENTRIES];
  uint32_t count = 0;
  for (auto* n = m_associations.first(); n && count < QV_ADDR_HANDLE_MAP_MAX_ENTRIES; n = m_associations.next(n)) {
    snapshot[count++] = AsAssociation(n->value);
  }
  for (uint32_t i = 0; i < count; i++) {
    qvMessageEvent event;
    event.socket = snapshot[i].get();
    while (snapshot[i]->receiveMessage(event.message)) offer(event, false);
    while (snapshot[i]->receiveLateMessage(event.message)) offer(event, true);
  }
}
