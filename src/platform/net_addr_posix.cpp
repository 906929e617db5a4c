/*
 * Turns address text or host names into four-byte IPv4 addresses through the system's parser and
 * resolver. The bytes are copied straight from s_addr, which is already in network order, so
 * "10.1" gives 10, 0, 0, 1.
 */
#include "platform/net_addr_posix.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

bool Plat_ParseIPv4(const char* text, uint8_t out[4]) {
  in_addr addr{};
  if (inet_aton(text, &addr) == 0) return false;
  std::memcpy(out, &addr.s_addr, 4);
  return true;
}

int Plat_ResolveIPv4(const char* name, uint8_t (*out)[4], int max) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps the resolver from listing each address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &list) != 0) return 0;
  int count = 0;
  for (addrinfo* ai = list; ai != nullptr && count < max; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in)) continue;
    const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
    std::memcpy(out[count++], &sin->sin_addr.s_addr, 4);
  }
  freeaddrinfo(list);
  return count;
}
