/*
 * Converts text, socket records and serialized peer addresses to and from NetAdr values, and keeps
 * the table of remote peers that registryIndex points into. A serialized address is given a handle
 * by the address map, stored in a table entry and connected; later calls go from index to handle
 * to connection state or peer address. NET_UpdateRegistry swaps or drops failed entries, and
 * countdowns decide which entry gives way when the table is full. The table sits behind one
 * recursive critical section, which the unnamed-namespace helpers that read or change it expect
 * their caller to hold.
 */
#include "net/net_adr.h"

#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "net/net_adr_local.h"
#include "net/net_hooks.h"
#include "net/net_peer.h"
#include "platform/net_addr_posix.h"

static_assert(std::endian::native == std::endian::little, "ports are byte-swapped for a little-endian host");

namespace {

struct NetRegistryEntry {
  qvAddrHandleRef handle;  // null = free entry
  // Ranks entries for eviction: the used entry with the lowest value is replaced first when no
  // entry is free.
  uint32_t countdown;
  // Sys_GetTimeMs value from which a failed entry may be released, so it wraps with that clock.
  uint32_t failedDeadline;  // 0 = none
};

struct NetAdrGlobals {
  NetRegistryEntry registry[NET_ADR_REGISTRY_SIZE];
  // Both buffers are handed out by pointer and rewritten by the next call of the function that
  // fills them.
  uint8_t ownAddressInfo[NET_SERIALIZED_ADR_SIZE];
  uint8_t ownPeerAddress[NET_SERIALIZED_ADR_SIZE];
};

NetAdrGlobals s_net;

constexpr uint8_t NET_LOCALHOST_IP[4] = {127, 0, 0, 1};

// RAII form of the registry's recursive section.
struct NetRegistryLock {
  // Nesting is normal here: NET_AdrFromAddressInfo holds the section while NET_UpdateRegistry
  // enters it again, and NET_ReleaseRegistryEntry a third time.
  NetRegistryLock() { Sys_EnterCriticalSection(CRITSECT_NET_ADDRESS); }
  ~NetRegistryLock() { Sys_LeaveCriticalSection(CRITSECT_NET_ADDRESS); }
  // A copied lock would leave the section twice for one enter.
  NetRegistryLock(const NetRegistryLock&) = delete;
  NetRegistryLock& operator=(const NetRegistryLock&) = delete;
};

constexpr uint32_t NET_FAILED_TIMEOUT_DVAR_HASH = 0xE5C15CB5;

// Registering an existing hash returns its record, so this also finds a setting made earlier.
int NET_FailedTimeoutMs() {
  // Looked up again for each used entry in NET_UpdateRegistry, so a changed setting applies to
  // failures first seen after it. Deadlines already stored keep the old time-out.
  const Dvar* d = Dvar_RegisterInt(NET_FAILED_TIMEOUT_DVAR_HASH, "failed address time-out",
                                   NET_FAILED_TIMEOUT_DEFAULT, 0, 0x7FFFFFFF, 0);
  return d ? d->current.integer : NET_FAILED_TIMEOUT_DEFAULT;
}

// Accepts 0 to 153. Both special indexes, 154 for this machine and 0xFFFFFFFF for unresolved, fail
// the test and so never reach the array.
bool NET_IsRegistryIndex(uint32_t index) {
  return index < static_cast<uint32_t>(NET_ADR_REGISTRY_SIZE);
}

bool NET_EntryUsed(uint32_t index) {
  return NET_IsRegistryIndex(index) && !s_net.registry[index].handle.isNull();
}

void NET_ClearAdr(NetAdr* a) {
  std::memset(a, 0, sizeof(*a));
}

// A failed handle is replaced when the address map has a connected one for the same
// address and key.
void NET_RefreshRegistryEntry(uint32_t index) {
  NetRegistryEntry& e = s_net.registry[index];
  qvStandInConnectionManager* cm = g_netHooks.connectionManager();
  qvAddressMap* map = g_netHooks.addressMap();
  if (!cm || !map || e.handle.isNull()) return;
  if (cm->getConnectionState(e.handle) != QV_CONN_FAILED) return;
  qvAddrHandleRef replacement = map->getReplacement(e.handle);
  if (replacement.isNull() || cm->getConnectionState(replacement) != QV_CONN_CONNECTED) return;
  // Only the handle and the deadline change. The index stays the same, so NetAdr copies held
  // elsewhere now reach the working connection, and the countdown keeps its eviction rank.
  e.handle = replacement;
  e.failedDeadline = 0;
}

bool NET_PeerAddressOfEntry(uint32_t index, qvPeerAddress* out, int* extra) {
  qvAddressMap* map = g_netHooks.addressMap();
  // On this early return neither output is written, so callers pass a zero-initialized peer or
  // check the result.
  if (!map || !NET_EntryUsed(index)) return false;
  return map->getPeerAddress(s_net.registry[index].handle, out, extra);
}

void NET_SockAddrToText(const qvSocketAddress& s, char* buffer, int size) {
  const uint8_t* ip = s.getAddress().getBytes();
  std::snprintf(buffer, static_cast<size_t>(size), "%u.%u.%u.%u:%u", ip[0], ip[1], ip[2], ip[3], s.getPort());
}

// Parses up to 8 hexadecimal digits at *text, advancing it.
uint32_t NET_ParseHexWord(const char** text) {
  uint32_t v = 0;
  // Eight digits fill 32 bits exactly, so nothing is shifted out. Parsing stops at the first other
  // character without stepping over it: "1f" gives 0x1f and leaves the pointer on the terminator.
  for (int i = 0; i < 8; i++) {
    char c = **text;
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = (v << 4) | static_cast<uint32_t>(d);
    (*text)++;
  }
  return v;
}

void NET_ParseHexWords(const char* text, uint32_t* words, int count) {
  // A character that is not a hex digit blocks the words after it too, since the position no
  // longer moves: "12 34" read as two words gives 0x12 and 0.
  for (int i = 0; i < count; i++) words[i] = NET_ParseHexWord(&text);
}

void NET_PrintHexWords(const uint32_t* words, int count, char* out) {
  // Each call writes 8 digits and a terminator, and the next word overwrites that terminator. The
  // buffer therefore needs 8 * count + 1 bytes: 33 for 4 words, 81 for 10.
  for (int i = 0; i < count; i++) std::snprintf(out + 8 * i, 9, "%08x", words[i]);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Values and text

void NET_SetAddressType(NetAdr* a, uint32_t type) {
  a->type = type;
  // For other types registryIndex keeps its old value.
  if (type == NA_BOT || type == NA_LOOPBACK) a->registryIndex = NET_LOCAL_REGISTRY_INDEX;
}

// Swaps the two bytes: 27016 is 0x6988 and becomes 0x8869, which lies in memory as 69 88. The swap
// is its own inverse, so NET_NetToHostPort can reuse it.
uint16_t NET_HostToNetPort(uint16_t port) {
  return static_cast<uint16_t>((port >> 8) | (port << 8));
}

uint16_t NET_NetToHostPort(uint16_t port) {
  return NET_HostToNetPort(port);
}

bool NET_StringToIP(const char* text, NetAdr* out) {
  uint8_t ip[4];
  bool ok;
  // A leading digit selects the numeric parser alone, so a host name that starts with a digit is
  // not looked up.
  if (text[0] >= '0' && text[0] <= '9') {
    ok = Plat_ParseIPv4(text, ip);
  } else {
    uint8_t found[PLAT_MAX_RESOLVED_IPV4][4];
    int count = Plat_ResolveIPv4(text, found, PLAT_MAX_RESOLVED_IPV4);
    ok = count > 0;
    if (ok) {
      int pick = count > 1 ? Math_RandomIntRange(0, count) : 0;
      // Keeps the index inside the found addresses whatever the random helper returns for its
      // upper bound.
      if (pick < 0 || pick >= count) pick = 0;
      std::memcpy(ip, found[pick], 4);
    }
  }
  if (!ok) return false;
  // Reached only on success, so a failed call leaves the output as it was. registryIndex is not
  // written in either case.
  out->type = NA_IP;
  NET_CopyIPv4(ip, out->ip);
  out->port = 0;
  return true;
}

bool NET_StringToSockaddr(const char* text, NetSockaddr* out) {
  NetAdr a{};
  std::memset(out, 0, sizeof(*out));
  if (!NET_StringToIP(text, &a)) return false;
  out->family = NET_AF_INET;
  NET_CopyIPv4(a.ip, out->addr);
  return true;
}

bool NET_StringToAdr(const char* text, NetAdr* out) {
  // Only the exact word takes this path; "localhost:1234" goes on to the host and port parsing
  // below.
  if (std::strcmp(text, "localhost") == 0) {
    NET_ClearAdr(out);
    NET_SetAddressType(out, NA_LOOPBACK);
    return true;
  }
  char host[NET_ADR_TEXT_MAX + 1];
  // A private copy lets the colon be overwritten to split host from port without changing the
  // caller's text. Text beyond 1024 characters is cut off.
  std::snprintf(host, sizeof(host), "%s", text);
  const char* portText = nullptr;
  if (char* colon = std::strchr(host, ':')) {
    *colon = 0;
    portText = colon + 1;
  }
  static constexpr uint8_t broadcast[4] = {255, 255, 255, 255};
  // The limited broadcast address is refused as a destination, just like a name that cannot be
  // resolved.
  if (!NET_StringToIP(host, out) || NET_CompareIPv4(out->ip, broadcast)) {
    out->type = NA_BAD;
    return false;
  }
  // The number wraps to 16 bits like the unchecked original conversion; no range check.
  uint32_t port = NET_DEFAULT_PORT;
  if (portText) {
    // Without a colon the default port stands, but a colon with no digits after it gives port 0.
    port = 0;
    const char* p = portText;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    for (; *p >= '0' && *p <= '9'; p++) port = port * 10 + static_cast<uint32_t>(*p - '0');
    if (negative) port = 0u - port;
  }
  // The cast keeps the low 16 bits: "65537" becomes port 1 and "-1" becomes 65535.
  out->port = NET_HostToNetPort(static_cast<uint16_t>(port));
  return true;
}

bool NET_CompareAdr(const NetAdr& a, const NetAdr& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case NA_LOOPBACK: return true;
    case NA_BROADCAST:
    // Remote machines are told apart by registry index alone, so differing ip or port copies do
    // not make them unequal.
    case NA_IP: return a.registryIndex == b.registryIndex;
    default: return true;
  }
}

bool NET_CompareAdrAndSource(const NetAdr& a, const NetAdr& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case NA_BOT:
    // Unlike NET_CompareAdr, this separates local clients and bots, whose port field holds the
    // client or source number.
    case NA_LOOPBACK: return a.port == b.port;
    // Hosts of this type differ by their address: taken as equal, any of them would match a
    // client slot by its qport.
    case NA_BROADCAST: return NET_CompareIPv4(a.ip, b.ip);
    case NA_IP: return a.registryIndex == b.registryIndex;
    default: return true;
  }
}

