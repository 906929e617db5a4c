#pragma once
// Address handles name one remote peer inside the peer stack: its endpoint (address record and
// session key id), how far it is resolved, and the socket address it answers at. The handle
// table keeps one handle per endpoint; packet interceptors see datagrams that are not
// association traffic.

#include <cstddef>
#include <cstdint>

#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_platform.h"
#include "online/services/foundation/qv_referencable.h"

using qvAddrHandleState = uint32_t;
constexpr qvAddrHandleState QV_HANDLE_NONE = 0;
constexpr qvAddrHandleState QV_HANDLE_RESOLVING = 1;
constexpr qvAddrHandleState QV_HANDLE_ABANDONED = 2;
constexpr qvAddrHandleState QV_HANDLE_RESOLVED = 3;
constexpr qvAddrHandleState QV_HANDLE_CLOSED = 4;

class qvAddrHandle;
using qvAddrHandleRef = qvReference<qvAddrHandle>;

class qvAddrHandle : public qvReferencable {
 public:
  qvAddrHandle(qvReference<qvPeerAddress> peer, const qvSessionKeyId& keyId) : m_endpoint(peer, keyId) {}

  bool operator==(const qvAddrHandle& other) const { return m_endpoint == other.m_endpoint; }
  qvAddrHandleState getStatus() const { return m_state; }
  void setStatus(qvAddrHandleState state) { m_state = state; }
  qvSocketAddress getRealAddress() const { return m_realAddress; }
  // Resolves the handle.
  void setRealAddress(const qvSocketAddress& address);
  const qvEndpoint& getEndpoint() const { return m_endpoint; }

  static void initNull(qvAddrHandleRef& handle) { handle.reset(); }
  // The length of the whole text, even when the buffer holds less; always terminated.
  static size_t toString(const qvAddrHandleRef& handle, char* buffer, size_t size);
  // False for a null handle.
  static bool getEndpointParts(const qvAddrHandleRef& handle, qvReference<qvPeerAddress>& peer,
                               qvSessionKeyId& keyId);

 private:
  qvEndpoint m_endpoint;
  qvAddrHandleState m_state = QV_HANDLE_RESOLVING;
  qvSocketAddress m_realAddress;
};

// Sees datagrams that are not association traffic; true when it consumed one.
class qvPacketInterceptor {
 public:
  qvPacketInterceptor() = default;
  virtual ~qvPacketInterceptor() = default;
  virtual bool intercept(qvUDPSocket* socket, qvSocketAddress from, const uint8_t* data, uint32_t length,
                         uint8_t firstByte) = 0;
};

// One handle per endpoint, in insertion order except that a removal moves the last entry into
// the freed slot.
class qvAddrHandleTable {
 public:
  qvAddrHandleTable() = default;
  ~qvAddrHandleTable() { destroy(); }
  qvAddrHandleTable(const qvAddrHandleTable&) = delete;
  qvAddrHandleTable& operator=(const qvAddrHandleTable&) = delete;

  bool find(const qvEndpoint& endpoint, qvAddrHandleRef& out) const;
  int32_t findOrAdd(qvReference<qvPeerAddress> peer, const qvSessionKeyId& keyId, qvAddrHandleRef& out);
  // Closes the handle whether or not it was in the table.
  bool remove(const qvAddrHandleRef& handle);
  // Closes every handle resolved to the address; entries stay.
  bool markLostByAddress(const qvSocketAddress& address);
  void removeAt(uint32_t index);
  void removeLast();
  bool grow(uint32_t minimum);
  void shrink(uint32_t amount);
  void destroy();

  uint32_t getCount() const { return m_count; }
  uint32_t getCapacity() const { return m_capacity; }
  // Null past the count.
  qvAddrHandle* at(uint32_t index) const { return index < m_count ? m_entries[index].get() : nullptr; }

 private:
  bool resize(uint32_t capacity);

  qvAddrHandleRef* m_entries = nullptr;
  uint32_t m_capacity = 0;
  uint32_t m_count = 0;
};
