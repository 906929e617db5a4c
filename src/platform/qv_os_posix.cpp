#include "platform/qv_os_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace {

sockaddr_in Plat_QvSockaddr(const uint8_t ip[4], uint16_t port) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  std::memcpy(&sin.sin_addr.s_addr, ip, 4);
  return sin;
}

bool Plat_QvWouldBlock(int e) { return e == EAGAIN || e == EWOULDBLOCK || e == EINPROGRESS || e == EALREADY; }

// 10050 10051 10053 10054 10060 10065. A refused datagram (the ICMP answer Windows reports as
// 10054 on a datagram socket) is ECONNREFUSED here.
bool Plat_QvNetworkFailure(int e) {
  return e == ENETDOWN || e == ENETUNREACH || e == ECONNABORTED || e == ECONNRESET || e == ETIMEDOUT ||
         e == EHOSTUNREACH;
}

// 10022 10039 10047 10049.
bool Plat_QvBadDestination(int e) {
  return e == EINVAL || e == EDESTADDRREQ || e == EAFNOSUPPORT || e == EADDRNOTAVAIL;
}

int Plat_QvSetBlocking(int sock, bool blocking) {
  const int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0) return -1;
  return fcntl(sock, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// Not connected on a stream: a network failure when the socket also has an exceptional
// condition (or cannot be polled), otherwise -11.
int Plat_QvNotConnected(int sock) {
  pollfd p{sock, POLLPRI, 0};
  const int r = poll(&p, 1, 0);
  if (r < 0 || (r > 0 && (p.revents & (POLLPRI | POLLERR | POLLHUP)))) return QV_SOCK_NETWORK_FAILURE;
  return QV_SOCK_NOT_CONNECTED;
}

int Plat_QvStreamError(int sock, int e, bool sending) {
  if (Plat_QvWouldBlock(e)) return QV_SOCK_WOULD_BLOCK;
  if (Plat_QvNetworkFailure(e)) return QV_SOCK_NETWORK_FAILURE;
  // EPIPE: the peer is gone, what Windows reports as a reset.
  if (sending && (e == ECONNREFUSED || e == EPIPE)) return QV_SOCK_NETWORK_FAILURE;
  if (e == EMSGSIZE) return QV_SOCK_TOO_LARGE;
  if (e == EINTR) return QV_SOCK_INTERRUPTED;
  if (e == ENOTCONN) return Plat_QvNotConnected(sock);
  if (sending && Plat_QvBadDestination(e)) return QV_SOCK_BAD_DESTINATION;
  if (!sending && e == EINVAL) return QV_SOCK_INVALID;
  return QV_SOCK_ERROR;
}

}  // namespace

namespace {
// The middleware's family numbers; 23 is the IPv6 of its first platform.
int SystemFamily(int family) { return family == 2 ? AF_INET : family == 23 ? AF_INET6 : -1; }
}  // namespace

const char* Plat_QvInetNtop(int family, const void* address, char* out, uint32_t size) {
  const int f = SystemFamily(family);
  if (f < 0 || !address || !out) return nullptr;
  return inet_ntop(f, address, out, size);
}

int Plat_QvInetPton(int family, const char* text, void* out) {
  const int f = SystemFamily(family);
  if (f < 0 || !text || !out) return 0;
  return inet_pton(f, text, out) == 1 ? 1 : 0;
}

int Plat_QvResolveIPv4(const char* name, uint8_t (*out)[4], int max) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (!name || getaddrinfo(name, nullptr, &hints, &list) != 0) return 0;
  int count = 0;
  for (addrinfo* ai = list; ai && count < max; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in)) continue;
    std::memcpy(out[count++], &reinterpret_cast<const sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr, 4);
  }
  freeaddrinfo(list);
  return count;
}

int Plat_QvUdpCreate(bool blocking, bool broadcast) {
  const int sock = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (sock < 0) return QV_SOCKET_NONE;
  const int on = 1;
  if ((broadcast && setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) < 0) ||
      (!blocking && Plat_QvSetBlocking(sock, false) < 0)) {
    close(sock);
    return QV_SOCKET_NONE;
  }
  // An unconnected socket hears of ICMP unreachables only so (Windows reports them as resets);
  // without it the socket still works, deaf to them.
  setsockopt(sock, IPPROTO_IP, IP_RECVERR, &on, sizeof(on));
  return sock;
}

