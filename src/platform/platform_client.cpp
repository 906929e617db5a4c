/*
 * Tells whether this machine has a route out, and carries length-prefixed text frames over TCP to
 * the service. PlatformLink_Connect puts a non-blocking socket into a slot of s_links;
 * PlatformLink_Pump drains it into that slot's frame reader, which calls the handler for each
 * whole frame. PlatformLink_Send writes a length header and then the text. A failed write or a
 * lost connection closes the slot, and a negative fd is the one mark of a closed link. The
 * PlatformClient_ link functions pass the client's slot to the PlatformLink_ ones.
 */
#include "platform/platform_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
constexpr unsigned PLATFORM_ROUTE_FLAG_UP = 0x1;
constexpr int PLATFORM_ROUTE_TABLE_SIZE = 16384;

bool ConnectsTo(const sockaddr_in& to) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool routed = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0;
  close(fd);
  return routed;
}

// One line's destination and flags (hexadecimal words after the interface name).
bool IsDefaultRouteUp(const char* line, const char* end) {
  char text[256];
  const size_t length = static_cast<size_t>(end - line);
  // A line of 256 characters or more is refused, not cut, since the terminator needs the last
  // byte.
  if (length >= sizeof(text)) return false;
  memcpy(text, line, length);
  text[length] = '\0';
  char iface[64];
  unsigned destination = 0, gateway = 0, flags = 0;
  // "eth0 00000000 0102A8C0 0003" reads as destination 0 and flags 3, and 3 & 1 is set, so it
  // counts. The width 63 leaves room for the terminator in iface.
  if (sscanf(text, "%63s %x %x %x", iface, &destination, &gateway, &flags) != 4) return false;
  return destination == 0 && (flags & PLATFORM_ROUTE_FLAG_UP);
}
}  // namespace

bool PlatformClient_HasDefaultRoute(const char* routeTable) {
  if (!routeTable) return false;
  // The first line names the columns.
  const char* line = strchr(routeTable, '\n');
  // line stands on a newline here, and the increment steps to the text after it. A table ending in
  // a newline stops at the terminator; one without a newline gives null and never enters.
  while (line && *++line) {
    const char* end = strchr(line, '\n');
    if (!end) end = line + strlen(line);
    if (IsDefaultRouteUp(line, end)) return true;
    // At the terminator the walk must end through null, because another increment would leave the
    // string.
    line = *end ? end : nullptr;
  }
  return false;
}

