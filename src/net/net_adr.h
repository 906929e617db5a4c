#pragma once
// Network addresses: the NetAdr value, its text forms and comparisons, and the address
// registry through which every remote machine is reached. A remote machine is identified
// by its registry index; the IPv4 bytes and port of a NetAdr are informational copies.

#include <cstddef>
#include <cstdint>

#include "online/peer/qv_peer_stub.h"

enum NetAdrType : uint32_t {
  NA_BOT = 0,
  NA_BAD = 1,
  NA_LOOPBACK = 2,
  NA_BROADCAST = 3,
  NA_IP = 4,
};

// Copied by value through client, server, party and lobby code, and stored in their records.
struct NetAdr {
  uint32_t type;
  uint8_t ip[4];      // network byte order; 127.0.0.1 for this machine
  uint16_t port;      // network byte order; for loopback and bots the local client or source
  uint16_t pad;
  uint32_t registryIndex;
};
static_assert(sizeof(NetAdr) == 16);
static_assert(offsetof(NetAdr, type) == 0);
static_assert(offsetof(NetAdr, ip) == 4);
static_assert(offsetof(NetAdr, port) == 8);
static_assert(offsetof(NetAdr, registryIndex) == 12);

// The IPv4 socket address record of the transport (family 2); port and address in network
// byte order.
struct NetSockaddr {
  uint16_t family;
  uint16_t port;
  uint8_t addr[4];
  uint8_t zero[8];
};
static_assert(sizeof(NetSockaddr) == 16);

constexpr uint16_t NET_AF_INET = 2;
constexpr int NET_ADR_REGISTRY_SIZE = 154;
constexpr uint32_t NET_LOCAL_REGISTRY_INDEX = 154;       // this machine; has no entry
constexpr uint32_t NET_UNRESOLVED_REGISTRY_INDEX = 0xFFFFFFFFu;
constexpr int NET_DEFAULT_PORT = 27016;
constexpr int NET_ADR_TEXT_MAX = 1024;                   // longest address text parsed
constexpr int NET_SERIALIZED_ADR_SIZE = QV_PEER_ADDRESS_SIZE;
constexpr int NET_HOST_INFO_SIZE = 8 + NET_SERIALIZED_ADR_SIZE;  // security id, peer address
constexpr uint32_t NET_COUNTDOWN_RENEWED = 7200;
constexpr uint32_t NET_COUNTDOWN_REGISTERED = 6600;
constexpr int NET_FAILED_TIMEOUT_DEFAULT = 5000;

// Values and text.
void NET_SetAddressType(NetAdr* a, uint32_t type);
bool NET_StringToAdr(const char* text, NetAdr* out);
bool NET_StringToIP(const char* text, NetAdr* out);
bool NET_StringToSockaddr(const char* text, NetSockaddr* out);
bool NET_CompareAdr(const NetAdr& a, const NetAdr& b);
bool NET_CompareAdrAndSource(const NetAdr& a, const NetAdr& b);
bool NET_IsLocalAddress(const NetAdr& a);
// The IPv4 bytes are the registry's unset marker (255.255.255.255) or all zero: nothing to send to.
bool NET_IsUnsetAdr(const NetAdr& a);
bool NET_IsLocalMachineAdr(const NetAdr& a);
bool NET_CompareIPv4(const uint8_t a[4], const uint8_t b[4]);
bool NET_IsLocalhostIP(const uint8_t ip[4]);
void NET_SetLocalhostIP(uint8_t ip[4]);
void NET_CopyIPv4(const uint8_t from[4], uint8_t to[4]);
uint32_t NET_IPToHostOrder(const NetAdr& a);
void NET_NetadrToSockaddr(const NetAdr& a, NetSockaddr* out);
void NET_SockaddrToNetadr(const NetSockaddr& s, NetAdr* a);
void NET_GetAdrRegistryIndex(const NetAdr& a, uint32_t* out);
uint32_t NET_GetLocalRegistryIndex();
bool NET_IsLocalRegistryIndex(uint32_t index);
// Port numbers between host order and the network order a NetAdr keeps.
uint16_t NET_HostToNetPort(uint16_t port);
uint16_t NET_NetToHostPort(uint16_t port);

