#pragma once
// The core of the peer stack: turns address handles into secured datagram associations over
// the stack's one UDP socket, reads that socket and routes each datagram by its first byte to
// an association or to the packet interceptors. One thread at a time.

#include <cstddef>
#include <cstdint>

#include "online/peer/qv_addr_handle.h"
#include "online/peer/qv_datagram_association.h"
#include "online/peer/qv_key_store.h"
#include "online/peer/qv_nat_traversal.h"
#include "online/peer/qv_qos.h"

struct qvConnectionManagerConfig {
  uint8_t ignoreUnreachable = 1;  // when 0 an unreachable error closes the sender's handles
  float silenceTimeout = QV_ASSOC_DEFAULT_TIMEOUT_SECONDS;
  float keepAliveInterval = QV_ASSOC_DEFAULT_KEEP_ALIVE_SECONDS;
  uint32_t receiveErrorBudget = 10;  // unreachable errors one receive reads past
  uint32_t cipherKind = 0;
  uint32_t hashKind = 0;
  uint32_t cookieMacKind = 0;
};
static_assert(sizeof(qvConnectionManagerConfig) == 28);
static_assert(offsetof(qvConnectionManagerConfig, silenceTimeout) == 4);
static_assert(offsetof(qvConnectionManagerConfig, receiveErrorBudget) == 12);
static_assert(offsetof(qvConnectionManagerConfig, cookieMacKind) == 24);

// Bytes that probe and traversal traffic may still send; one datagram may take it below zero.
class qvSendBudget {
 public:
  void reset() {
    m_balance = 0;
    m_spent = 0;
  }
  bool canSend(uint32_t) const { return m_balance > 0; }
  void spend(int32_t bytes) {
    m_balance -= bytes;
    m_spent = 1;
  }
  // A balance of two refills does not grow, nor an untouched positive one.
  void refill(int32_t amount) {
    if (amount > 0 && m_balance / amount < 2 && !(m_balance >= 1 && m_spent == 0)) m_balance += amount;
    m_spent = 0;
  }
  int32_t getBalance() const { return m_balance; }

 private:
  int32_t m_balance = 0;
  uint8_t m_spent = 0;
};

// Manager states.
constexpr uint32_t QV_CM_STATE_STOPPED = 0;
constexpr uint32_t QV_CM_STATE_RUNNING = 1;
constexpr uint32_t QV_CM_STATE_FAILED = 2;

// Connection statuses beyond the association's own.
constexpr uint32_t QV_CM_STATUS_NONE = 0;

constexpr uint32_t QV_CM_MAX_ASSOCIATIONS = 64;
constexpr uint32_t QV_CM_MAX_PENDING = 64;
constexpr uint32_t QV_CM_MAX_INTERCEPTORS = 16;
// The longest datagram one read takes; a longer one is answered as the socket's "too long".
constexpr uint32_t QV_CM_READ_BUFFER_SIZE = 1536;
// Datagrams one system call reads; the rest of a batch waits for the next receive.
constexpr uint32_t QV_CM_RECEIVE_BATCH = 32;
// Datagrams one batch send takes.
constexpr uint32_t QV_CM_SEND_BATCH = 32;

class qvConnectionManager : public qvPeerLinkInterface, public qvKeyStoreListener {
 public:
  qvConnectionManager() = default;
  ~qvConnectionManager() override;
  qvConnectionManager(const qvConnectionManager&) = delete;
  qvConnectionManager& operator=(const qvConnectionManager&) = delete;

  void connectPeer(qvReference<qvPeerAddress> peer, const qvSocketAddress& address) override;
  void disconnectPeer(qvReference<qvPeerAddress> peer) override;
  bool init(qvUDPSocket* socket, qvReference<qvPeerAddress> localAddress, const qvConnectionManagerConfig& config);
  void pump();
  bool shutdown();
  bool connect(const qvAddrHandleRef& handle);
  bool disconnect(const qvAddrHandleRef& handle);
  uint32_t getState() const { return m_state; }
  uint32_t getConnectionStatus(const qvAddrHandleRef& handle) const;
  // What the association's send answers; -1 when there is none.
  int32_t send(const qvAddrHandleRef& handle, const void* data, uint32_t size);
  // Sends count payloads (at most QV_CM_SEND_BATCH) through the handle's association in order,
  // in as few system calls as it can; results[i] is what send answers for payload i.
  void sendBatch(const qvAddrHandleRef& handle, const uint8_t* const* data, const uint32_t* sizes, uint32_t count,
                 int32_t* results);
  // Application data delivered into buffer, 0 for an empty read, or a negative socket code.
  int32_t receive(qvAddrHandleRef& handleOut, void* buffer, uint32_t bufferSize);

