/*
 * Provides IPv4 UDP and TCP sockets as plain descriptors, plus lookups of local addresses, the
 * default gateway and the Ethernet address. UDP sockets are non-blocking and report a mapped error
 * with each transfer, while TCP sockets block, with timeouts set when they are connected or
 * accepted. Opening calls return PLAT_SOCKET_NONE on failure after closing what they had opened;
 * otherwise the caller owns the descriptor. Parameters named portNet are in network byte order and
 * those named portHost in host order.
 */
#include "platform/net_socket_posix.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

PlatNetError Plat_MapErrno(int e) {
  if (e == EAGAIN || e == EWOULDBLOCK) return PLAT_NET_WOULD_BLOCK;
  if (e == ECONNREFUSED) return PLAT_NET_CONNECTION_REFUSED;
  return PLAT_NET_OTHER;
}

sockaddr_in Plat_MakeSockaddr(const uint8_t ip[4], uint16_t portNet) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = portNet;
  std::memcpy(&sin.sin_addr.s_addr, ip, 4);
  return sin;
}

}  // namespace

int Plat_UdpOpen(const uint8_t* bindIp, int portHost, int protocol) {
  int sock = socket(AF_INET, SOCK_DGRAM, protocol);
  if (sock < 0) return PLAT_SOCKET_NONE;
  int flags = fcntl(sock, F_GETFL, 0);
  int on = 1;
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bindIp) std::memcpy(&sin.sin_addr.s_addr, bindIp, 4);
  // A negative port lets the system choose one, which Plat_SocketBoundPort can then read back.
  sin.sin_port = portHost < 0 ? 0 : htons(static_cast<uint16_t>(portHost));
  // The steps run in order and stop at the first failure, and the socket is closed on that path.
  if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0 ||
      setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) < 0 ||
      bind(sock, reinterpret_cast<const sockaddr*>(&sin), sizeof(sin)) < 0) {
    close(sock);
    return PLAT_SOCKET_NONE;
  }
  return sock;
}

// The port in host order, or 0 for an invalid or failed socket.
int Plat_SocketBoundPort(int sock) {
  sockaddr_in sin{};
  socklen_t len = sizeof(sin);
  if (sock < 0 || getsockname(sock, reinterpret_cast<sockaddr*>(&sin), &len) < 0) return 0;
  return ntohs(sin.sin_port);
}

void Plat_SocketClose(int sock) {
  if (sock >= 0) close(sock);
}

int Plat_UdpSendTo(int sock, const void* data, int length, const uint8_t ip[4], uint16_t portNet,
                   PlatNetError* error) {
  sockaddr_in to = Plat_MakeSockaddr(ip, portNet);
  ssize_t n = sendto(sock, data, static_cast<size_t>(length), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof(to));
  if (n < 0) {
    *error = Plat_MapErrno(errno);
    return -1;
  }
  *error = PLAT_NET_OK;
  return static_cast<int>(n);
}

// A return of 0 is an empty datagram, not an error. A datagram longer than size is cut and its
// rest is lost. The sender's address and port are written only on success, in network order, so
// they can be passed back to Plat_UdpSendTo.
int Plat_UdpRecvFrom(int sock, void* buffer, int size, uint8_t outIp[4], uint16_t* outPortNet,
                     PlatNetError* error) {
  sockaddr_in from{};
  socklen_t len = sizeof(from);
  ssize_t n = recvfrom(sock, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) {
    *error = Plat_MapErrno(errno);
    return -1;
  }
  std::memcpy(outIp, &from.sin_addr.s_addr, 4);
  *outPortNet = from.sin_port;
  *error = PLAT_NET_OK;
  return static_cast<int>(n);
}

int Plat_TcpConnect(const uint8_t ip[4], int portHost, int timeoutMs) {
  int sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock < 0) return PLAT_SOCKET_NONE;
  timeval tv{};
  // Splits milliseconds into seconds and microseconds: 1500 gives 1 and 500000. A timeout of 0
  // means no limit for these socket options.
  tv.tv_sec = timeoutMs / 1000;
  tv.tv_usec = (timeoutMs % 1000) * 1000;
  sockaddr_in to = Plat_MakeSockaddr(ip, htons(static_cast<uint16_t>(portHost)));
  // Set before connect, because on Linux the send timeout also limits how long connect waits.
  if (setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) < 0 ||
      setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) < 0 ||
      connect(sock, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) < 0) {
    close(sock);
    return PLAT_SOCKET_NONE;
  }
  return sock;
}