bool NET_IsLocalAddress(const NetAdr& a) {
  return a.type == NA_BOT || a.type == NA_LOOPBACK;
}

bool NET_IsUnsetAdr(const NetAdr& a) {
  const bool unset = a.ip[0] == 0xFF && a.ip[1] == 0xFF && a.ip[2] == 0xFF && a.ip[3] == 0xFF;
  const bool zero = a.ip[0] == 0 && a.ip[1] == 0 && a.ip[2] == 0 && a.ip[3] == 0;
  return unset || zero;
}

bool NET_IsLocalMachineAdr(const NetAdr& a) {
  return a.registryIndex == NET_LOCAL_REGISTRY_INDEX;
}

bool NET_CompareIPv4(const uint8_t a[4], const uint8_t b[4]) {
  return std::memcmp(a, b, 4) == 0;
}

bool NET_IsLocalhostIP(const uint8_t ip[4]) {
  return NET_CompareIPv4(ip, NET_LOCALHOST_IP);
}

void NET_SetLocalhostIP(uint8_t ip[4]) {
  NET_CopyIPv4(NET_LOCALHOST_IP, ip);
}

void NET_CopyIPv4(const uint8_t from[4], uint8_t to[4]) {
  std::memcpy(to, from, 4);
}

uint32_t NET_IPToHostOrder(const NetAdr& a) {
  return (static_cast<uint32_t>(a.ip[0]) << 24) | (static_cast<uint32_t>(a.ip[1]) << 16) |
         (static_cast<uint32_t>(a.ip[2]) << 8) | a.ip[3];
}