// The destination of the datagram an ICMP error came back for, from the socket's error queue.
static bool Plat_QvReadErrorSender(int sock, sockaddr_in* from) {
  uint8_t control[512];
  uint8_t data[64];
  iovec part{data, sizeof(data)};
  msghdr msg{};
  msg.msg_name = from;
  msg.msg_namelen = sizeof(*from);
  msg.msg_iov = &part;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  if (recvmsg(sock, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return false;
  return msg.msg_namelen >= sizeof(*from) && from->sin_family == AF_INET;
}

int Plat_QvStreamCreate(bool blocking) {
  const int sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock < 0) return QV_SOCKET_NONE;
  if (!blocking && Plat_QvSetBlocking(sock, false) < 0) {
    close(sock);
    return QV_SOCKET_NONE;
  }
  return sock;
}

void Plat_QvClose(int sock) {
  if (sock >= 0) close(sock);
}

int Plat_QvBind(int sock, const uint8_t ip[4], uint16_t port) {
  const sockaddr_in sin = Plat_QvSockaddr(ip, port);
  if (bind(sock, reinterpret_cast<const sockaddr*>(&sin), sizeof(sin)) == 0) return QV_SOCK_OK;
  const int e = errno;
  if (e == EACCES || e == EPERM || e == EADDRINUSE || e == EADDRNOTAVAIL) return QV_SOCK_ADDRESS_IN_USE;
  return QV_SOCK_ERROR;
}

int Plat_QvSendTo(int sock, const uint8_t ip[4], uint16_t port, const void* data, uint32_t length) {
  const sockaddr_in sin = Plat_QvSockaddr(ip, port);
  ssize_t n = sendto(sock, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sin), sizeof(sin));
  int e = errno;
  // An unreachable reported for an earlier datagram (to any peer) fails one send and is gone:
  // this datagram is sent again.
  if (n < 0 && (Plat_QvNetworkFailure(e) || e == ECONNREFUSED)) {
    n = sendto(sock, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&sin), sizeof(sin));
    e = errno;
  }
  if (n >= 0) return static_cast<int>(n);
  if (Plat_QvWouldBlock(e)) return QV_SOCK_WOULD_BLOCK;
  if (Plat_QvNetworkFailure(e) || e == ECONNREFUSED) return QV_SOCK_NETWORK_FAILURE;
  if (e == EMSGSIZE) return QV_SOCK_TOO_LARGE;
  if (Plat_QvBadDestination(e)) return QV_SOCK_BAD_DESTINATION;
  if (e == EINTR) return QV_SOCK_INTERRUPTED;
  return QV_SOCK_ERROR;
}

// Whether the system segments one send into datagrams (UDP_SEGMENT); off for good once refused.
static std::atomic<bool> s_qvSegmentedSends{true};

// Datagrams of one size sent as one segmented send: 0, or the error that refused it (nothing
// went then).
static int Plat_QvSendSegmented(int sock, const sockaddr_in& to, const PlatQvOutDatagram* datagrams, uint32_t count) {
  iovec parts[PLAT_QV_SEND_BATCH_MAX];
  for (uint32_t i = 0; i < count; i++) parts[i] = iovec{const_cast<void*>(datagrams[i].data), datagrams[i].length};
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(uint16_t))] = {};
  msghdr msg{};
  msg.msg_name = const_cast<sockaddr_in*>(&to);
  msg.msg_namelen = sizeof(to);
  msg.msg_iov = parts;
  msg.msg_iovlen = count;
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_UDP;
  c->cmsg_type = UDP_SEGMENT;
  c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
  const uint16_t segment = static_cast<uint16_t>(datagrams[0].length);
  std::memcpy(CMSG_DATA(c), &segment, sizeof(segment));
  return sendmsg(sock, &msg, MSG_NOSIGNAL) >= 0 ? 0 : errno;
}

