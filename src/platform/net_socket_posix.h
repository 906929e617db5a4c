#pragma once
// UDP and TCP sockets of the operating system, and the facts about this machine's network
// that the game's network layer asks for. Addresses are IPv4 bytes in network order; ports
// passed as `portNet` are in network order, others in host order.

#include <cstdint>

constexpr int PLAT_SOCKET_NONE = -1;

// Why a receive or send failed; the Windows codes the game reacts to map onto these.
enum PlatNetError : int {
  PLAT_NET_OK = 0,
  PLAT_NET_WOULD_BLOCK = 1,        // EAGAIN / EWOULDBLOCK
  PLAT_NET_CONNECTION_REFUSED = 2,  // ECONNREFUSED (an ICMP answer to an earlier send)
  PLAT_NET_OTHER = 3,
};

// A non-blocking datagram socket of the protocol (17 UDP), allowed to broadcast, bound to
// bindIp (null: every interface) at portHost (-1: any port). PLAT_SOCKET_NONE on failure.
int Plat_UdpOpen(const uint8_t* bindIp, int portHost, int protocol);
// The port a socket is bound to, host order; 0 when unknown.
int Plat_SocketBoundPort(int sock);
void Plat_SocketClose(int sock);
// Bytes sent, or -1 with *error set.
int Plat_UdpSendTo(int sock, const void* data, int length, const uint8_t ip[4], uint16_t portNet,
                   PlatNetError* error);
// Bytes received (a longer datagram is cut to size), or -1 with *error set.
int Plat_UdpRecvFrom(int sock, void* buffer, int size, uint8_t outIp[4], uint16_t* outPortNet,
                     PlatNetError* error);

// A blocking TCP connection to ip:portHost; receives give up after timeoutMs.
int Plat_TcpConnect(const uint8_t ip[4], int portHost, int timeoutMs);
// Sends everything; false on failure.
bool Plat_TcpSend(int sock, const void* data, int length);
// One receive: the bytes that came (0 when the peer closed), -1 on failure or time-out.
int Plat_TcpRecv(int sock, void* buffer, int size);

// A listening TCP socket on ip:portHost (0: any port); PLAT_SOCKET_NONE on failure.
int Plat_TcpListen(const uint8_t ip[4], int portHost);
// The next connection, waiting at most timeoutMs; PLAT_SOCKET_NONE when none came.
int Plat_TcpAccept(int listenSock, int timeoutMs);

// Up to max IPv4 addresses of this machine's interfaces that are up, loopback excluded.
int Plat_GetLocalIPv4Addresses(uint8_t (*out)[4], int max);
// The default gateway of the routing table ("/proc/net/route"); false when there is none.
bool Plat_GetDefaultGateway(uint8_t out[4]);
// The default gateway of a text in the form of "/proc/net/route".
bool Plat_ParseDefaultGateway(const char* routeTable, uint8_t out[4]);
// The hardware address of the Ethernet interface listed last; false without one.
bool Plat_GetEthernetAddress(uint8_t out[6]);