// Types other than broadcast and IP produce an all-zero record, recognizable by family 0. The port
// is copied unswapped because both structures keep network order.
void NET_NetadrToSockaddr(const NetAdr& a, NetSockaddr* out) {
  std::memset(out, 0, sizeof(*out));
  if (a.type == NA_BROADCAST) {
    out->family = NET_AF_INET;
    out->port = a.port;
    std::memset(out->addr, 0xFF, 4);
  } else if (a.type == NA_IP) {
    out->family = NET_AF_INET;
    out->port = a.port;
    NET_CopyIPv4(a.ip, out->addr);
  }
}

void NET_SockaddrToNetadr(const NetSockaddr& s, NetAdr* a) {
  // Any other family leaves the address untouched, and even on success registryIndex keeps its old
  // value.
  if (s.family != NET_AF_INET) return;
  a->type = NA_IP;
  NET_CopyIPv4(s.addr, a->ip);
  a->port = s.port;
}

void NET_GetAdrRegistryIndex(const NetAdr& a, uint32_t* out) {
  *out = a.registryIndex;
}

uint32_t NET_GetLocalRegistryIndex() {
  return NET_LOCAL_REGISTRY_INDEX;
}

bool NET_IsLocalRegistryIndex(uint32_t index) {
  return index == NET_LOCAL_REGISTRY_INDEX;
}

