#include "platform/platform_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
  if (length >= sizeof(text)) return false;
  memcpy(text, line, length);
  text[length] = '\0';
  char iface[64];
  unsigned destination = 0, gateway = 0, flags = 0;
  if (sscanf(text, "%63s %x %x %x", iface, &destination, &gateway, &flags) != 4) return false;
  return destination == 0 && (flags & PLATFORM_ROUTE_FLAG_UP);
}
}  // namespace

bool PlatformClient_HasDefaultRoute(const char* routeTable) {
  if (!routeTable) return false;
  // The first line names the columns.
  const char* line = strchr(routeTable, '\n');
  while (line && *++line) {
    const char* end = strchr(line, '\n');
    if (!end) end = line + strlen(line);
    if (IsDefaultRouteUp(line, end)) return true;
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
  static char table[PLATFORM_ROUTE_TABLE_SIZE];
  size_t used = 0;
  for (;;) {
    const ssize_t got = read(fd, table + used, sizeof(table) - 1 - used);
    if (got <= 0) break;
    used += static_cast<size_t>(got);
    if (used == sizeof(table) - 1) break;
  }
  close(fd);
  table[used] = '\0';
  return PlatformClient_HasDefaultRoute(table);
}
