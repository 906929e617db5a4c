#include "online/peer/qv_routed_socket.h"

#include "online/services/foundation/qv_log.h"

bool qvRoutedSocket::addListener(qvRoutedSocketListener* listener) {
  if (!listener) return false;
  if (m_listenerCount == QV_ROUTED_SOCKET_MAX_LISTENERS) {
    qvLogMessage("QV_ROUTED_SOCKET_MAX_LISTENERS reached");
    return false;
  }
  m_listeners[m_listenerCount++] = listener;
  return true;
}

void qvRoutedSocket::removeListener(qvRoutedSocketListener* listener) {
  for (uint32_t i = 0; i < m_listenerCount; i++) {
    if (m_listeners[i] != listener) continue;
    for (uint32_t j = i + 1; j < m_listenerCount; j++) m_listeners[j - 1] = m_listeners[j];
    m_listeners[--m_listenerCount] = nullptr;
    return;
  }
}

bool qvRoutedSocket::isListening(const qvRoutedSocketListener* listener) const {
  for (uint32_t i = 0; i < m_listenerCount; i++) {
    if (m_listeners[i] == listener) return true;
  }
  return false;
}

// Every notice walks a copy, and skips a listener removed meanwhile: a listener may remove
// itself or others from inside its call.
#define QV_NOTIFY_EACH(call)                                                   \
  do {                                                                         \
    qvRoutedSocketListener* copy[QV_ROUTED_SOCKET_MAX_LISTENERS];              \
    const uint32_t n = m_listenerCount;                                        \
    for (uint32_t i = 0; i < n; i++) copy[i] = m_listeners[i];                 \
    for (uint32_t i = 0; i < n; i++) {                                         \
      if (isListening(copy[i])) copy[i]->call(qvReference<qvRoutedSocket>(this)); \
    }                                                                          \
  } while (0)

void qvRoutedSocket::notifyByStatus() {
  if (m_status == QV_SOCKET_CONNECTING) {
    QV_NOTIFY_EACH(connected);
    m_status = QV_SOCKET_CONNECTED;
  } else if (m_status == QV_SOCKET_DISCONNECTING) {
    QV_NOTIFY_EACH(disconnected);
    m_status = QV_SOCKET_DISCONNECTED;
  }
}

void qvRoutedSocket::notifyConnectResult(bool success) {
  if (success) {
    QV_NOTIFY_EACH(connected);
  } else {
    QV_NOTIFY_EACH(connectFailed);
  }
}

void qvRoutedSocket::notifyDisconnected() {
  QV_NOTIFY_EACH(disconnected);
}

void qvRoutedSocket::notifyRestarted() {
  QV_NOTIFY_EACH(restarted);
}