// ---------------------------------------------------------------------------------------
// Registry

// The key id travels as the id's 8 bytes as stored.
static qvSessionKeyId NET_SessionKeyId(uint64_t securityId) {
  qvSessionKeyId id;
  static_assert(sizeof(id.bytes) == sizeof(securityId));
  std::memcpy(id.bytes, &securityId, sizeof(id.bytes));
  return id;
}

// Returns the entry that already holds an equal handle, or else fills the first free one, or else
// evicts. A null handle fails with the outputs unwritten.
bool NET_RegistryFindOrAdd(const qvAddrHandleRef& handle, uint32_t* outIndex, bool* outIsNew) {
  if (handle.isNull()) return false;
  NetRegistryLock lock;
  int found = -1;
  int firstFree = -1;
  int lowest = -1;
  for (int i = 0; i < NET_ADR_REGISTRY_SIZE; i++) {
    const NetRegistryEntry& e = s_net.registry[i];
    if (e.handle.isNull()) {
      // The scan goes on past a free entry, because a match may still follow it; stopping here
      // could register one peer twice.
      if (firstFree < 0) firstFree = i;
      continue;
    }
    if (*e.handle == *handle) {
      found = i;
      break;
    }
    // The strict comparison keeps the earlier entry on a tie: countdowns 5, 3, 3 choose index 1.
    if (lowest < 0 || e.countdown < s_net.registry[lowest].countdown) lowest = i;
  }
  *outIsNew = false;
  if (found < 0) {
    found = firstFree >= 0 ? firstFree : lowest;
    // With no free entry every slot was in use, so lowest is valid. Releasing it first disconnects
    // the old peer before its handle is overwritten.
    if (firstFree < 0) NET_ReleaseRegistryEntry(static_cast<uint32_t>(found));
    s_net.registry[found].handle = handle;
    *outIsNew = true;
  }
  NetRegistryEntry& chosen = s_net.registry[found];
  // Only raises the value: an entry renewed to 7200 is not pulled down to 6600 by being found
  // again.
  if (chosen.countdown < NET_COUNTDOWN_REGISTERED) chosen.countdown = NET_COUNTDOWN_REGISTERED;
  *outIndex = static_cast<uint32_t>(found);
  return true;
}

bool NET_AdrFromAddressInfo(NetAdr* out, const uint8_t* serializedAddress, uint64_t securityId) {
  NetRegistryLock lock;
  // Entries whose failure has timed out are dropped first, which can free a slot for this address.
  NET_UpdateRegistry();
  NET_ClearAdr(out);
  // Stays in place on every failure return, and no registry lookup accepts it. The type is then 0,
  // the value of NA_BOT, so callers must go by the return value.
  out->registryIndex = NET_UNRESOLVED_REGISTRY_INDEX;

  qvPeerAddress own{};
  if (!g_netHooks.waitForNetStack(&own)) return false;
  qvAddressMap* map = g_netHooks.addressMap();
  if (!map) return false;

  qvPeerAddress peer{};
  if (!peer.deserialize(&own, serializedAddress, QV_PEER_ADDRESS_SIZE)) return false;
  // This machine takes no table entry: it gets the loopback IP, the local index and the port its
  // own peer is bound to.
  if (peer.isLocal()) {
    out->type = NA_IP;
    NET_SetLocalhostIP(out->ip);
    out->registryIndex = NET_LOCAL_REGISTRY_INDEX;
    out->port = NET_HostToNetPort(NET_GetPeerBoundPort());
    return true;
  }

  qvAddrHandleRef handle = map->getHandle(peer, securityId);
  uint32_t index = 0;
  bool isNew = false;
  if (!NET_RegistryFindOrAdd(handle, &index, &isNew)) return false;
  qvStandInConnectionManager* cm = g_netHooks.connectionManager();
  // A known peer is connected again only after a failure; one that is connecting or connected is
  // left alone.
  if (cm && (isNew || cm->getConnectionState(handle) == QV_CONN_FAILED)) cm->connect(handle);

  const qvSocketAddress& pub = peer.getPublicAddress();
  out->type = NA_IP;
  NET_CopyIPv4(pub.getAddress().getBytes(), out->ip);
  out->port = NET_HostToNetPort(pub.getPort());
  out->registryIndex = index;
  return true;
}