void Plat_QvSendBatch(int sock, const uint8_t ip[4], uint16_t port, const PlatQvOutDatagram* datagrams,
                      uint32_t count, int32_t* results) {
  const sockaddr_in to = Plat_QvSockaddr(ip, port);
  uint32_t i = 0;
  while (i < count) {
    // A run of datagrams of one size (at most 64 KiB in all) leaves as one segmented send; the
    // receiver reads the same datagrams as from separate sends.
    uint32_t run = 1;
    uint32_t total = datagrams[i].length;
    while (i + run < count && run < PLAT_QV_SEND_BATCH_MAX && datagrams[i + run].length == datagrams[i].length &&
           total + datagrams[i].length <= PLAT_QV_SEGMENTED_SEND_MAX) {
      total += datagrams[i].length;
      run++;
    }
    int refused = 0;
    if (run > 1 && datagrams[i].length > 0 && s_qvSegmentedSends) {
      refused = Plat_QvSendSegmented(sock, to, datagrams + i, run);
      if (refused == 0) {
        for (uint32_t k = 0; k < run; k++) results[i + k] = static_cast<int32_t>(datagrams[i + k].length);
        i += run;
        continue;
      }
    }
    // One by one, so each datagram gets its own answer as a single send gives it.
    bool allSent = true;
    for (uint32_t k = 0; k < run; k++, i++) {
      results[i] = Plat_QvSendTo(sock, ip, port, datagrams[i].data, datagrams[i].length);
      allSent = allSent && results[i] >= 0;
    }
    // Single sends went where the segmented one was refused: the system or device cannot
    // segment, and every later batch goes datagram by datagram.
    if (run > 1 && allSent && (refused == EINVAL || refused == EIO || refused == ENOPROTOOPT || refused == EOPNOTSUPP)) {
      s_qvSegmentedSends = false;
    }
  }
}

// What one receive answers, from the system call's count n (the datagram's whole length) or
// its error e; the sender goes out where it is known.
static int Plat_QvReceiveResult(int sock, ssize_t n, int e, sockaddr_in& from, socklen_t fromLength, uint32_t size,
                                uint8_t outIp[4], uint16_t* outPort) {
  bool haveSender = fromLength >= sizeof(from) && from.sin_family == AF_INET;
  // A send may have taken the error's report first; its queue entry still names the peer.
  bool queuedError = false;
  if (n < 0 && (Plat_QvNetworkFailure(e) || e == ECONNREFUSED || Plat_QvWouldBlock(e))) {
    queuedError = Plat_QvReadErrorSender(sock, &from);
    haveSender = queuedError;
  }
  if (queuedError && Plat_QvWouldBlock(e)) {
    std::memcpy(outIp, &from.sin_addr.s_addr, 4);
    *outPort = ntohs(from.sin_port);
    return QV_SOCK_NETWORK_FAILURE;
  }
  if (haveSender && (n >= 0 || Plat_QvNetworkFailure(e) || e == ECONNREFUSED || e == EMSGSIZE)) {
    std::memcpy(outIp, &from.sin_addr.s_addr, 4);
    *outPort = ntohs(from.sin_port);
  }
  if (n >= 0) return static_cast<size_t>(n) > size ? QV_SOCK_TOO_LARGE : static_cast<int>(n);
  if (Plat_QvWouldBlock(e)) return QV_SOCK_WOULD_BLOCK;
  if (Plat_QvNetworkFailure(e) || e == ECONNREFUSED) return QV_SOCK_NETWORK_FAILURE;
  if (e == EMSGSIZE) return QV_SOCK_TOO_LARGE;
  if (e == EINTR) return QV_SOCK_INTERRUPTED;
  if (e == EINVAL) return QV_SOCK_INVALID;
  return QV_SOCK_ERROR;
}

