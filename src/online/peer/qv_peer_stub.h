#pragma once
// The peer network's address handles, address map and connection manager, as the network
// addresses use them, over the real key store.

#include <cstdint>

#include "online/peer/qv_addr_handle.h"
#include "online/peer/qv_key_store.h"
#include "online/peer/qv_peer_network.h"
#include "online/services/foundation/qv_address.h"

// Connection states of an address handle.
constexpr int QV_CONN_CONNECTING = 1;
constexpr int QV_CONN_CONNECTED = 2;
constexpr int QV_CONN_FAILED = 3;

struct qvSecurityKey {
  uint8_t bytes[16];
};

// Not built yet: the peer network's map from peer addresses to handles.
class qvAddressMap {
 public:
  // The key id is the security id's 8 bytes as stored.
  qvAddrHandleRef getHandle(const qvPeerAddress& address, uint64_t securityId);
  bool getPeerAddress(const qvAddrHandleRef& handle, qvPeerAddress* out, int* extra);
  qvAddrHandleRef getReplacement(const qvAddrHandleRef& failed);
  void shutdown();
};

constexpr int QV_RECEIVE_NOTHING = -2;  // qvStandInConnectionManager::receive: nothing waits
constexpr int QV_CM_RUNNING = 1;        // qvStandInConnectionManager::getStatus

// Not built yet: the stack's use of the connection manager (qv_connection_manager.h). Until the
// stack runs it, this stand-in sends each handle's datagrams in the clear to its public address
// over one UDP socket of this machine, and a connect completes at the next update.
class qvStandInConnectionManager {
 public:
  int getStatus() const;
  int getConnectionState(const qvAddrHandleRef& handle) const;
  void connect(const qvAddrHandleRef& handle);
  void disconnect(const qvAddrHandleRef& handle);
  void update();
  // Bytes sent, or a negative error.
  int send(const qvAddrHandleRef& handle, const void* data, int length);
  // Length of one received datagram and its sender's handle; QV_RECEIVE_NOTHING when none.
  int receive(qvAddrHandleRef* outHandle, void* buffer, int size);
  // The handles it keeps; the stand-in keeps its handles in the address map, so this stays empty.
  qvAddrHandleTable* handleTable();
  // As the connection manager's: each datagram read is offered to these first, in order.
  void addInterceptor(qvPacketInterceptor* interceptor);
  qvUDPSocket* socket();
};


// Not built yet: the network layer's use of the stack's connection manager and address map. The stack (qv_peer_network.h) is real; these stand-ins send in the clear over its
// socket and know it through this attachment.
void qvStandIn_AttachStack(qvPeerNetwork* stack);
// Null while the stack is stopped.
qvStandInConnectionManager* qvStandIn_ConnectionManager();
// Null unless the stack runs.
qvAddressMap* qvStandIn_AddressMap();
// This machine as the stand-in manager's peers reach it: the public address the stack learnt,
// else 127.0.0.1 at the bound port. False unless the stack runs.
bool qvStandIn_OwnAddress(qvPeerAddress* out);
// Forgets the handles of a stack that stopped.
void qvStandIn_Reset();