bool NET_AdrFromHostInfo(const uint8_t* hostRecord, uint32_t* outIndex, uint16_t* outPort) {
  uint64_t securityId = 0;
  // The record starts with the 8-byte security id, followed by the serialized address. memcpy is
  // used because the bytes need not be aligned for a uint64_t.
  std::memcpy(&securityId, hostRecord, 8);
  NetAdr a{};
  // Both outputs are written even when this fails: the index is then 0xFFFFFFFF and the port
  // 27016.
  bool ok = NET_AdrFromAddressInfo(&a, hostRecord + 8, securityId);
  *outIndex = a.registryIndex;
  bool local = a.registryIndex == NET_LOCAL_REGISTRY_INDEX || a.type == NA_LOOPBACK;
  *outPort = local ? 0 : NET_DEFAULT_PORT;
  return ok;
}

bool NET_CreateSessionAddress(NetAdr* out, const uint8_t* serializedAddress, const uint8_t* keyId) {
  uint64_t securityId = 0;
  std::memcpy(&securityId, keyId, sizeof(securityId));
  return NET_AdrFromAddressInfo(out, serializedAddress, securityId);
}

bool NET_AdrFromRegistryIndex(uint32_t index, uint16_t port, NetAdr* out) {
  NET_ClearAdr(out);
  out->type = NA_IP;
  out->port = port;
  out->registryIndex = index;
  return NET_ResolveAdr(out);
}

bool NET_ResolveAdr(NetAdr* a) {
  std::memset(a->ip, 0, 4);
  if (a->type != NA_IP) return false;
  if (a->registryIndex == NET_LOCAL_REGISTRY_INDEX) {
    NET_SetLocalhostIP(a->ip);
    return true;
  }
  if (a->registryIndex > NET_LOCAL_REGISTRY_INDEX) return false;
  NetRegistryLock lock;
  qvPeerAddress peer{};
  if (NET_PeerAddressOfEntry(a->registryIndex, &peer, nullptr)) {
    const qvSocketAddress& pub = peer.getPublicAddress();
    NET_CopyIPv4(pub.getAddress().getBytes(), a->ip);
    a->port = NET_HostToNetPort(pub.getPort());
  }
  return true;
}

// Answers 0 for connecting, 1 for connected and 2 for anything else, including an empty entry or
// no connection manager. This machine always counts as connected.
int NET_GetRegistryIndexState(uint32_t index) {
  if (index == NET_LOCAL_REGISTRY_INDEX) return 1;
  NetRegistryLock lock;
  qvStandInConnectionManager* cm = g_netHooks.connectionManager();
  if (!NET_EntryUsed(index) || !cm) return 2;
  // Done before the state is read, so a failed handle with a connected replacement reports 1, not
  // 2.
  NET_RefreshRegistryEntry(index);
  switch (cm->getConnectionState(s_net.registry[index].handle)) {
    case QV_CONN_CONNECTING: return 0;
    case QV_CONN_CONNECTED: return 1;
    default: return 2;
  }
}

int NET_GetAdrState(const NetAdr& a) {
  return NET_GetRegistryIndexState(a.registryIndex);
}

int NET_GetAdrConnectionStatus(const NetAdr& a) {
  // Uses a different scale from NET_GetAdrState: 2 means connected, while states 0 and 2 both
  // become 1.
  return NET_GetAdrState(a) == 1 ? 2 : 1;
}

bool NET_AnyRegistryEntryInUse() {
  NetRegistryLock lock;
  for (const NetRegistryEntry& e : s_net.registry) {
    if (!e.handle.isNull()) return true;
  }
  return false;
}

// The handle is null for an empty entry and also for the local index, which has no entry.
qvAddrHandleRef NET_GetRegistryHandle(uint32_t index) {
  NetRegistryLock lock;
  if (!NET_EntryUsed(index)) return qvAddrHandleRef();
  NET_RefreshRegistryEntry(index);
  return s_net.registry[index].handle;
}

qvAddrHandleRef NET_GetAdrHandle(const NetAdr* a) {
  if (!a) return qvAddrHandleRef();
  return NET_GetRegistryHandle(a->registryIndex);
}

bool NET_GetRegistryAddressInfo(uint32_t index, qvPeerAddress* out) {
  NetRegistryLock lock;
  return NET_PeerAddressOfEntry(index, out, nullptr);
}