bool PlatformClient_HasInternetRoute(const char* host, int port) {
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (host && inet_pton(AF_INET, host, &to.sin_addr) == 1) return ConnectsTo(to);
  const int fd = open("/proc/net/route", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // One buffer serves every call, so two calls must not overlap.
  static char table[PLATFORM_ROUTE_TABLE_SIZE];
  size_t used = 0;
  for (;;) {
    // The table may come in several pieces. One byte stays free for the terminator, and a read
    // error ends the loop like the end of the file, so what came before it is still judged.
    const ssize_t got = read(fd, table + used, sizeof(table) - 1 - used);
    if (got <= 0) break;
    used += static_cast<size_t>(got);
    if (used == sizeof(table) - 1) break;
  }
  close(fd);
  table[used] = '\0';
  return PlatformClient_HasDefaultRoute(table);
}

// ---- the service link ----

namespace {
struct PlatformLink {
  int fd = -1;
  PlatformFrameReader reader;
};
// Indexed by the PLATFORM_LINK_ constants. Each slot has its own socket and reader, so the two
// links share no state.
PlatformLink s_links[PLATFORM_LINK_COUNT];

// send may take only part of the bytes, so this goes on until all are gone. When the socket's
// buffer is full it waits up to a second for room, anew each time, so a slow peer can hold the
// caller for longer than that in all.
bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count) {
    // MSG_NOSIGNAL turns a vanished peer into an error return; SIGPIPE would end the process by
    // default.
    const ssize_t put = send(fd, bytes, count, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p = {fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return false;
      continue;
    }
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}
}  // namespace

// The dropped count is left alone and so runs on across connections.
void PlatformFrame_Reset(PlatformFrameReader* reader) {
  reader->headerUsed = reader->length = reader->used = 0;
  reader->skipping = false;
}

// The reader keeps its place between calls, so frames may be split anywhere, even inside the
// header. headerUsed below 4 means the header is still being gathered; at 4 the bytes belong to
// the body.
void PlatformFrame_Feed(PlatformFrameReader* reader, const uint8_t* bytes, uint32_t count,
                        PlatformFrameHandler handler, void* user) {
  while (count) {
    if (reader->headerUsed < 4) {
      reader->header[reader->headerUsed++] = *bytes++;
      count--;
      if (reader->headerUsed < 4) continue;
      const uint8_t* h = reader->header;
      // Header bytes 5, 1, 0, 0 give 5 + 256 = 261. The top byte is widened first so that its
      // shift stays unsigned.
      reader->length = h[0] | (h[1] << 8) | (h[2] << 16) | (static_cast<uint32_t>(h[3]) << 24);
      reader->used = 0;
      reader->skipping = reader->length > PLATFORM_FRAME_MAX;
      if (reader->length == 0 || reader->skipping) reader->dropped++;
      if (reader->length == 0) reader->headerUsed = 0;
      continue;
    }
    // With length 10, used 4 and count 20, 6 bytes finish this frame and the other 14 start the
    // next header.
    const uint32_t take = reader->length - reader->used < count ? reader->length - reader->used : count;
    // An over-long body is counted but not stored, which keeps the stream in step without writing
    // past text.
    if (!reader->skipping) memcpy(reader->text + reader->used, bytes, take);
    reader->used += take;
    bytes += take;
    count -= take;
    if (reader->used < reader->length) continue;
    reader->headerUsed = 0;
    if (reader->skipping) continue;
    reader->text[reader->length] = '\0';
    if (handler) handler(reader->text, reader->length, user);
  }
}

bool PlatformLink_Connect(int link, const char* host, int port, int patienceMs) {
  if (link < 0 || link >= PLATFORM_LINK_COUNT) return false;
  // The old connection goes first, even when the new host or port is then refused.
  PlatformLink_Close(link);
  PlatformLink& one = s_links[link];
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  if (!host || port <= 0 || port > 65535 || inet_pton(AF_INET, host, &to.sin_addr) != 1) return false;
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int result = connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  // A connect in progress ends by making the socket writable, whether it worked or not; SO_ERROR
  // tells which. A poll result of 0 is the patience running out.
  if (result < 0 && errno == EINPROGRESS) {
    pollfd p = {fd, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof(error);
    result = poll(&p, 1, patienceMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 &&
                     error == 0
                 ? 0
                 : -1;
  }
  if (result < 0) {
    close(fd);
    return false;
  }
  // The header and text leave as separate sends; without TCP_NODELAY a short text could be held
  // back until the header is acknowledged.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  one.fd = fd;
  // Half a frame left from the former connection must not be joined to the new stream.
  PlatformFrame_Reset(&one.reader);
  return true;
}

bool PlatformLink_IsConnected(int link) { return link >= 0 && link < PLATFORM_LINK_COUNT && s_links[link].fd >= 0; }

bool PlatformLink_Send(int link, const char* text, uint32_t length) {
  if (!PlatformLink_IsConnected(link)) return false;
  PlatformLink& one = s_links[link];
  if (one.fd < 0 || !text || length == 0 || length > PLATFORM_FRAME_MAX) return false;
  const uint8_t header[4] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                             static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  if (WriteAll(one.fd, header, 4) && WriteAll(one.fd, reinterpret_cast<const uint8_t*>(text), length)) {
    return true;
  }
  // Part of the frame may be out already, and the peer would take whatever followed as the rest of
  // it, so the stream cannot be continued.
  PlatformLink_Close(link);
  return false;
}

// Reads until the socket has nothing more, which is the normal way out with true. A receive of 0
// bytes means the peer closed, and ends the link as an error does.
bool PlatformLink_Pump(int link, PlatformFrameHandler handler, void* user) {
  if (!PlatformLink_IsConnected(link)) return false;
  PlatformLink& one = s_links[link];
  uint8_t bytes[8192];
  for (;;) {
    const ssize_t got = recv(one.fd, bytes, sizeof(bytes), 0);
    if (got > 0) {
      PlatformFrame_Feed(&one.reader, bytes, static_cast<uint32_t>(got), handler, user);
      if (one.fd < 0) return false;  // a handler closed the link
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    PlatformLink_Close(link);
    return false;
  }
}

void PlatformLink_Close(int link) {
  if (!PlatformLink_IsConnected(link)) return;
  close(s_links[link].fd);
  // Keeps a second close from hitting a descriptor number the system has since given to something
  // else.
  s_links[link].fd = -1;
}

bool PlatformClient_Connect(const char* host, int port, int patienceMs) {
  return PlatformLink_Connect(PLATFORM_LINK_CLIENT, host, port, patienceMs);
}
bool PlatformClient_IsConnected() { return PlatformLink_IsConnected(PLATFORM_LINK_CLIENT); }
bool PlatformClient_Send(const char* text, uint32_t length) { return PlatformLink_Send(PLATFORM_LINK_CLIENT, text, length); }
bool PlatformClient_Pump(PlatformFrameHandler handler, void* user) {
  return PlatformLink_Pump(PLATFORM_LINK_CLIENT, handler, user);
}
void PlatformClient_Close() { PlatformLink_Close(PLATFORM_LINK_CLIENT); }
