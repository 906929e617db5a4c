#pragma once
// NAT traversal finds a socket address at which a remote peer answers: it keeps this machine
// registered with the probe servers, asks the first server to introduce it to the peer and
// meanwhile probes every address the peer's record lists. The first answer that carries the
// MAC of this machine's own key resolves the peer; a process-wide cache remembers the address.

#include <cstdint>

#include "online/peer/qv_addr_handle.h"
#include "online/peer/qv_array.h"
#include "online/peer/qv_hash_map.h"
#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_platform.h"

class qvSendBudget;

// Hears the outcome of a request to resolve a peer. The base forgets what it is given.
class qvPeerLinkInterface {
 public:
  virtual ~qvPeerLinkInterface() = default;
  virtual void connectPeer(qvReference<qvPeerAddress>, const qvSocketAddress&) {}
  virtual void disconnectPeer(qvReference<qvPeerAddress>) {}
};

constexpr uint8_t QV_NAT_MSG_INTRODUCE = 10;
constexpr uint8_t QV_NAT_MSG_FORWARDED = 11;
constexpr uint8_t QV_NAT_MSG_ANSWER = 12;
constexpr uint8_t QV_NAT_MSG_PROBE = 13;
constexpr uint8_t QV_NAT_MSG_REGISTER = 14;
constexpr uint8_t QV_NAT_MSG_LAST = 19;
constexpr uint16_t QV_NAT_MSG_VERSION = 2;
constexpr uint32_t QV_NAT_MSG_SIZE = 29;
constexpr uint32_t QV_NAT_MAC_SIZE = 10;
constexpr uint32_t QV_NAT_MAC_KEY_SIZE = 28;
// A limited request pays its datagram and an IPv4 and UDP header allowance.
constexpr int32_t QV_NAT_HEADER_ALLOWANCE = 28;
constexpr float QV_NAT_RETRY_SECONDS = 0.9f;
constexpr float QV_NAT_REGISTER_SECONDS = 15.0f;
constexpr float QV_NAT_LIMITED_SECONDS = 20.0f;
constexpr uint32_t QV_NAT_PROBE_ROUNDS = 4;
constexpr uint32_t QV_NAT_INTRODUCTION_TRIES = 4;
constexpr uint32_t QV_NAT_LAST_PROBE_TRIES = 3;
constexpr uint32_t QV_NAT_CACHE_SIZE = 50;

constexpr uint32_t QV_NAT_STATE_STOPPED = 0;
constexpr uint32_t QV_NAT_STATE_IDLE = 1;
constexpr uint32_t QV_NAT_STATE_PENDING = 2;

constexpr uint32_t QV_NAT_PHASE_PROBING = 1;
constexpr uint32_t QV_NAT_PHASE_INTRODUCTION = 2;
constexpr uint32_t QV_NAT_PHASE_PROBING_AGAIN = 3;

struct qvNATTraversalMessage {
  uint8_t type = 0;
  uint16_t version = QV_NAT_MSG_VERSION;
  uint8_t mac[QV_NAT_MAC_SIZE] = {};
  uint32_t id = 0;
  qvSocketAddress first;
  qvSocketAddress second;
  // QV_NAT_MSG_SIZE bytes, or 0 when the buffer is short or an address is not IPv4.
  uint32_t serialize(uint8_t* buffer, uint32_t size) const;
  // Exactly QV_NAT_MSG_SIZE bytes of a type from 10 to 19 and a version of at least 2.
  bool deserialize(const uint8_t* data, uint32_t length);
};

struct qvNATTraversalRequest {
  QV_MEMORY_CLASS_ALLOCATION
  uint32_t phase = QV_NAT_PHASE_PROBING;
  qvReference<qvPeerAddress> local;
  qvReference<qvPeerAddress> target;
  qvPeerLinkInterface* listeners[2] = {};
  uint32_t tries = 0;
  qvStopwatch attempt;
  uint8_t limited = 0;
  qvStopwatch created;
  uint32_t key = 0;
};

// Pending requests by the target's peer address hash; the map owns them.
using qvNATTraversalMap = qvHashMap<uint32_t, qvNATTraversalRequest*>;

// The addresses peers answered at, shared by every traversal of the process under one mutex.
struct qvNATTraversalCache {
  // The first entry of the hash among the used slots.
  static bool find(uint32_t hash, qvSocketAddress& out);
  static void insert(uint32_t hash, const qvSocketAddress& address);
  static void clear();
};

class qvNATTraversal : public qvPacketInterceptor {
 public:
  qvNATTraversal() = default;
  ~qvNATTraversal() override;
  qvNATTraversal(const qvNATTraversal&) = delete;
  qvNATTraversal& operator=(const qvNATTraversal&) = delete;

  bool init(qvUDPSocket* socket, qvSendBudget* budget, qvReference<qvPeerAddress> local);
  bool setServerAddresses(const qvSocketAddress* addresses, uint32_t count);
  // A limited request charges the send budget and lives at most 20 s. The listener may hear
  // the answer before this returns.
  bool resolvePeer(qvReference<qvPeerAddress> peer, qvPeerLinkInterface* listener, uint8_t limited);
  bool isResolving(qvReference<qvPeerAddress> peer) const;
  // Every listener of the peer's request hears disconnectPeer before this returns.
  void cancel(qvReference<qvPeerAddress> peer);
  // Does nothing unless running.
  void pump();
  bool intercept(qvUDPSocket* socket, qvSocketAddress from, const uint8_t* data, uint32_t length,
                 uint8_t firstByte) override;
  // Pending requests stay until destroy.
  bool shutdown();
  // What destruction does, for an owner whose listeners go before this object: every pending
  // request's listeners hear disconnectPeer, the map and the process-wide cache are emptied
  // and the local record is let go.
  void destroy();

  uint32_t getState() const { return m_state; }
  uint32_t getPendingCount() const { return m_requests.getCount(); }
  uint32_t getServerCount() const { return m_servers.getCount(); }
  const qvSocketAddress& getServer(uint32_t index) const { return *m_servers.at(index); }

  // HMAC-SHA256 under the key over the id and both addresses, cut to 10 bytes.
  static bool computeMac(const uint8_t* key, uint32_t id, const qvSocketAddress& first, const qvSocketAddress& second,
                         uint8_t* mac);

 private:
  bool sendDirectProbes(qvNATTraversalRequest& request);
  bool sendIntroduction(qvNATTraversalRequest& request);
  bool sendRegistration();
  // Sends the message; false unless every byte went.
  bool sendMessage(const qvNATTraversalMessage& message, const qvSocketAddress& to);
  // Charges a limited request; false when it has nothing left.
  bool chargeBudget(const qvNATTraversalRequest& request, bool check);
  void handleAnswer(const qvNATTraversalMessage& message, const qvSocketAddress& from);
  bool isOwnProbeId(uint32_t id) const;
  bool isServer(const qvSocketAddress& address) const;
  // Phase step of one request whose retry is due; false when it gives up.
  bool retry(qvNATTraversalRequest& request);

  qvSendBudget* m_budget = nullptr;
  qvArray<qvSocketAddress> m_servers;
  qvUDPSocket* m_socket = nullptr;
  qvNATTraversalMap m_requests;
  qvStopwatch m_registration;
  uint8_t m_macKey[QV_NAT_MAC_KEY_SIZE] = {};
  uint32_t m_state = QV_NAT_STATE_STOPPED;
  qvReference<qvPeerAddress> m_local;
  float m_retryInterval = QV_NAT_RETRY_SECONDS;
  uint8_t m_introduceWithProbes = 0;
};