int Plat_QvReceiveFrom(int sock, uint8_t outIp[4], uint16_t* outPort, void* buffer, uint32_t size) {
  sockaddr_in from{};
  socklen_t fromLength = sizeof(from);
  // MSG_TRUNC answers the datagram's whole length, so a cut one is told apart as Windows does.
  const ssize_t n = recvfrom(sock, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
  return Plat_QvReceiveResult(sock, n, errno, from, fromLength, size, outIp, outPort);
}

int Plat_QvReceiveBatch(int sock, PlatQvDatagram* datagrams, uint32_t count) {
  if (count == 0) return 0;
  if (count > PLAT_QV_RECEIVE_BATCH_MAX) count = PLAT_QV_RECEIVE_BATCH_MAX;
  mmsghdr messages[PLAT_QV_RECEIVE_BATCH_MAX];
  iovec parts[PLAT_QV_RECEIVE_BATCH_MAX];
  sockaddr_in senders[PLAT_QV_RECEIVE_BATCH_MAX];
  for (uint32_t i = 0; i < count; i++) {
    parts[i] = iovec{datagrams[i].buffer, datagrams[i].size};
    senders[i] = sockaddr_in{};
    messages[i] = mmsghdr{};
    messages[i].msg_hdr.msg_name = &senders[i];
    messages[i].msg_hdr.msg_namelen = sizeof(senders[i]);
    messages[i].msg_hdr.msg_iov = &parts[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  // MSG_WAITFORONE: a blocking socket waits for the first datagram only, as one receive does.
  const int r = recvmmsg(sock, messages, count, MSG_TRUNC | MSG_WAITFORONE, nullptr);
  if (r <= 0) {
    const int e = r < 0 ? errno : EAGAIN;
    datagrams[0].result = Plat_QvReceiveResult(sock, -1, e, senders[0],
                                               messages[0].msg_hdr.msg_namelen, datagrams[0].size, datagrams[0].ip,
                                               &datagrams[0].port);
    return 1;
  }
  for (int i = 0; i < r; i++) {
    // With MSG_TRUNC the length is the datagram's whole one, so a cut one answers too large.
    const ssize_t length = (messages[i].msg_hdr.msg_flags & MSG_TRUNC) && messages[i].msg_len <= datagrams[i].size
                               ? static_cast<ssize_t>(datagrams[i].size) + 1
                               : static_cast<ssize_t>(messages[i].msg_len);
    datagrams[i].result = Plat_QvReceiveResult(sock, length, 0, senders[i], messages[i].msg_hdr.msg_namelen,
                                               datagrams[i].size, datagrams[i].ip, &datagrams[i].port);
  }
  return r;
}

int Plat_QvConnect(int sock, const uint8_t ip[4], uint16_t port) {
  const sockaddr_in sin = Plat_QvSockaddr(ip, port);
  if (connect(sock, reinterpret_cast<const sockaddr*>(&sin), sizeof(sin)) == 0) return QV_SOCK_OK;
  const int e = errno;
  if (Plat_QvWouldBlock(e)) return QV_SOCK_WOULD_BLOCK;
  if (Plat_QvNetworkFailure(e)) return QV_SOCK_NETWORK_FAILURE;
  if (e == EMSGSIZE) return QV_SOCK_TOO_LARGE;
  if (e == EINTR) return QV_SOCK_INTERRUPTED;
  if (e == EINVAL) return QV_SOCK_INVALID;
  return QV_SOCK_ERROR;
}

bool Plat_QvCheckConnect(int sock, int* status) {
  *status = QV_SOCK_OK;
  pollfd p{sock, POLLOUT | POLLPRI, 0};
  const int r = poll(&p, 1, 0);
  if (r < 0) return false;
  int pending = 0;
  socklen_t length = sizeof(pending);
  // A connect that failed shows here as an error or hang-up with the error pending (Windows
  // puts it in the exceptional set and not in the writable one).
  const bool exceptional = (p.revents & (POLLERR | POLLHUP | POLLPRI)) != 0;
  if (exceptional && getsockopt(sock, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending != 0) {
    if (pending == EINTR) *status = QV_SOCK_INTERRUPTED;
    else if (pending == EINVAL) *status = QV_SOCK_NO_SOCKET;
    else if (Plat_QvWouldBlock(pending)) *status = QV_SOCK_WOULD_BLOCK;
    else if (pending == ENETDOWN || pending == ECONNABORTED || pending == ECONNRESET || pending == ETIMEDOUT)
      *status = QV_SOCK_NETWORK_FAILURE;
    else if (pending == ENETUNREACH || pending == EHOSTUNREACH) *status = QV_SOCK_UNREACHABLE;
    else if (pending == ENOTCONN) *status = QV_SOCK_NOT_CONNECTED;
    else *status = QV_SOCK_ERROR;
    return false;
  }
  return (p.revents & POLLOUT) != 0 && !exceptional;
}

bool Plat_QvLocalAddress(int sock, uint8_t outIp[4], uint16_t* outPort) {
  sockaddr_in sin{};
  socklen_t length = sizeof(sin);
  if (getsockname(sock, reinterpret_cast<sockaddr*>(&sin), &length) != 0 || sin.sin_family != AF_INET) return false;
  std::memcpy(outIp, &sin.sin_addr.s_addr, 4);
  if (outPort) *outPort = ntohs(sin.sin_port);
  return true;
}

int Plat_QvSend(int sock, const void* data, uint32_t length) {
  const ssize_t n = send(sock, data, length, MSG_NOSIGNAL);
  if (n >= 0) return static_cast<int>(n);
  return Plat_QvStreamError(sock, errno, true);
}

int Plat_QvReceive(int sock, void* buffer, uint32_t size) {
  const ssize_t n = recv(sock, buffer, size, 0);
  if (n >= 0) return static_cast<int>(n);
  return Plat_QvStreamError(sock, errno, false);
}

struct PlatQvThread {
  pthread_t thread;
  sem_t gate;  // the "created suspended": opened once the thread is placed and named
  std::atomic<int> holders;  // the record's creator and, until past its gate, the thread
  PlatQvThreadEntry entry;
  void* argument;
  char name[16];
  int32_t priority;
  bool joined;
};

namespace {

void Plat_QvThreadRelease(PlatQvThread* t) {
  if (t->holders.fetch_sub(1) != 1) return;
  sem_destroy(&t->gate);
  delete t;
}

void* Plat_QvThreadMain(void* record) {
  auto* t = static_cast<PlatQvThread*>(record);
  while (sem_wait(&t->gate) != 0 && errno == EINTR) {
  }
  const PlatQvThreadEntry entry = t->entry;
  void* argument = t->argument;
  Plat_QvThreadRelease(t);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(entry(argument)));
}

}  // namespace

PlatQvThread* Plat_QvThreadStart(PlatQvThreadEntry entry, void* argument, uint32_t stackSize, uint32_t processor,
                                 const char* name, int32_t priority) {
  auto* t = new (std::nothrow) PlatQvThread{};
  if (!t) return nullptr;
  t->entry = entry;
  t->argument = argument;
  t->priority = priority;
  if (name) {
    std::strncpy(t->name, name, sizeof(t->name) - 1);
  }
  if (sem_init(&t->gate, 0, 0) != 0) {
    delete t;
    return nullptr;
  }
  t->holders = 2;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stackSize) {
    const size_t size = stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize;
    pthread_attr_setstacksize(&attr, size);
  }
  int r = pthread_create(&t->thread, &attr, Plat_QvThreadMain, t);
  pthread_attr_destroy(&attr);
  // The thread's static TLS is carved from its stack here, and this program's is large: a
  // stack too small for it is refused, and the thread gets the default one instead.
  if (r == EINVAL && stackSize) r = pthread_create(&t->thread, nullptr, Plat_QvThreadMain, t);
  if (r != 0) {
    sem_destroy(&t->gate);
    delete t;
    return nullptr;
  }
  if (t->name[0]) pthread_setname_np(t->thread, t->name);
  // Only a processor this process may use: elsewhere the thread runs where the system puts it.
  cpu_set_t allowed;
  if (processor < CPU_SETSIZE && sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_ISSET(processor, &allowed)) {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(processor, &cpus);
    pthread_setaffinity_np(t->thread, sizeof(cpus), &cpus);
  }
  sem_post(&t->gate);
  return t;
}

uint32_t Plat_QvThreadJoin(PlatQvThread* thread) {
  if (!thread || thread->joined) return 0;
  void* code = nullptr;
  pthread_join(thread->thread, &code);
  thread->joined = true;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code));
}

