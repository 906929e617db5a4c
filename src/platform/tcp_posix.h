#pragma once
// Stream sockets for the HTTP file back-end and its tests: non-blocking connections polled
// together, and blocking helpers that never wait longer than they are told.

#include <cstdint>

constexpr int PLATTCP_NONE = -1;
constexpr int PLATTCP_MAX_POLL = 64;

struct PlatTcpAddress {
  uint8_t ip[4];
  uint16_t portHost;
};

// IPv4 only; false when the host does not resolve.
bool PlatTcp_Resolve(const char* host, uint16_t portHost, PlatTcpAddress* out);

// A non-blocking socket with its connect begun; PLATTCP_NONE when the connect failed at once.
int PlatTcp_ConnectStart(const PlatTcpAddress* address);
// True once the connect finished and the socket has a peer.
bool PlatTcp_HasPeer(int sock);

// Receive results besides a byte count.
constexpr int PLATTCP_WOULD_BLOCK = -1;
constexpr int PLATTCP_ERROR = -2;
// Bytes sent, or a result above.
int PlatTcp_Send(int sock, const void* data, int length);
// Bytes received, 0 when the peer closed, or a result above.
int PlatTcp_Recv(int sock, void* buffer, int size);

struct PlatTcpPoll {
  int sock;
  bool wantWrite;
  bool readable, writable, failed;  // out; failed: a connect that did not succeed
};
// Waits at most timeoutMs for any of the sockets; false on a poll failure.
bool PlatTcp_Poll(PlatTcpPoll* entries, int count, int timeoutMs);
void PlatTcp_Close(int sock);

// Blocking helpers.
int PlatTcp_Listen(const PlatTcpAddress* address, uint16_t* boundPort);
int PlatTcp_Accept(int listenSock, int timeoutMs);
int PlatTcp_Connect(const PlatTcpAddress* address, int timeoutMs);
// Bytes received, 0 when the peer closed, PLATTCP_ERROR on failure or time-out.
int PlatTcp_RecvTimeout(int sock, void* buffer, int size, int timeoutMs);
bool PlatTcp_SendAll(int sock, const void* data, int length, int timeoutMs);

uint64_t PlatTcp_NowMs();
