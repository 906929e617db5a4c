/*
 * Wraps IPv4 TCP sockets in plain descriptors and int results, in two styles that share their
 * set-up code. In the non-blocking style, a connect is begun, its descriptor goes into a poll
 * array with wantWrite set, and the flags written back tell the caller when to send, receive or
 * give up. The blocking style puts a bounded poll before each accept, receive or send, and before
 * the check of a connect's outcome. No state is kept between calls: the caller owns each returned
 * descriptor and closes it.
 */
#include "platform/tcp_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// The port is swapped to network order, while the four address bytes are copied as they stand:
// {127, 0, 0, 1} is already 127.0.0.1.
static sockaddr_in PlatTcp_SockAddr(const PlatTcpAddress* address) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(address->portHost);
  memcpy(&sa.sin_addr, address->ip, 4);
  return sa;
}

// Takes the first address found and leaves `out` untouched on failure. The lookup itself may
// block.
bool PlatTcp_Resolve(const char* host, uint16_t portHost, PlatTcpAddress* out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return false;
  const sockaddr_in* sa = reinterpret_cast<const sockaddr_in*>(result->ai_addr);
  memcpy(out->ip, &sa->sin_addr, 4);
  out->portHost = portHost;
  freeaddrinfo(result);
  return true;
}

static int PlatTcp_NewSocket() {
  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return PLATTCP_NONE;
  const int one = 1;
  // Small writes go out at once instead of waiting for earlier data to be acknowledged.
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return sock;
}

int PlatTcp_ConnectStart(const PlatTcpAddress* address) {
  const int sock = PlatTcp_NewSocket();
  if (sock < 0) return PLATTCP_NONE;
  fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) | O_NONBLOCK);
  const sockaddr_in sa = PlatTcp_SockAddr(address);
  // EINPROGRESS is the usual answer here: the connect goes on in the kernel, and its outcome is
  // read later from SO_ERROR.
  if (connect(sock, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0 &&
      errno != EINPROGRESS) {
    close(sock);
    return PLATTCP_NONE;
  }
  return sock;
}

bool PlatTcp_HasPeer(int sock) {
  sockaddr_in sa{};
  socklen_t length = sizeof(sa);
  return getpeername(sock, reinterpret_cast<sockaddr*>(&sa), &length) == 0;
}