// Takes no registry lock itself; NET_RegisterSessionKey calls it with the lock held.
bool NET_RegisterKey(uint64_t securityId, const qvSecurityKey& key) {
  qvKeyStore* store = g_netHooks.keyStore();
  if (!store) return false;
  qvSessionKey sessionKey;
  static_assert(sizeof(sessionKey.bytes) == sizeof(key.bytes));
  std::memcpy(sessionKey.bytes, key.bytes, sizeof(sessionKey.bytes));
  return store->registerKey(NET_SessionKeyId(securityId), sessionKey);
}

bool NET_RegisterSessionKey(const uint8_t* keyId, const uint8_t* key) {
  uint64_t securityId = 0;
  std::memcpy(&securityId, keyId, sizeof(securityId));
  qvSecurityKey securityKey{};
  static_assert(sizeof(securityKey.bytes) == 16);
  std::memcpy(securityKey.bytes, key, sizeof(securityKey.bytes));
  NetRegistryLock lock;
  return NET_RegisterKey(securityId, securityKey);
}

// Removes the key stored under this id; the key argument is ignored.
void NET_ForwardToKeyStore(uint64_t securityId, const qvSecurityKey&) {
  if (qvKeyStore* store = g_netHooks.keyStore()) store->unregisterKey(NET_SessionKeyId(securityId));
}

bool NET_SerializeAdr(const NetAdr& a, uint8_t* out, int outSize, int* extra) {
  if (outSize < NET_SERIALIZED_ADR_SIZE) return false;
  qvPeerAddress peer{};
  // This machine's address comes from the hooks, with a separate source for system link, and extra
  // is not written on this path.
  if (a.registryIndex == NET_LOCAL_REGISTRY_INDEX) {
    bool ok = g_netHooks.isSystemLink() ? g_netHooks.localPeerAddress(&peer) : g_netHooks.waitForNetStack(&peer);
    if (!ok) return false;
  } else {
    // The lock covers only the lookup; serializing then works on the local copy in peer.
    NetRegistryLock lock;
    if (!NET_PeerAddressOfEntry(a.registryIndex, &peer, extra)) return false;
  }
  return peer.serialize(out, static_cast<uint32_t>(outSize));
}

void NET_SerializeAdrCopy(NetAdr a, uint8_t* out37, int* extra) {
  NET_SerializeAdr(a, out37, NET_SERIALIZED_ADR_SIZE, extra);
}

bool NET_AdrMatchesSerialized(const uint8_t* serialized37, const NetAdr& a) {
  uint8_t mine[NET_SERIALIZED_ADR_SIZE];
  if (!NET_SerializeAdr(a, mine, sizeof(mine), nullptr)) return false;
  return NET_CompareSerializedAdr(serialized37, mine);
}

bool NET_CompareSerializedAdr(const uint8_t* x, const uint8_t* y) {
  return std::memcmp(x, y, NET_SERIALIZED_ADR_SIZE) == 0;
}

// Frees an entry, closing its connection first if there is a connection manager. Without one the
// entry is still cleared.
void NET_ReleaseRegistryEntry(uint32_t index) {
  if (!NET_IsRegistryIndex(index)) return;
  NetRegistryLock lock;
  NetRegistryEntry& e = s_net.registry[index];
  if (!e.handle.isNull()) {
    if (qvStandInConnectionManager* cm = g_netHooks.connectionManager()) {
      // The disconnect and the manager's update both run while the entry still holds its handle;
      // it is dropped only afterwards.
      cm->disconnect(e.handle);
      cm->update();
    }
  }
  e.handle = qvAddrHandleRef();
  e.countdown = 0;
  e.failedDeadline = 0;
}

void NET_ReleaseAdr(const NetAdr& a) {
  NetRegistryLock lock;
  if (NET_EntryUsed(a.registryIndex)) NET_ReleaseRegistryEntry(a.registryIndex);
}

void NET_ReleaseRegistryHandle(qvAddrHandleRef handle) {
  if (handle.isNull()) return;
  NetRegistryLock lock;
  for (uint32_t i = 0; i < static_cast<uint32_t>(NET_ADR_REGISTRY_SIZE); i++) {
    // Compares the handle objects, not the references, so a separate reference to an equal handle
    // also finds the entry.
    if (!s_net.registry[i].handle.isNull() && *s_net.registry[i].handle == *handle) {
      NET_ReleaseRegistryEntry(i);
      return;
    }
  }
}

void NET_ReleaseSessionAddresses(uint64_t securityId) {
  {
    // The session's entries are released before its key is unregistered, so their disconnects are
    // issued while the key is still in the store.
    NetRegistryLock lock;
    for (uint32_t i = 0; i < static_cast<uint32_t>(NET_ADR_REGISTRY_SIZE); i++) {
      if (NET_EntryUsed(i) && s_net.registry[i].handle->getEndpoint().getKeyId() == NET_SessionKeyId(securityId)) NET_ReleaseRegistryEntry(i);
    }
  }
  if (qvKeyStore* store = g_netHooks.keyStore()) store->unregisterKey(NET_SessionKeyId(securityId));
}

