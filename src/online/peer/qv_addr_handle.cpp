#include "online/peer/qv_addr_handle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "online/services/foundation/qv_memory.h"

namespace {

size_t qvAddrHandle_WriteText(const char* text, size_t length, char* buffer, size_t size) {
  if (buffer && size > 0) {
    const size_t n = std::min(length, size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
  }
  return length;
}

}  // namespace

void qvAddrHandle::setRealAddress(const qvSocketAddress& address) {
  m_realAddress = address;
  m_state = QV_HANDLE_RESOLVED;
}

size_t qvAddrHandle::toString(const qvAddrHandleRef& handle, char* buffer, size_t size) {
  static const char kNull[] = "Null addr handle ref";
  static const char kLoopback[] = "loopback";
  static const char kUnresolved[] = "not resolved";
  if (!handle) return qvAddrHandle_WriteText(kNull, sizeof(kNull) - 1, buffer, size);
  if (handle->getStatus() != QV_HANDLE_RESOLVED) {
    const qvReference<qvPeerAddress>& peer = handle->getEndpoint().getPeerAddress();
    if (peer && peer->isLocal()) return qvAddrHandle_WriteText(kLoopback, sizeof(kLoopback) - 1, buffer, size);
    return qvAddrHandle_WriteText(kUnresolved, sizeof(kUnresolved) - 1, buffer, size);
  }
  // "255.255.255.255:65535" at most.
  char text[32];
  const uint32_t length = handle->m_realAddress.toString(text, sizeof(text));
  return qvAddrHandle_WriteText(text, length, buffer, size);
}

bool qvAddrHandle::getEndpointParts(const qvAddrHandleRef& handle, qvReference<qvPeerAddress>& peer,
                                    qvSessionKeyId& keyId) {
  if (!handle) return false;
  peer = handle->getEndpoint().getPeerAddress();
  keyId = handle->getEndpoint().getKeyId();
  return true;
}

bool qvAddrHandleTable::find(const qvEndpoint& endpoint, qvAddrHandleRef& out) const {
  bool found = false;
  for (uint32_t i = 0; i < m_count; i++) {
    if (m_entries[i]->getEndpoint() == endpoint) {
      if (!found) out = m_entries[i];
      found = true;
    }
  }
  return found;
}

int32_t qvAddrHandleTable::findOrAdd(qvReference<qvPeerAddress> peer, const qvSessionKeyId& keyId,
                                     qvAddrHandleRef& out) {
  if (find(qvEndpoint(peer, keyId), out)) return 1;
  out = new qvAddrHandle(peer, keyId);
  if (m_count == m_capacity && !grow(1)) return 1;
  m_entries[m_count++] = out;
  return 1;
}

bool qvAddrHandleTable::remove(const qvAddrHandleRef& handle) {
  if (!handle) return false;
  // The caller's reference may be an entry of this table: hold it across the removals.
  qvAddrHandleRef held = handle;
  bool removed = false;
  for (uint32_t i = 0; i < m_count;) {
    if (*m_entries[i] == *held) {
      removeAt(i);
      removed = true;
    } else {
      i++;
    }
  }
  held->setStatus(QV_HANDLE_CLOSED);
  return removed;
}

bool qvAddrHandleTable::markLostByAddress(const qvSocketAddress& address) {
  bool matched = false;
  for (uint32_t i = 0; i < m_count; i++) {
    const qvSocketAddress real = m_entries[i]->getRealAddress();
    if (real.getAddress().isIPv4Equal(address.getAddress()) && real.getPort() == address.getPort()) {
      m_entries[i]->setStatus(QV_HANDLE_CLOSED);
      matched = true;
    }
  }
  return matched;
}

void qvAddrHandleTable::removeAt(uint32_t index) {
  if (index >= m_count) return;
  m_entries[index] = m_entries[m_count - 1];
  removeLast();
}

void qvAddrHandleTable::removeLast() {
  if (m_count == 0) return;
  m_count--;
  m_entries[m_count].reset();
  shrink(0);
}

bool qvAddrHandleTable::grow(uint32_t minimum) {
  return resize(m_capacity + std::max(m_capacity, minimum));
}

void qvAddrHandleTable::shrink(uint32_t amount) {
  if (m_capacity <= 4 * m_count) return;
  const uint32_t drop = std::max(std::min(m_capacity - m_count, amount), m_capacity / 2);
  resize(m_capacity - drop);
}

void qvAddrHandleTable::destroy() {
  resize(0);
  m_count = 0;
}

bool qvAddrHandleTable::resize(uint32_t capacity) {
  qvAddrHandleRef* entries = nullptr;
  if (capacity > 0) {
    void* memory = qvMemory::allocate(sizeof(qvAddrHandleRef) * capacity);
    if (!memory) return false;
    entries = static_cast<qvAddrHandleRef*>(memory);
    for (uint32_t i = 0; i < capacity; i++) new (&entries[i]) qvAddrHandleRef(i < m_count ? m_entries[i] : nullptr);
  }
  for (uint32_t i = 0; i < m_capacity; i++) m_entries[i].~qvAddrHandleRef();
  if (m_entries) qvMemory::deallocate(m_entries);
  m_entries = entries;
  m_capacity = capacity;
  if (m_count > capacity) m_count = capacity;
  return true;
}
