#pragma once
// The middleware's addresses: an IP address, a socket address, the record of how one machine
// is reached (its local interface addresses, its public address, its NAT type) with the
// 37-byte form peers exchange, and the endpoint of secured peer traffic. Only IPv4 travels:
// an IPv6 address is recognised and refused. IPv4 bytes keep network order, ports host order.

#include <cstdint>

#include "online/services/foundation/qv_referencable.h"
#include "online/services/foundation/qv_session_key.h"

constexpr uint16_t QV_FAMILY_IPV4 = 2;
constexpr uint16_t QV_FAMILY_IPV6 = 23;
// The first word of an unset address (the bytes 00 FF 00 FF).
constexpr uint32_t QV_IP_UNSET_WORD = 0xFF00FF00u;
constexpr uint32_t QV_IP_DESTROYED_WORD = 0xDEADBEEFu;
constexpr uint32_t QV_IP_STORAGE_SIZE = 128;
constexpr uint32_t QV_SOCKET_ADDRESS_SIZE = 6;
constexpr uint32_t QV_PEER_ADDRESS_SIZE = 37;
// Local addresses the 37-byte form carries.
constexpr uint32_t QV_PEER_ADDRESS_SLOTS = 5;
constexpr uint32_t QV_IP_TEXT_SIZE = 16;

constexpr uint32_t QV_NAT_OPEN = 1;
constexpr uint32_t QV_NAT_MODERATE = 2;
constexpr uint32_t QV_NAT_STRICT = 3;

class qvIPAddress {
 public:
  qvIPAddress() { initUnset(); }
  qvIPAddress(const qvIPAddress& other) = default;
  qvIPAddress& operator=(const qvIPAddress& other) = default;
  // The word in network byte order, stored unchanged.
  explicit qvIPAddress(uint32_t ipv4Word);
  // Dotted text; text that does not parse leaves the address unset.
  explicit qvIPAddress(const char* text);
  ~qvIPAddress();
  // 0.0.0.0 of IPv4, or the family 23 for IPv6.
  static qvIPAddress any(uint16_t family);

  void initUnset();
  void setUnset() { initUnset(); }
  // False when the text is no dotted IPv4 address; the storage then keeps what it held.
  bool initFromText(const char* text);
  bool setFromText(const char* text) { return initFromText(text); }
  void setIPv4FromSocket(uint32_t word) { setIPv4(word); }
  // inet_ntop's text of the first word; 0 on failure.
  uint32_t formatText(char* buffer, uint32_t size) const;

  bool isValid() const { return getWord() != QV_IP_UNSET_WORD; }
  bool isIPv4Equal(const qvIPAddress& other) const;
  uint16_t getFamily() const { return m_family; }
  // 0 unless the family is IPv4.
  uint32_t getIPv4() const { return m_family == QV_FAMILY_IPV4 ? getWord() : 0; }
  void setIPv4(uint32_t word);
  const uint8_t* getBytes() const { return m_storage; }
  void copyTo(qvIPAddress& other) const { other = *this; }
  // Takes the other's value unless it is IPv6.
  bool assignFrom(const qvIPAddress& other);
  // The dotted text when valid; 0 characters otherwise.
  uint32_t toString(char* buffer, uint32_t size) const;

  // The 4 address bytes as stored; both fail for IPv6 (reading: a destination of family 23).
  bool serialize(void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset) const;
  bool deserialize(const void* buffer, uint32_t size, uint32_t offset, uint32_t& newOffset);

 private:
  uint32_t getWord() const;
  void setWord(uint32_t word);

  uint8_t m_storage[QV_IP_STORAGE_SIZE];
  uint16_t m_family;
};

class qvSocketAddress {
 public:
  qvSocketAddress() = default;
  qvSocketAddress(const qvIPAddress& address, uint16_t port) : m_address(address), m_port(port) {}
  // "address:port" (the address at most 15 characters, the port cut to 16 bits) or an address.
  explicit qvSocketAddress(const char* text);

  bool operator==(const qvSocketAddress& other) const;
  bool operator!=(const qvSocketAddress& other) const { return !(*this == other); }