void NET_ReleaseAllRegistryEntries() {
  NetRegistryLock lock;
  for (uint32_t i = 0; i < static_cast<uint32_t>(NET_ADR_REGISTRY_SIZE); i++) NET_ReleaseRegistryEntry(i);
}

// Reaching 0 releases nothing here; it only puts the entry first in line for eviction. A renewed
// entry takes 7200 calls to get there.
void NET_TickRegistryCountdowns() {
  NetRegistryLock lock;
  for (NetRegistryEntry& e : s_net.registry) {
    if (!e.handle.isNull() && e.countdown > 0) e.countdown--;
  }
}

void NET_RenewAdrCountdown(const NetAdr& a) {
  if (!NET_IsRegistryIndex(a.registryIndex)) return;
  NetRegistryLock lock;
  s_net.registry[a.registryIndex].countdown = NET_COUNTDOWN_RENEWED;
}

// Marks the entry as the first to give up when the table is full, but leaves its connection
// running until then.
void NET_ClearAdrCountdown(const NetAdr& a) {
  if (!NET_IsRegistryIndex(a.registryIndex)) return;
  NetRegistryLock lock;
  s_net.registry[a.registryIndex].countdown = 0;
}

uint32_t NET_GetRegistryCountdown(uint32_t index) {
  if (!NET_IsRegistryIndex(index)) return 0;
  NetRegistryLock lock;
  return s_net.registry[index].countdown;
}

// Returns true once a failure has lasted for the time-out. The first failed pass sets the
// deadline, later ones only test it, and any other state clears it. With now 1000 and a time-out
// of 5000, the deadline is 6000 and passes from 6000 on return true.
bool NET_FailurePassStep(int connectionState, uint32_t now, int timeoutMs, uint32_t* failedDeadline,
                         uint32_t* countdown) {
  if (connectionState != QV_CONN_FAILED) {
    *failedDeadline = 0;
  } else if (*failedDeadline == 0) {
    // A deadline of 0 means none; a failure seen at that very instant takes the next ms.
    *failedDeadline = now + static_cast<uint32_t>(timeoutMs);
    // For example, now 0xFFFFEC78 plus 5000 wraps to exactly 0, which would read as no deadline
    // and restart the wait.
    if (*failedDeadline == 0) *failedDeadline = 1;
    *countdown = 0;
  }
  // The signed difference stays correct when the clock wraps: a deadline of 1 is still 2 ms ahead
  // at now 0xFFFFFFFF.
  return *failedDeadline != 0 && static_cast<int32_t>(now - *failedDeadline) >= 0;
}

void NET_UpdateRegistry() {
  NetRegistryLock lock;
  qvStandInConnectionManager* cm = g_netHooks.connectionManager();
  if (!cm) return;
  for (uint32_t i = 0; i < static_cast<uint32_t>(NET_ADR_REGISTRY_SIZE); i++) {
    NetRegistryEntry& e = s_net.registry[i];
    if (e.handle.isNull()) continue;
    // Swapping in a connected replacement first clears the deadline, so such an entry is not
    // released by the check below.
    NET_RefreshRegistryEntry(i);
    int state = cm->getConnectionState(e.handle);
    if (NET_FailurePassStep(state, Sys_GetTimeMs(), NET_FailedTimeoutMs(), &e.failedDeadline, &e.countdown)) {
      NET_ReleaseRegistryEntry(i);
    }
  }
}

// Fills the buffer with printable text whenever size is positive; the result tells whether that
// text names a resolved handle or this machine.
bool NET_RegistryEntryToString(uint32_t index, char* buffer, int size) {
  if (size <= 0) return false;
  std::memset(buffer, 0, static_cast<size_t>(size));
  if (index == NET_LOCAL_REGISTRY_INDEX) {
    std::snprintf(buffer, static_cast<size_t>(size), "loopback");
    return true;
  }
  NetRegistryLock lock;
  if (!NET_EntryUsed(index)) {
    std::snprintf(buffer, static_cast<size_t>(size), "unregistered address");
    return false;
  }
  NET_RefreshRegistryEntry(index);
  const qvAddrHandleRef& handle = s_net.registry[index].handle;
  if (handle->getStatus() == QV_HANDLE_RESOLVED) {
    qvAddrHandle::toString(handle, buffer, static_cast<size_t>(size));
    return true;
  }

  qvPeerAddress peer{};
  NET_PeerAddressOfEntry(index, &peer, nullptr);
  char text[23];
  const char* kind = "P";
  // The first local address is preferred and marked L; without one the public address is shown,
  // marked P.
  if (const qvSocketAddress* local = peer.getLocalAddress(0)) {
    kind = "L";
    NET_SockAddrToText(*local, text, sizeof(text));
  } else {
    NET_SockAddrToText(peer.getPublicAddress(), text, sizeof(text));
  }
  std::snprintf(buffer, static_cast<size_t>(size), "%s %s (unresolved)", kind, text);
  return false;
}