int PlatTcp_Send(int sock, const void* data, int length) {
  // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
  // ends the process by default.
  const ssize_t sent = send(sock, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  if (sent >= 0) return static_cast<int>(sent);
  return errno == EAGAIN || errno == EWOULDBLOCK ? PLATTCP_WOULD_BLOCK : PLATTCP_ERROR;
}

int PlatTcp_Recv(int sock, void* buffer, int size) {
  const ssize_t got = recv(sock, buffer, static_cast<size_t>(size), 0);
  if (got >= 0) return static_cast<int>(got);
  return errno == EAGAIN || errno == EWOULDBLOCK ? PLATTCP_WOULD_BLOCK : PLATTCP_ERROR;
}

bool PlatTcp_Poll(PlatTcpPoll* entries, int count, int timeoutMs) {
  pollfd fds[PLATTCP_MAX_POLL];
  if (count > PLATTCP_MAX_POLL) count = PLATTCP_MAX_POLL;
  for (int i = 0; i < count; i++) {
    fds[i].fd = entries[i].sock;
    fds[i].events = static_cast<short>(POLLIN | (entries[i].wantWrite ? POLLOUT : 0));
    fds[i].revents = 0;
  }
  const int ready = poll(fds, static_cast<nfds_t>(count), timeoutMs);
  // An interrupted poll counts as a round with nothing ready: the loop below clears the flags and
  // the caller just polls again.
  if (ready < 0 && errno != EINTR) return false;
  for (int i = 0; i < count; i++) {
    const short r = ready > 0 ? fds[i].revents : 0;
    // Hang-ups and errors count as readable, so that the caller's next receive meets the end or
    // the error.
    entries[i].readable = (r & (POLLIN | POLLHUP | POLLERR)) != 0;
    entries[i].writable = (r & POLLOUT) != 0;
    entries[i].failed = false;
    if (entries[i].wantWrite && (r & (POLLOUT | POLLERR | POLLHUP))) {
      // A connect that ended: it failed when the socket holds an error.
      int error = 0;
      socklen_t length = sizeof(error);
      // Reading SO_ERROR also clears it, so the error is reported through `failed` once.
      getsockopt(entries[i].sock, SOL_SOCKET, SO_ERROR, &error, &length);
      entries[i].failed = error != 0;
    }
  }
  return true;
}

void PlatTcp_Close(int sock) {
  if (sock >= 0) close(sock);
}

int PlatTcp_Listen(const PlatTcpAddress* address, uint16_t* boundPort) {
  const int sock = PlatTcp_NewSocket();
  if (sock < 0) return PLATTCP_NONE;
  const int one = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in sa = PlatTcp_SockAddr(address);
  if (bind(sock, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0 || listen(sock, 16)) {
    close(sock);
    return PLATTCP_NONE;
  }
  socklen_t length = sizeof(sa);
  // With port 0 the kernel picks a free port at bind, so the real number has to be read back.
  getsockname(sock, reinterpret_cast<sockaddr*>(&sa), &length);
  if (boundPort) *boundPort = ntohs(sa.sin_port);
  return sock;
}

static bool PlatTcp_WaitFor(int sock, short events, int timeoutMs) {
  pollfd fd{sock, events, 0};
  int ready;
  do {
    ready = poll(&fd, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  // An error or hang-up also makes this true; the call that follows the wait then reports it.
  return ready > 0;
}

int PlatTcp_Accept(int listenSock, int timeoutMs) {
  if (!PlatTcp_WaitFor(listenSock, POLLIN, timeoutMs)) return PLATTCP_NONE;
  const int sock = accept4(listenSock, nullptr, nullptr, SOCK_CLOEXEC);
  return sock < 0 ? PLATTCP_NONE : sock;
}

int PlatTcp_Connect(const PlatTcpAddress* address, int timeoutMs) {
  const int sock = PlatTcp_ConnectStart(address);
  if (sock < 0) return PLATTCP_NONE;
  int error = 0;
  socklen_t length = sizeof(error);
  // Writable only means that the connect ended, well or badly; SO_ERROR tells which.
  if (!PlatTcp_WaitFor(sock, POLLOUT, timeoutMs) ||
      getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error) {
    close(sock);
    return PLATTCP_NONE;
  }
  // Back to blocking mode, now that the connect no longer needs a time limit.
  fcntl(sock, F_SETFL, fcntl(sock, F_GETFL) & ~O_NONBLOCK);
  return sock;
}

int PlatTcp_RecvTimeout(int sock, void* buffer, int size, int timeoutMs) {
  if (!PlatTcp_WaitFor(sock, POLLIN, timeoutMs)) return PLATTCP_ERROR;
  // Readiness can be gone by the time of the call; MSG_DONTWAIT keeps a blocking socket from
  // waiting past the limit.
  const ssize_t got = recv(sock, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  return got < 0 ? PLATTCP_ERROR : static_cast<int>(got);
}

bool PlatTcp_SendAll(int sock, const void* data, int length, int timeoutMs) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    if (!PlatTcp_WaitFor(sock, POLLOUT, timeoutMs)) return false;
    // MSG_DONTWAIT makes the kernel take what fits and return. If it takes 4000 of 10000 bytes,
    // `p` moves on by 4000 and the loop waits again with 6000 left.
    const ssize_t sent = send(sock, p, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return false;
    }
    p += sent;
    length -= static_cast<int>(sent);
  }
  return true;
}

uint64_t PlatTcp_NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Monotonic time suits differences, not dates: 5 s and 250000000 ns give 5250.
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}