// send may take only part of the data, so the loop continues from where it stopped. On false, some
// bytes may already have gone out.
bool Plat_TcpSend(int sock, const void* data, int length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    // Without MSG_NOSIGNAL a connection closed by the peer would raise SIGPIPE, which by default
    // ends the process.
    ssize_t n = send(sock, p, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n <= 0) return false;
    p += n;
    length -= static_cast<int>(n);
  }
  return true;
}

// 0 means the peer closed the connection; -1 covers errors and an expired receive timeout alike.
// Fewer bytes than size may arrive, so a caller wanting a fixed amount has to loop.
int Plat_TcpRecv(int sock, void* buffer, int size) {
  ssize_t n = recv(sock, buffer, static_cast<size_t>(size), 0);
  return n < 0 ? -1 : static_cast<int>(n);
}

int Plat_TcpListen(const uint8_t ip[4], int portHost) {
  int sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock < 0) return PLAT_SOCKET_NONE;
  sockaddr_in sin = Plat_MakeSockaddr(ip, htons(static_cast<uint16_t>(portHost)));
  if (bind(sock, reinterpret_cast<const sockaddr*>(&sin), sizeof(sin)) < 0 || listen(sock, 4) < 0) {
    close(sock);
    return PLAT_SOCKET_NONE;
  }
  return sock;
}

// The timeout is used twice: for the wait for a connection and then as the receive limit of the
// accepted socket. The listening socket stays open for further calls.
int Plat_TcpAccept(int listenSock, int timeoutMs) {
  pollfd p{};
  p.fd = listenSock;
  p.events = POLLIN;
  if (poll(&p, 1, timeoutMs) <= 0) return PLAT_SOCKET_NONE;
  int sock = accept(listenSock, nullptr, nullptr);
  if (sock < 0) return PLAT_SOCKET_NONE;
  timeval tv{};
  tv.tv_sec = timeoutMs / 1000;
  tv.tv_usec = (timeoutMs % 1000) * 1000;
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  return sock;
}

int Plat_GetLocalIPv4Addresses(uint8_t (*out)[4], int max) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  int count = 0;
  for (ifaddrs* ifa = list; ifa && count < max; ifa = ifa->ifa_next) {
    // An interface can be listed without an address, so the null check comes before the family is
    // read.
    if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET) continue;
    if (!(ifa->ifa_flags & IFF_UP) || (ifa->ifa_flags & IFF_LOOPBACK)) continue;
    const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr);
    std::memcpy(out[count++], &sin->sin_addr.s_addr, 4);
  }
  freeifaddrs(list);
  return count;
}

// Takes the first route whose destination and mask are both 0 and that has flag bit 0x2 and a
// gateway; metrics are not compared. Text without a line break has no rows and gives false.
bool Plat_ParseDefaultGateway(const char* text, uint8_t out[4]) {
  // Destination, gateway and mask are the in-memory words of network-order addresses,
  // printed in hexadecimal: the lowest byte is the first byte of the address.
  const char* line = std::strchr(text, '\n');  // header line
  while (line) {
    line++;
    char iface[32];
    unsigned dest = 0, gateway = 0, flags = 0, refcnt = 0, use = 0, metric = 0, mask = 0;
    // All eight columns must parse, so a blank or cut-off last line is not taken for a route.
    if (std::sscanf(line, "%31s %x %x %x %u %u %u %x", iface, &dest, &gateway, &flags, &refcnt, &use,
                    &metric, &mask) == 8 &&
        dest == 0 && mask == 0 && (flags & 0x2) && gateway != 0) {
      // The lowest byte goes first: 0x0100000A gives 10, 0, 0, 1.
      for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(gateway >> (8 * i));
      return true;
    }
    line = std::strchr(line, '\n');
  }
  return false;
}

bool Plat_GetDefaultGateway(uint8_t out[4]) {
  FILE* f = std::fopen("/proc/net/route", "r");
  if (!f) return false;
  char text[8192];
  // One byte is held back for the terminator the parser needs; routes beyond the first 8191 bytes
  // are not seen.
  size_t n = std::fread(text, 1, sizeof(text) - 1, f);
  std::fclose(f);
  text[n] = 0;
  return Plat_ParseDefaultGateway(text, out);
}

bool Plat_GetEthernetAddress(uint8_t out[6]) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
    if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_PACKET) continue;
    const sockaddr_ll* ll = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
    if (ll->sll_hatype != ARPHRD_ETHER || ll->sll_halen != 6 || (ifa->ifa_flags & IFF_LOOPBACK)) continue;
    // Each match overwrites out, so with several Ethernet interfaces the last one listed is
    // returned.
    std::memcpy(out, ll->sll_addr, 6);
    found = true;
  }
  freeifaddrs(list);
  return found;
}