const uint8_t* NET_GetOwnAddressInfo() {
  qvPeerAddress own{};
  // Cleared first, so if no address can be had the caller gets zeros and not the bytes of an
  // earlier call.
  std::memset(s_net.ownAddressInfo, 0, sizeof(s_net.ownAddressInfo));
  if (g_netHooks.waitForNetStack(&own)) own.serialize(s_net.ownAddressInfo, sizeof(s_net.ownAddressInfo));
  return s_net.ownAddressInfo;
}

const uint8_t* NET_GetOwnAddressInfoChecked() {
  int state = NET_GetPeerSetupState();
  // Any setup state other than the two running ones raises the error before the address is asked
  // for.
  if (state != NET_PEER_SETUP_RUNNING_LOCAL && state != NET_PEER_SETUP_RUNNING_ONLINE) {
    Com_Error(ERR_DROP, "Unable to get our online address information\n");
  }
  return NET_GetOwnAddressInfo();
}

// Uses its own buffer, so its result and that of NET_GetOwnAddressInfo can be held at the same
// time.
const uint8_t* NET_GetOwnPeerAddress() {
  qvPeerAddress local{};
  std::memset(s_net.ownPeerAddress, 0, sizeof(s_net.ownPeerAddress));
  if (g_netHooks.localPeerAddress(&local)) local.serialize(s_net.ownPeerAddress, sizeof(s_net.ownPeerAddress));
  return s_net.ownPeerAddress;
}

int NET_FormatString(char* buffer, int size, const char* format, ...) {
  if (size <= 0) return -1;
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
  va_end(args);
  buffer[size - 1] = 0;
  // vsnprintf returns the length it wanted to write, so truncation counts as failure: "abcd" with
  // size 4 leaves "abc" and returns -1.
  return n < 0 || n >= size ? -1 : n;
}

// ---------------------------------------------------------------------------------------
// Hexadecimal forms

void Com_XuidToHexString(uint64_t id, char out[17]) {
  Com_Int64ToHexString(id, out, 17);
}

void Com_Int64ToHexString(uint64_t id, char* out, int size) {
  if (size <= 0) return;
  // The full form needs a size of 17; a smaller buffer keeps the leading digits and is still
  // terminated.
  std::snprintf(out, static_cast<size_t>(size), "%08x%08x", static_cast<uint32_t>(id >> 32), static_cast<uint32_t>(id));
}

void Com_HexStringToXuid(const char* text, uint64_t* out) {
  Com_HexStringToInt64(text, out);
}

void Com_HexStringToInt64(const char* text, uint64_t* out) {
  uint32_t w[2];
  // Short text fills the high half first: "12" gives the words 0x12 and 0, so the result is
  // 0x1200000000.
  NET_ParseHexWords(text, w, 2);
  *out = (static_cast<uint64_t>(w[0]) << 32) | w[1];
}

void Com_Int64ToHexStringLowFirst(uint64_t id, char out[17]) {
  // Puts the low 32 bits first, so 0x1122334455667788 becomes "5566778811223344". Such text must
  // be read back with Com_HexStringToInt64LowFirst, or the halves end up swapped.
  std::snprintf(out, 17, "%08x%08x", static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32));
}

uint64_t Com_HexStringToInt64LowFirst(const char* text) {
  uint32_t w[2];
  NET_ParseHexWords(text, w, 2);
  return (static_cast<uint64_t>(w[1]) << 32) | w[0];
}

void Com_Hex128ToString(const uint32_t words[4], char out[33]) {
  NET_PrintHexWords(words, 4, out);
}

void Com_StringToHex128(const char* text, uint32_t words[4]) {
  NET_ParseHexWords(text, words, 4);
}

void Com_BlobToHexString(const uint32_t words[10], char out[81]) {
  NET_PrintHexWords(words, 10, out);
}

void Com_HexStringToBlob(const char* text, uint32_t words[10]) {
  NET_ParseHexWords(text, words, 10);
}
