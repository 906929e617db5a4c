#pragma once
// The peer network's address handles, address map, connection manager and key store, as
// the network addresses use them.

#include <cstdint>

constexpr int QV_PEER_ADDRESS_SIZE = 37;  // serialised peer address

// Connection states of an address handle.
constexpr int QV_CONN_CONNECTING = 1;
constexpr int QV_CONN_CONNECTED = 2;
constexpr int QV_CONN_FAILED = 3;
constexpr int QV_HANDLE_RESOLVED = 3;  // qvAddrHandle::getStatus

// An IPv4 socket address; port in host order.
struct qvSockAddr {
  uint8_t ip[4];
  uint16_t port;
};

struct qvSecurityKey {
  uint8_t bytes[16];
};

// Not built yet: a peer's public and local addresses, kept here as its serialised bytes.
struct qvPeerAddress {
  uint8_t serialized[QV_PEER_ADDRESS_SIZE];

  static bool deserialize(qvPeerAddress* record, const qvPeerAddress* own, const uint8_t* bytes);
  static void serialize(const qvPeerAddress* record, uint8_t* out);
  bool isLocal() const;
  int getLocalAddresses(qvSockAddr* out, int max) const;
  qvSockAddr getPublicAddress() const;
};

struct qvAddrRecord;

// Not built yet: a counted reference to the peer network's record of one remote address.
class qvAddrHandle {
 public:
  qvAddrHandle() = default;
  qvAddrHandle(const qvPeerAddress& address, uint64_t securityId);
  qvAddrHandle(const qvAddrHandle& other);
  qvAddrHandle& operator=(const qvAddrHandle& other);
  ~qvAddrHandle();

  bool isNull() const { return record_ == nullptr; }
  bool operator==(const qvAddrHandle& other) const;
  int getStatus() const;
  bool toString(char* buffer, int size) const;
  uint64_t getSecurityId() const;

 private:
  qvAddrRecord* record_ = nullptr;
};

// Not built yet: the peer network's map from peer addresses to handles.
class qvAddressMap {
 public:
  qvAddrHandle getHandle(const qvPeerAddress& address, uint64_t securityId);
  bool getPeerAddress(const qvAddrHandle& handle, qvPeerAddress* out, int* extra);
  qvAddrHandle getReplacement(const qvAddrHandle& failed);
  void shutdown();
};

// Not built yet: the peer network's secured associations with remote addresses.
class qvConnectionManager {
 public:
  int getStatus() const;
  int getConnectionState(const qvAddrHandle& handle) const;
  void connect(const qvAddrHandle& handle);
  void disconnect(const qvAddrHandle& handle);
  void update();
};

// Not built yet: the session keys of the peer network's secured associations.
class qvKeyStore {
 public:
  bool registerKey(uint64_t securityId, const qvSecurityKey& key);
  void unregisterKey(uint64_t securityId);
};