void Plat_QvThreadClose(PlatQvThread* thread) {
  if (!thread) return;
  if (!thread->joined) pthread_detach(thread->thread);
  Plat_QvThreadRelease(thread);
}

int32_t Plat_QvThreadPriority(const PlatQvThread* thread) { return thread ? thread->priority : 0; }

struct PlatQvSemaphore {
  sem_t semaphore;
  uint32_t maximum;
};

PlatQvSemaphore* Plat_QvSemaphoreCreate(uint32_t initial, uint32_t maximum) {
  if (initial > maximum || maximum > static_cast<uint32_t>(SEM_VALUE_MAX)) return nullptr;
  auto* s = new (std::nothrow) PlatQvSemaphore{};
  if (!s) return nullptr;
  if (sem_init(&s->semaphore, 0, initial) != 0) {
    delete s;
    return nullptr;
  }
  s->maximum = maximum;
  return s;
}

bool Plat_QvSemaphoreRelease(PlatQvSemaphore* s) {
  if (!s) return false;
  int value = 0;
  if (sem_getvalue(&s->semaphore, &value) == 0 && value >= 0 && static_cast<uint32_t>(value) >= s->maximum) return false;
  return sem_post(&s->semaphore) == 0;
}

bool Plat_QvSemaphoreWait(PlatQvSemaphore* s) {
  if (!s) return false;
  while (sem_wait(&s->semaphore) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void Plat_QvSemaphoreDestroy(PlatQvSemaphore* s) {
  if (!s) return;
  sem_destroy(&s->semaphore);
  delete s;
}