  const qvIPAddress& getAddress() const { return m_address; }
  uint16_t getPort() const { return m_port; }
  void setPort(uint16_t port) { m_port = port; }
  // The address only when it is not IPv6; the port always.
  void set(const qvIPAddress& address, uint16_t port);
  bool isValid() const { return m_address.isValid(); }

  // The 6-byte form at offset; a failure leaves the offset as it was.
  bool serialize(void* buffer, uint32_t size, uint32_t& offset) const;
  bool deserialize(const void* buffer, uint32_t size, uint32_t& offset);
  // The address text, ":" and the port; the number of characters (size - 1 when cut).
  uint32_t toString(char* buffer, uint32_t size) const;
  uint32_t getHash() const;

 private:
  qvIPAddress m_address;
  uint16_t m_port = 0;
};

class qvPeerAddress : public qvReferencable {
 public:
  qvPeerAddress() = default;
  // Copies are deep: each record owns its local address array.
  qvPeerAddress(const qvPeerAddress& other);
  qvPeerAddress& operator=(const qvPeerAddress& other);
  ~qvPeerAddress() override;

  // This machine's record: the addresses copied (same capacity and count), the hash computed.
  bool initFromAddresses(const qvSocketAddress* locals, uint32_t localCount, uint32_t localCapacity,
                         const qvSocketAddress& publicAddress, uint32_t natType);

  const qvSocketAddress* getLocalAddresses() const { return m_locals; }
  uint32_t getLocalAddressCount() const { return m_localCount; }
  // Null past the count.
  const qvSocketAddress* getLocalAddress(uint32_t index) const;
  const qvSocketAddress& getPublicAddress() const { return m_public; }
  uint32_t getNATType() const { return m_natType; }
  uint32_t getHash() const { return m_hash; }
  bool isLocal() const { return m_isLocal; }

  // The 37-byte form; fails when an address is IPv6 or the buffer is short.
  bool serialize(uint8_t* buffer, uint32_t size) const;
  // Reads the 37-byte form; own (this machine's record, may be null) decides is local. A
  // failure leaves what was read so far: callers discard the record.
  bool deserialize(qvReference<qvPeerAddress> own, const uint8_t* buffer, uint32_t size);
  bool deserialize(const qvPeerAddress* own, const uint8_t* buffer, uint32_t size);

  bool operator==(const qvPeerAddress& other) const;
  bool operator!=(const qvPeerAddress& other) const { return !(*this == other); }

  // Diagnostics into a caller buffer: the number of characters (size - 1 when cut).
  uint32_t describe(char* buffer, uint32_t size) const;
  static uint32_t describe(qvReference<qvPeerAddress> record, char* buffer, uint32_t size);

 private:
  friend struct qvNAT;
  // The public address when valid, else the first local (unset when there is none).
  qvSocketAddress chosenAddress() const;
  void computeHash();
  bool appendLocal(const qvSocketAddress& address);
  void freeLocals();

  qvSocketAddress* m_locals = nullptr;
  uint32_t m_localCapacity = 0;
  uint32_t m_localCount = 0;
  qvSocketAddress m_public;
  uint32_t m_natType = QV_NAT_OPEN;
  uint32_t m_hash = 0;
  bool m_isLocal = false;
};

struct qvNAT {
  // "QV_NAT_OPEN", "QV_NAT_MODERATE", "QV_NAT_STRICT", else "**UNKNOWN**".
  static const char* getTypeName(uint32_t natType);
  static uint32_t dumpAddresses(const qvPeerAddress& record, char* buffer, uint32_t size);
  static uint32_t dumpAddresses(qvReference<qvPeerAddress> record, char* buffer, uint32_t size);
};

class qvEndpoint {
 public:
  qvEndpoint() = default;
  qvEndpoint(qvReference<qvPeerAddress> peer, const qvSessionKeyId& keyId) : m_peer(peer), m_keyId(keyId) {}

  bool operator==(const qvEndpoint& other) const;
  bool operator!=(const qvEndpoint& other) const { return !(*this == other); }
  uint32_t getHash() const;

  const qvSessionKeyId& getKeyId() const { return m_keyId; }
  const qvReference<qvPeerAddress>& getPeerAddress() const { return m_peer; }

 private:
  qvReference<qvPeerAddress> m_peer;
  qvSessionKeyId m_keyId;
};
