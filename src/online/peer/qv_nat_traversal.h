#pragma once
// NAT traversal finds a socket address at which a remote peer answers and tells its listeners.

#include <cstdint>

#include "online/peer/qv_addr_handle.h"
#include "online/services/foundation/qv_address.h"
#include "online/services/foundation/qv_platform.h"

class qvSendBudget;

// Hears the outcome of a request to resolve a peer.
class qvPeerLinkInterface {
 public:
  virtual ~qvPeerLinkInterface() = default;
  virtual void connectPeer(qvReference<qvPeerAddress> peer, const qvSocketAddress& address) = 0;
  virtual void disconnectPeer(qvReference<qvPeerAddress> peer) = 0;
};

constexpr uint32_t QV_NAT_MAX_REQUESTS = 64;
constexpr uint32_t QV_NAT_MAX_LISTENERS = 4;

class qvNATTraversal : public qvPacketInterceptor {
 public:
  bool init(qvUDPSocket* socket, qvSendBudget* budget, qvReference<qvPeerAddress> local);
  bool shutdown();
  void pump();
  // The listener may hear the answer before this returns.
  bool resolvePeer(qvReference<qvPeerAddress> peer, qvPeerLinkInterface* listener);
  // Every listener of the peer's request hears disconnectPeer before this returns.
  void cancel(qvReference<qvPeerAddress> peer);
  bool isResolving(qvReference<qvPeerAddress> peer) const;
  bool setServerAddresses(const qvSocketAddress* addresses, uint32_t count);
  bool intercept(qvUDPSocket* socket, qvSocketAddress from, const uint8_t* data, uint32_t length,
                 uint8_t firstByte) override;

 private:
  struct Request {
    qvReference<qvPeerAddress> peer;
    qvPeerLinkInterface* listeners[QV_NAT_MAX_LISTENERS];
    uint32_t listenerCount;
  };
  int32_t findRequest(const qvPeerAddress& peer) const;
  void removeRequest(uint32_t index);

  bool m_running = false;
  Request m_requests[QV_NAT_MAX_REQUESTS] = {};
  uint32_t m_requestCount = 0;
};
