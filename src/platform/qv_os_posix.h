#pragma once
// The operating-system side of the online middleware's portable layer: IPv4 sockets whose
// results are the middleware's socket status codes (each errno mapped to the code of the
// Windows socket error it stands for), address text, host look-up, threads with a stack size,
// a processor and a name, and counting semaphores. IPv4 bytes are in network order, ports in
// host order.

#include <cstdint>

// Socket status codes: a byte count or 1 for success, else one of these.
constexpr int QV_SOCK_OK = 1;
constexpr int QV_SOCK_ERROR = -1;
constexpr int QV_SOCK_WOULD_BLOCK = -2;
constexpr int QV_SOCK_ADDRESS_IN_USE = -4;
constexpr int QV_SOCK_NETWORK_FAILURE = -5;
constexpr int QV_SOCK_TOO_LARGE = -6;
constexpr int QV_SOCK_BAD_DESTINATION = -7;
constexpr int QV_SOCK_INTERRUPTED = -8;
constexpr int QV_SOCK_INVALID = -9;
constexpr int QV_SOCK_NO_SOCKET = -10;
constexpr int QV_SOCK_NOT_CONNECTED = -11;
constexpr int QV_SOCK_UNREACHABLE = -13;

constexpr int QV_SOCKET_NONE = -1;

// The system's inet_ntop / inet_pton for the middleware's families: 2 (IPv4, 4 bytes) and 23
// (IPv6, 16 bytes). Null / 0 for any other family or text.
const char* Plat_QvInetNtop(int family, const void* address, char* out, uint32_t size);
int Plat_QvInetPton(int family, const char* text, void* out);
// getaddrinfo for IPv4 stream sockets: up to max addresses in the order returned. Blocks.
int Plat_QvResolveIPv4(const char* name, uint8_t (*out)[4], int max);

// QV_SOCKET_NONE when the socket or one of its options cannot be made.
int Plat_QvUdpCreate(bool blocking, bool broadcast);
int Plat_QvStreamCreate(bool blocking);
void Plat_QvClose(int sock);
// 1, -4 or -1.
int Plat_QvBind(int sock, const uint8_t ip[4], uint16_t port);
int Plat_QvSendTo(int sock, const uint8_t ip[4], uint16_t port, const void* data, uint32_t length);
// The sender is stored for a datagram and for -5. A datagram longer than the buffer is -6.
int Plat_QvReceiveFrom(int sock, uint8_t outIp[4], uint16_t* outPort, void* buffer, uint32_t size);
// One datagram to send in a batch.
struct PlatQvOutDatagram {
  const void* data;
  uint32_t length;
};
constexpr uint32_t PLAT_QV_SEND_BATCH_MAX = 64;
constexpr uint32_t PLAT_QV_SEGMENTED_SEND_MAX = 65000;
// Sends count datagrams to one address in order, with as few system calls as the system allows;
// results[i] is what Plat_QvSendTo answers for datagram i.
void Plat_QvSendBatch(int sock, const uint8_t ip[4], uint16_t port, const PlatQvOutDatagram* datagrams,
                      uint32_t count, int32_t* results);
// One datagram of a batch: the caller's buffer, and what its receive answered (as
// Plat_QvReceiveFrom) with the sender where known.
struct PlatQvDatagram {
  void* buffer;
  uint32_t size;
  uint8_t ip[4];
  uint16_t port;
  int32_t result;
};
constexpr uint32_t PLAT_QV_RECEIVE_BATCH_MAX = 64;
// The datagrams waiting, up to count (at most PLAT_QV_RECEIVE_BATCH_MAX), in one system call, in
// the order they came; the entries filled. None waiting or an error fills one entry with it.
int Plat_QvReceiveBatch(int sock, PlatQvDatagram* datagrams, uint32_t count);
int Plat_QvConnect(int sock, const uint8_t ip[4], uint16_t port);
// True when a zero-time poll finds the socket writable; status 1, or the code of the socket's
// pending error when it has one.
bool Plat_QvCheckConnect(int sock, int* status);
bool Plat_QvLocalAddress(int sock, uint8_t outIp[4], uint16_t* outPort);
int Plat_QvSend(int sock, const void* data, uint32_t length);
// 0 when the peer closed the connection.
int Plat_QvReceive(int sock, void* buffer, uint32_t size);

struct PlatQvThread;
using PlatQvThreadEntry = uint32_t (*)(void* argument);
// Starts entry(argument) on a thread of stackSize bytes (0: the default), restricted to the one
// processor when the system has it, named for debuggers (cut to 15 characters). The priority
// is a Windows value with no Linux meaning: kept, not applied. Null on failure.
PlatQvThread* Plat_QvThreadStart(PlatQvThreadEntry entry, void* argument, uint32_t stackSize, uint32_t processor,
                                 const char* name, int32_t priority);
// Waits without limit; the thread's exit code.
uint32_t Plat_QvThreadJoin(PlatQvThread* thread);
// Frees the record; a thread not joined is detached.
void Plat_QvThreadClose(PlatQvThread* thread);
int32_t Plat_QvThreadPriority(const PlatQvThread* thread);

struct PlatQvSemaphore;
PlatQvSemaphore* Plat_QvSemaphoreCreate(uint32_t initial, uint32_t maximum);
// False when the count is at its maximum.
bool Plat_QvSemaphoreRelease(PlatQvSemaphore* semaphore);
bool Plat_QvSemaphoreWait(PlatQvSemaphore* semaphore);
void Plat_QvSemaphoreDestroy(PlatQvSemaphore* semaphore);