  void addInterceptor(qvPacketInterceptor* interceptor);
  void removeInterceptor(qvPacketInterceptor* interceptor);
  // Offers a datagram that is no association traffic to the interceptors in order; true when
  // one consumed it.
  bool offerToInterceptors(const qvSocketAddress& from, const uint8_t* data, uint32_t length);
  bool setServerAddresses(const qvSocketAddress* addresses, uint32_t count);
  void keyRevoked(const qvSessionKeyId& keyId) override;

  qvAddrHandleTable* getHandleTable() { return &m_handles; }
  qvKeyStore* getKeyStore() { return &m_keyStore; }
  qvQoSProber* getQoSProber() { return &m_qosProber; }
  const qvNATTraversal& getNATTraversal() const { return m_natTraversal; }
  qvReference<qvPeerAddress> getLocalAddress() const { return m_localAddress; }
  const qvConnectionManagerConfig& getConfig() const { return m_config; }
  qvSendBudget* getSendBudget() { return &m_sendBudget; }
  uint32_t getAssociationCount() const { return m_associationCount; }
  uint32_t getPendingCount() const { return m_pendingCount; }
  uint32_t getInterceptorCount() const { return m_interceptorCount; }
  // Null when the endpoint has none.
  qvDatagramAssociation* findAssociation(const qvEndpoint& endpoint) const;

 private:
  struct AssociationEntry {
    qvEndpoint endpoint;
    qvDatagramAssociation* association;
  };
  struct PendingEntry {
    qvEndpoint endpoint;
    qvAddrHandleRef handle;
  };

  int32_t dispatchDatagram(qvAddrHandleRef& handleOut, const qvSocketAddress& from, uint8_t* buffer,
                           uint32_t bufferSize, uint32_t n);
  void handleReceiveError(const qvSocketAddress& from, int32_t code);
  bool deliverToAssociation(uint8_t* buffer, uint32_t bufferSize, const qvSessionKeyId& keyId,
                            const qvSocketAddress& from, qvAddrHandleRef& handleOut, uint32_t n, bool matchKeyId,
                            int32_t& delivered);
  bool deliverHandshake(uint8_t* buffer, uint32_t bufferSize, const qvSessionKeyId& keyId,
                        const qvSocketAddress& from, qvAddrHandleRef& handleOut, uint32_t n);
  qvDatagramAssociation* makeAssociation(const qvSocketAddress& peer, qvAddrHandleRef handle);
  int32_t findAssociationIndex(const qvEndpoint& endpoint) const;
  // False when the endpoint has one or the table is full (the caller keeps ownership then).
  bool insertAssociation(const qvEndpoint& endpoint, qvDatagramAssociation* association);
  // Takes the entry out without destroying the association.
  void takeAssociationAt(uint32_t index);
  void destroyAssociationAt(uint32_t index);
  int32_t findPending(const qvEndpoint& endpoint) const;
  bool insertPending(const qvEndpoint& endpoint, const qvAddrHandleRef& handle);
  void erasePendingAt(uint32_t index);

  qvUDPSocket* m_socket = nullptr;
  qvPacketInterceptor* m_interceptors[QV_CM_MAX_INTERCEPTORS] = {};
  uint32_t m_interceptorCount = 0;
  uint32_t m_state = QV_CM_STATE_STOPPED;
  qvConnectionManagerConfig m_config;
  qvReference<qvPeerAddress> m_localAddress;
  qvAddrHandleTable m_handles;
  qvKeyStore m_keyStore;
  qvNATTraversal m_natTraversal;
  qvKeyExchange m_keyPair;
  bool m_keyPairMade = false;
  qvSendBudget m_sendBudget;
  qvQoSProber m_qosProber;
  AssociationEntry m_associations[QV_CM_MAX_ASSOCIATIONS] = {};
  uint32_t m_associationCount = 0;
  PendingEntry m_pending[QV_CM_MAX_PENDING] = {};
  uint32_t m_pendingCount = 0;
  // Per receive call.
  bool m_keepReading = false;
  uint32_t m_errorCount = 0;
  // Read but not yet dispatched: m_batch[m_batchNext .. m_batchCount).
  qvReceivedDatagram m_batch[QV_CM_RECEIVE_BATCH] = {};
  uint32_t m_batchNext = 0;
  uint32_t m_batchCount = 0;
  uint8_t m_batchBuffers[QV_CM_RECEIVE_BATCH][QV_CM_READ_BUFFER_SIZE];
  uint8_t m_sendBuffers[QV_CM_SEND_BATCH][QV_CHUNK_BUFFER_SIZE];
  // The datagram being dispatched (one of m_batchBuffers).
  uint8_t* m_readBuffer = nullptr;
};
