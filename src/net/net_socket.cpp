/*
 * Opens the game's UDP socket, with an optional SOCKS 5 relay beside it, and frames and checks the
 * packets that pass through it or through the connection manager. Settings are registered first;
 * NET_Config compares them with the current state and closes and reopens the sockets when needed.
 * Sending appends a checksum, then goes to the socket for broadcasts and to the connection manager
 * for NA_IP addresses. Receiving tries the socket first and falls back to the connection manager,
 * and both ways end in the same length and checksum test. Sockets, relay address and local
 * addresses live in one static record, while a critical section guards only the routed calls.
 */
#include "net/net_socket.h"

#include <cstring>
#include <strings.h>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_hooks.h"
#include "platform/net_socket_posix.h"

namespace {

constexpr uint8_t NET_BROADCAST_IP[4] = {255, 255, 255, 255};
// The IP protocol number of UDP.
constexpr int NET_UDP_PROTOCOL = 17;
constexpr int NET_SOCKS_MAX_CREDENTIAL = 255;

// Static storage zeroes the members without an initialiser, so before NET_Init the network counts
// as not started, not enabled and without a relay.
struct NetSocketGlobals {
  int ipSocket = PLAT_SOCKET_NONE;
  int socksSocket = PLAT_SOCKET_NONE;  // the TCP control connection keeps the association
  bool started;
  // What NET_Config last settled on, not proof of a socket: it stays true when NET_OpenIP finds no
  // free port.
  bool enabled;
  bool socksActive;
  uint8_t socksRelayIp[4];
  // Kept in network byte order as the relay sent it, so it compares directly with a sender's port.
  uint16_t socksRelayPortNet;
  int localAddressCount;
  uint8_t localAddresses[NET_MAX_LOCAL_ADDRESSES][4];
};

NetSocketGlobals s_sock;

// Holds the address lock for a scope, so every early return in the routed calls releases it.
// Copying is deleted because a second destructor would leave the section twice.
struct NetRoutedLock {
  NetRoutedLock() { Sys_EnterCriticalSection(CRITSECT_NET_ADDRESS); }
  ~NetRoutedLock() { Sys_LeaveCriticalSection(CRITSECT_NET_ADDRESS); }
  NetRoutedLock(const NetRoutedLock&) = delete;
  NetRoutedLock& operator=(const NetRoutedLock&) = delete;
};

// Reads and clears the flag in one go, so a change is reported once. A null setting counts as
// unchanged.
bool NET_TakeModified(Dvar* d) {
  if (!d || !d->modified) return false;
  Dvar_ClearModified(d);
  return true;
}

// Registering also serves as the lookup: NET_OpenIP calls this again just to get the setting's
// pointer.
Dvar* NET_RegisterBindSettingIP() {
  return Dvar_RegisterString(NET_DVAR_IP, "net_ip", "localhost", DVAR_LATCH);
}

Dvar* NET_RegisterBindSettingPort() {
  return Dvar_RegisterInt(NET_DVAR_PORT, "net_port", NET_DEFAULT_PORT, 0, 65535, DVAR_LATCH);
}

// True when any setting changed since the last registration.
bool NET_RegisterSettings() {
  constexpr uint32_t archivedLatched = DVAR_ARCHIVE | DVAR_LATCH;
  Dvar* all[] = {
      Dvar_RegisterBool(NET_DVAR_NO_UDP, "net_noudp", false, archivedLatched),
      Dvar_RegisterBool(NET_DVAR_SOCKS_ENABLED, "net_socksEnabled", false, archivedLatched),
      Dvar_RegisterString(NET_DVAR_SOCKS_SERVER, "net_socksServer", "", archivedLatched),
      Dvar_RegisterInt(NET_DVAR_SOCKS_PORT, "net_socksPort", 1080, 0, 65535, archivedLatched),
      Dvar_RegisterString(NET_DVAR_SOCKS_USERNAME, "net_socksUsername", "", archivedLatched),
      Dvar_RegisterString(NET_DVAR_SOCKS_PASSWORD, "net_socksPassword", "", archivedLatched),
      NET_RegisterBindSettingIP(),
      NET_RegisterBindSettingPort(),
      Dvar_RegisterInt(NET_DVAR_STEAM_PORT, "net_steamPort", 8766, 0, 65535, DVAR_READONLY),
      Dvar_RegisterInt(NET_DVAR_STEAM_QUERY_PORT, "net_steamQueryPort", 27017, 0, 65535, DVAR_READONLY),
  };
  bool changed = false;
  // The |= does not short-circuit, so every flag is cleared even after the first change is found;
  // a flag left set would cause another reopen on the next NET_Config.
  for (Dvar* d : all) changed |= NET_TakeModified(d);
  return changed;
}

// SOCKS 5 (RFC 1928, RFC 1929) over the blocking control connection. False on any refusal.
bool NET_SocksNegotiate(int sock, int portHost) {
  const char* user = Dvar_GetStringByHash(NET_DVAR_SOCKS_USERNAME);
  const char* pass = Dvar_GetStringByHash(NET_DVAR_SOCKS_PASSWORD);
  user = user ? user : "";
  pass = pass ? pass : "";
  // One non-empty string is enough to offer the password method; the other then travels with
  // length 0.
  bool credentials = user[0] || pass[0];
  // The largest request is the password one: version, two length bytes and two strings of 255 make
  // 513 bytes, which fit in these 515.
  uint8_t buf[2 + 2 * (1 + NET_SOCKS_MAX_CREDENTIAL) + 1];

  // Version 5, two methods offered: 2 (user name and password) and 0 (none). The plain greeting
  // offers method 0 alone.
  const uint8_t greetWithAuth[4] = {5, 2, 2, 0};
  const uint8_t greetPlain[3] = {5, 1, 0};
  if (credentials ? !Plat_TcpSend(sock, greetWithAuth, 4) : !Plat_TcpSend(sock, greetPlain, 3)) return false;
  if (Plat_TcpRecv(sock, buf, sizeof(buf)) != 2 || buf[0] != 5) return false;
  int method = buf[1];
  if (method != 0 && method != 2) return false;

  if (method == 2) {
    size_t ulen = std::strlen(user);
    size_t plen = std::strlen(pass);
    // The lengths travel in one byte each.
    if (ulen > NET_SOCKS_MAX_CREDENTIAL || plen > NET_SOCKS_MAX_CREDENTIAL) return false;
    int n = 0;
    // The password exchange has its own version number, 1, and its answer repeats that 1 followed
    // by a status where 0 means accepted.
    buf[n++] = 1;
    buf[n++] = static_cast<uint8_t>(ulen);
    std::memcpy(buf + n, user, ulen);
    n += static_cast<int>(ulen);
    buf[n++] = static_cast<uint8_t>(plen);
    std::memcpy(buf + n, pass, plen);
    n += static_cast<int>(plen);
    if (!Plat_TcpSend(sock, buf, n)) return false;
    if (Plat_TcpRecv(sock, buf, sizeof(buf)) != 2 || buf[0] != 1 || buf[1] != 0) return false;
  }

  // Command 3 asks for a UDP association, address type 1 is IPv4, and the zero address leaves our
  // own unspecified. The port goes high byte first: 28960 (0x7120) becomes 0x71, 0x20.
  const uint8_t associate[10] = {5, 3, 0, 1, 0, 0, 0, 0, static_cast<uint8_t>(portHost >> 8),
                                 static_cast<uint8_t>(portHost)};
  if (!Plat_TcpSend(sock, associate, sizeof(associate))) return false;
  // An answer too short to hold the relay's address is refused.
  int n = Plat_TcpRecv(sock, buf, sizeof(buf));
  if (n < NET_SOCKS_UDP_HEADER_SIZE || buf[0] != 5 || buf[1] != 0 || buf[3] != 1) return false;
  // The relay's address and port are stored only after every check, so a refused negotiation
  // leaves the old values; they are not used while socksActive is false.
  std::memcpy(s_sock.socksRelayIp, buf + 4, 4);
  std::memcpy(&s_sock.socksRelayPortNet, buf + 8, 2);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Checksum

uint32_t Net_GetChecksumSeed() { return NET_CHECKSUM_BUILD_CONSTANT; }

// Sums big-endian 16-bit words, adds a last odd byte as a low byte, mixes in the seed, folds the
// carries into 16 bits and inverts. For the bytes 1, 2, 3: 0x0102 + 3 = 0x0105, with the seed
// 0x51375B12, folded 0x5B12 + 0x5137 = 0xAC49, inverted 0x53B6. Both ends must treat the odd byte
// the same way.
uint16_t NET_PacketChecksum(const uint8_t* data, int length) {
  uint32_t sum = 0;
  int i = 0;
  for (; i + 1 < length; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (i < length) sum += data[i];
  sum ^= Net_GetChecksumSeed();
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFF);
}

// The sum is taken over the copy, so it describes the bytes that will be sent. dest needs room for
// length bytes, and the checksum itself is not written here.
uint16_t NET_CopyWithChecksum(uint8_t* dest, const uint8_t* data, int length) {
  if (length > 0) std::memcpy(dest, data, static_cast<size_t>(length));
  return NET_PacketChecksum(dest, length);
}

// Returns the offset after the value, which NET_SendPacket uses as the packet's total length.
int NET_PutShortBigEndian(uint8_t* buffer, int offset, uint16_t value) {
  buffer[offset] = static_cast<uint8_t>(value >> 8);
  buffer[offset + 1] = static_cast<uint8_t>(value);
  return offset + 2;
}

// Takes the two checksum bytes off the length before comparing, so the length is shortened on a
// mismatch too; use it only when the result is true.
bool NET_VerifyPacketChecksum(const uint8_t* data, int* inOutLength) {
  // Too short to hold the checksum: nothing to verify against.
  if (*inOutLength < NET_CHECKSUM_SIZE) return false;
  *inOutLength -= NET_CHECKSUM_SIZE;
  int n = *inOutLength;
  uint16_t stored = static_cast<uint16_t>(data[n] << 8 | data[n + 1]);
  return NET_PacketChecksum(data, n) == stored;
}

// ---------------------------------------------------------------------------------------
// Sockets

void NET_Init() {
  s_sock.started = true;
  NET_RegisterSettings();
  NET_Config(true);
}

bool NET_IsStarted() { return s_sock.started; }

// Also runs with nothing open, handing PLAT_SOCKET_NONE to the close call. The control connection
// goes together with the game socket because the association was made for that socket's port.
void NET_CloseSockets() {
  Plat_SocketClose(s_sock.ipSocket);
  s_sock.ipSocket = PLAT_SOCKET_NONE;
  Plat_SocketClose(s_sock.socksSocket);
  s_sock.socksSocket = PLAT_SOCKET_NONE;
  s_sock.socksActive = false;
}

// Reopens in two cases: the network is switched on or off, or it stays on and a setting changed.
// Calling it again with nothing changed keeps the sockets, so a failed open is not retried by that
// alone.
void NET_Config(bool enable) {
  bool changed = NET_RegisterSettings();
  bool wanted = enable && !Dvar_GetBoolByHash(NET_DVAR_NO_UDP);
  if (wanted != s_sock.enabled) {
    s_sock.enabled = wanted;
    NET_CloseSockets();
    if (wanted) NET_OpenIP();
  } else if (wanted && changed) {
    NET_CloseSockets();
    NET_OpenIP();
  }
  // The bound port written back is not a change of the user's.
  NET_RegisterSettings();
}

int NET_IPSocket(const char* bindAddress, int portHost, int protocol) {
  NetSockaddr sa{};
  const uint8_t* ip = nullptr;
  // An address that cannot be converted leaves ip null, the same as an empty one or "localhost".
  if (bindAddress && bindAddress[0] && strcasecmp(bindAddress, "localhost") != 0 &&
      NET_StringToSockaddr(bindAddress, &sa)) {
    ip = sa.addr;
  }
  return Plat_UdpOpen(ip, portHost, protocol);
}

void NET_OpenIP() {
  Dvar* ipSetting = NET_RegisterBindSettingIP();
  Dvar* portSetting = NET_RegisterBindSettingPort();
  const char* bind = ipSetting ? ipSetting->current.string : "";
  int port = portSetting ? portSetting->current.integer : NET_DEFAULT_PORT;
  // Tries up to ten ports in a row without passing 65535: from 65530 only six are tried.
  for (int i = 0; i < NET_PORT_TRIES && port + i <= 65535; i++) {
    s_sock.ipSocket = NET_IPSocket(bind, port + i, NET_UDP_PROTOCOL);
    if (s_sock.ipSocket != PLAT_SOCKET_NONE) break;
  }
  if (s_sock.ipSocket == PLAT_SOCKET_NONE) return;
  int bound = Plat_SocketBoundPort(s_sock.ipSocket);
  // The setting then shows the port really bound, which may be later than the one asked for.
  if (portSetting) Dvar_SetInt(portSetting, bound);
  if (Dvar_GetBoolByHash(NET_DVAR_SOCKS_ENABLED)) NET_OpenSocks(bound);
  NET_GetLocalAddress();
}

// Drops any earlier association first and marks the relay active only after the whole negotiation.
// Each failure returns with the game socket still usable without a relay.
void NET_OpenSocks(int portHost) {
  s_sock.socksActive = false;
  Plat_SocketClose(s_sock.socksSocket);
  s_sock.socksSocket = PLAT_SOCKET_NONE;
  NetSockaddr server{};
  const char* host = Dvar_GetStringByHash(NET_DVAR_SOCKS_SERVER);
  if (!host || !host[0] || !NET_StringToSockaddr(host, &server)) return;
  int sock = Plat_TcpConnect(server.addr, Dvar_GetIntByHash(NET_DVAR_SOCKS_PORT), NET_SOCKS_TIMEOUT_MS);
  if (sock == PLAT_SOCKET_NONE) return;
  if (!NET_SocksNegotiate(sock, portHost)) {
    Plat_SocketClose(sock);
    return;
  }
  s_sock.socksSocket = sock;
  s_sock.socksActive = true;
}

int NET_GetIPSocketPort() {
  return s_sock.ipSocket == PLAT_SOCKET_NONE ? 0 : Plat_SocketBoundPort(s_sock.ipSocket);
}

bool NET_IsSocksRelayActive() {
  return s_sock.socksActive;
}

void NET_GetLocalAddress() {
  s_sock.localAddressCount = Plat_GetLocalIPv4Addresses(s_sock.localAddresses, NET_MAX_LOCAL_ADDRESSES);
}

int NET_GetLocalAddressCount() {
  return s_sock.localAddressCount;
}

// Points into the shared table, so the bytes change when NET_GetLocalAddress runs again. Null for
// an index out of range.
const uint8_t* NET_GetLocalAddressByIndex(int index) {
  if (index < 0 || index >= s_sock.localAddressCount) return nullptr;
  return s_sock.localAddresses[index];
}

// ---------------------------------------------------------------------------------------
// Packets

int NET_SendRouted(int length, const uint8_t* packet, const NetAdr& to) {
  NetRoutedLock lock;
  qvAddrHandleRef handle = NET_GetAdrHandle(&to);
  qvStandInConnectionManager* cm = g_netHooks.connectionManager();
  if (handle.isNull() || !cm) return NET_ROUTED_NO_HANDLE;
  int state = cm->getConnectionState(handle);
  // Zero, not an error: the packet is not sent, yet NET_SendPacket reports success while the
  // connection is still being made.
  if (state == QV_CONN_CONNECTING) return 0;
  if (state != QV_CONN_CONNECTED) return NET_ROUTED_NOT_CONNECTED;
  if (length < 0 || length > NET_MAX_ROUTED_PACKET) return NET_ROUTED_TOO_LONG;
  uint8_t datagram[NET_ROUTED_HEADER_SIZE + NET_MAX_ROUTED_PACKET];
  // The length word is little-endian, unlike the checksum: 300 travels as 0x2C, 0x01.
  datagram[0] = static_cast<uint8_t>(length);
  datagram[1] = static_cast<uint8_t>(length >> 8);
  std::memcpy(datagram + NET_ROUTED_HEADER_SIZE, packet, static_cast<size_t>(length));
  return cm->send(handle, datagram, length + NET_ROUTED_HEADER_SIZE);
}

// A negative result means nothing was read; 0 is also returned for a datagram that was taken but
// refused. from is filled only when a whole packet is returned.
int NET_ReceiveRouted(NetAdr* from, uint8_t* buffer, int size) {
  NetRoutedLock lock;
  qvStandInConnectionManager* cm = g_netHooks.connectionManager();
  if (!cm || cm->getStatus() != QV_CM_RUNNING) return NET_ROUTED_NO_PEER_NETWORK;
  qvAddrHandleRef handle;
  int n = cm->receive(&handle, buffer, size);
  if (n <= 0 || handle.isNull()) return n;
  uint32_t index = 0;
  bool isNew = false;
  if (!NET_RegistryFindOrAdd(handle, &index, &isNew)) return 0;
  // A datagram too short for its length word carries nothing; one whose word names another size
  // was cut by the buffer (or made wrong) and is not taken for what it says.
  if (n < NET_ROUTED_HEADER_SIZE) return 0;
  n -= NET_ROUTED_HEADER_SIZE;
  if ((buffer[0] | buffer[1] << 8) != n) return 0;
  // Source and target overlap in the same buffer, hence memmove. The packet then starts at offset
  // 0, as one read from the socket does.
  std::memmove(buffer, buffer + NET_ROUTED_HEADER_SIZE, static_cast<size_t>(n));
  qvPeerAddress peer{};
  qvAddressMap* map = g_netHooks.addressMap();
  if (map) map->getPeerAddress(handle, &peer, nullptr);
  const qvSocketAddress& pub = peer.getPublicAddress();
  std::memset(from, 0, sizeof(*from));
  from->type = NA_IP;
  NET_CopyIPv4(pub.getAddress().getBytes(), from->ip);
  from->port = NET_HostToNetPort(pub.getPort());
  // Ties the sender to the handle found above, where packets from the socket carry the unresolved
  // index.
  from->registryIndex = index;
  return n;
}

namespace {

void NET_BeginPacketRead(NetMsg* msg) {
  msg->readcount = 0;
  msg->bit = 0;
  msg->overflowed = 0;
}

// Steps 4 and 5 of a read: the length and the checksum of what arrived.
NetPacketResult NET_FinishPacketRead(NetMsg* msg, int length) {
  // A datagram that filled the buffer may have been cut.
  if (length == msg->maxsize) return NET_PACKET_REJECTED;
  // readcount is 10 behind a relay header and 0 otherwise. A relayed datagram of 100 bytes has 90
  // to verify, 88 after the checksum is taken off, and cursize becomes 98.
  int payload = length - msg->readcount;
  if (!NET_VerifyPacketChecksum(msg->data + msg->readcount, &payload)) return NET_PACKET_REJECTED;
  msg->cursize = msg->readcount + payload;
  return NET_PACKET_RECEIVED;
}

NetPacketResult NET_ReadRouted(NetAdr* from, NetMsg* msg) {
  const int length = NET_ReceiveRouted(from, msg->data, msg->maxsize);
  // Only a negative length means nothing is waiting. A length of 0 goes on and fails as too short
  // for a checksum, so the caller gets REJECTED and knows to keep reading.
  if (length < 0) return NET_PACKET_NONE;
  return NET_FinishPacketRead(msg, length);
}

}  // namespace

NetPacketResult NET_GetPacket(NetAdr* from, NetMsg* msg) {
  uint8_t senderIp[4] = {};
  uint16_t senderPort = 0;
  // Without a game socket (every port of its range taken) the peer network still carries
  // every IP packet: it is read as when the socket has nothing, or a connection would hang.
  PlatNetError error = PLAT_NET_WOULD_BLOCK;
  int length = -1;
  if (s_sock.ipSocket != PLAT_SOCKET_NONE) {
    error = PLAT_NET_OK;
    length = Plat_UdpRecvFrom(s_sock.ipSocket, msg->data, msg->maxsize, senderIp, &senderPort, &error);
  }
  // Must come before the relay branch, which moves readcount past its header.
  NET_BeginPacketRead(msg);
  if (length < 0) {
    // A refused connection reports on an earlier send, not on what is waiting, so it is treated
    // like an empty socket. Other errors end the read without trying the peer network.
    if (error != PLAT_NET_WOULD_BLOCK && error != PLAT_NET_CONNECTION_REFUSED) return NET_PACKET_NONE;
    return NET_ReadRouted(from, msg);
  }
  // Only datagrams from the relay's exact address and port are unwrapped; others are taken as sent
  // directly, even while the relay is active.
  if (s_sock.socksActive && std::memcmp(senderIp, s_sock.socksRelayIp, 4) == 0 &&
      senderPort == s_sock.socksRelayPortNet) {
    const uint8_t* d = msg->data;
    // The header is two reserved zero bytes, a fragment number and an address type. Fragments
    // (non-zero third byte) and anything but IPv4 are refused.
    if (length < NET_SOCKS_UDP_HEADER_SIZE || d[0] != 0 || d[1] != 0 || d[2] != 0 || d[3] != 1) {
      return NET_PACKET_REJECTED;
    }
    std::memset(from, 0, sizeof(*from));
    from->type = NA_IP;
    // The original sender stands inside the header; senderIp is merely the relay. The port is
    // copied raw and stays in network order.
    std::memcpy(from->ip, d + 4, 4);
    std::memcpy(&from->port, d + 8, 2);
    from->registryIndex = NET_UNRESOLVED_REGISTRY_INDEX;
    msg->readcount = NET_SOCKS_UDP_HEADER_SIZE;
  } else {
    NetSockaddr sa{};
    sa.family = NET_AF_INET;
    sa.port = senderPort;
    std::memcpy(sa.addr, senderIp, 4);
    std::memset(from, 0, sizeof(*from));
    from->registryIndex = NET_UNRESOLVED_REGISTRY_INDEX;
    NET_SockaddrToNetadr(sa, from);
  }
  return NET_FinishPacketRead(msg, length);
}

NetPacketResult NET_GetRoutedPacket(NetAdr* from, NetMsg* msg) {
  NET_BeginPacketRead(msg);
  return NET_ReadRouted(from, msg);
}

// Client and server read the same socket and peer network, so a packet taken by one is gone for
// the other.
NetPacketResult NET_GetClientPacket(NetAdr* from, NetMsg* msg) {
  return NET_GetPacket(from, msg);
}

NetPacketResult NET_GetServerPacket(NetAdr* from, NetMsg* msg) {
  return NET_GetPacket(from, msg);
}

bool NET_SendPacket(int length, const void* data, const NetAdr& to) {
  if (to.type != NA_BROADCAST && to.type != NA_IP) {
    Com_Error(ERR_FATAL, "NET_SendPacket: bad address type %i", static_cast<int>(to.type));
  }
  // A payload that cannot fit the packet buffer with its checksum is refused.
  if (length < 0 || length > NET_MAX_PAYLOAD) return false;
  uint8_t packet[NET_PACKET_BUFFER_SIZE];
  uint16_t sum = NET_CopyWithChecksum(packet, static_cast<const uint8_t*>(data), length);
  int total = NET_PutShortBigEndian(packet, length, sum);
  if (to.type == NA_BROADCAST) {
    if (s_sock.ipSocket == PLAT_SOCKET_NONE) return false;
    PlatNetError error = PLAT_NET_OK;
    return Plat_UdpSendTo(s_sock.ipSocket, packet, total, NET_BROADCAST_IP, to.port, &error) >= 0;
  }
  // The routed limit of 1262 includes the checksum, so a payload over 1260 bytes fails here
  // although it passed the check above.
  return NET_SendRouted(total, packet, to) >= 0;
}

void NET_Sleep(int ms) {
  Sys_Sleep(ms);
}

// Does not depend on net_noudp or an open socket; NET_GetIPSocketPort tells whether there is one.
bool NET_IsAvailable() {
  return true;
}