// Registry. Every call takes the registry's critical section.
bool NET_AdrFromHostInfo(const uint8_t* hostRecord, uint32_t* outIndex, uint16_t* outPort);
bool NET_AdrFromAddressInfo(NetAdr* out, const uint8_t* serializedAddress, uint64_t securityId);
// A session member's announced 37-byte address under the session's 8-byte key id: registered
// and answered as a routed address; false when the address cannot be read.
bool NET_CreateSessionAddress(NetAdr* out, const uint8_t* serializedAddress, const uint8_t* keyId);
bool NET_AdrFromRegistryIndex(uint32_t index, uint16_t port, NetAdr* out);
bool NET_ResolveAdr(NetAdr* a);
int NET_GetRegistryIndexState(uint32_t index);
int NET_GetAdrState(const NetAdr& a);
int NET_GetAdrConnectionStatus(const NetAdr& a);
qvAddrHandleRef NET_GetAdrHandle(const NetAdr* a);
qvAddrHandleRef NET_GetRegistryHandle(uint32_t index);
// Whether any entry holds a handle (no entry is refreshed or copied).
bool NET_AnyRegistryEntryInUse();
bool NET_GetRegistryAddressInfo(uint32_t index, qvPeerAddress* out);
bool NET_RegisterKey(uint64_t securityId, const qvSecurityKey& key);
// A session's 16-byte key under its 8-byte key id, in the peer stack's key store, under the
// address registry's lock; false without a stack.
bool NET_RegisterSessionKey(const uint8_t* keyId, const uint8_t* key);
void NET_ForwardToKeyStore(uint64_t securityId, const qvSecurityKey& key);
bool NET_SerializeAdr(const NetAdr& a, uint8_t* out, int outSize, int* extra);
void NET_SerializeAdrCopy(NetAdr a, uint8_t* out37, int* extra);
bool NET_AdrMatchesSerialized(const uint8_t* serialized37, const NetAdr& a);
bool NET_CompareSerializedAdr(const uint8_t* x, const uint8_t* y);
bool NET_RegistryFindOrAdd(const qvAddrHandleRef& handle, uint32_t* outIndex, bool* outIsNew);
void NET_ReleaseAdr(const NetAdr& a);
void NET_ReleaseRegistryHandle(qvAddrHandleRef handle);
void NET_ReleaseRegistryEntry(uint32_t index);
void NET_ReleaseSessionAddresses(uint64_t securityId);
void NET_ReleaseAllRegistryEntries();
void NET_TickRegistryCountdowns();
void NET_RenewAdrCountdown(const NetAdr& a);
void NET_ClearAdrCountdown(const NetAdr& a);
void NET_UpdateRegistry();
bool NET_RegistryEntryToString(uint32_t index, char* buffer, int size);
uint32_t NET_GetRegistryCountdown(uint32_t index);
const uint8_t* NET_GetOwnAddressInfo();
const uint8_t* NET_GetOwnAddressInfoChecked();
const uint8_t* NET_GetOwnPeerAddress();
int NET_FormatString(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Hexadecimal forms of binary ids: lower-case digits, no prefix.
void Com_XuidToHexString(uint64_t id, char out[17]);
void Com_Int64ToHexString(uint64_t id, char* out, int size);
void Com_HexStringToXuid(const char* text, uint64_t* out);
void Com_HexStringToInt64(const char* text, uint64_t* out);
void Com_Int64ToHexStringLowFirst(uint64_t id, char out[17]);
uint64_t Com_HexStringToInt64LowFirst(const char* text);
void Com_Hex128ToString(const uint32_t words[4], char out[33]);
void Com_StringToHex128(const char* text, uint32_t words[4]);
void Com_BlobToHexString(const uint32_t words[10], char out[81]);
void Com_HexStringToBlob(const char* text, uint32_t words[10]);
