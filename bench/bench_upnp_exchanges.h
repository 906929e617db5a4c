#pragma once
// Plain-socket exchanges with the test UPnP gateway, the baseline of the benchmarks that time
// the UPnP client: one HTTP request on its own connection and the SOAP calls of the
// WANIPConnection:1 service.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace benchupnp {

inline sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// One HTTP exchange on its own connection; the whole answer, read until the gateway closes.
inline std::string Exchange(uint16_t port, const std::string& request) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in a = Loopback(port);
  std::string reply;
  if (connect(s, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0 &&
      send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    ssize_t n;
    while ((n = recv(s, buffer, sizeof(buffer), 0)) > 0) reply.append(buffer, static_cast<size_t>(n));
  }
  close(s);
  return reply;
}

inline std::string Soap(uint16_t port, const char* action, const std::string& arguments) {
  const std::string service = "WANIPConnection:1";
  const std::string body =
      "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n<s:Body>\r\n<u:" +
      std::string(action) + " xmlns:u=\"urn:schemas-upnp-org:service:" + service + "\">\r\n" + arguments + "</u:" +
      action + ">\r\n</s:Body>\r\n</s:Envelope>\r\n";
  const std::string host = "127.0.0.1:" + std::to_string(port);
  return Exchange(port, "POST /ctl/IPConn HTTP/1.1\r\nHOST: " + host +
                            "\r\nSOAPACTION: \"urn:schemas-upnp-org:service:" + service + "#" + action +
                            "\"\r\nCONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nCONTENT-LENGTH: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Both searches, then the first reply (5 s at most): its length, or -1.
inline ssize_t Search(int udp, const sockaddr_in& gateway, char* reply, size_t size) {
  for (const char* service : {"WANIPConnection:1", "WANPPPConnection:1"}) {
    char search[256];
    const int n = snprintf(search, sizeof(search),
                           "M-SEARCH * HTTP/1.1\r\nMX: 1\r\nHOST: 239.255.255.250:1900\r\nMAN: "
                           "\"ssdp:discover\"\r\nST: urn:schemas-upnp-org:service:%s\r\n\r\n",
                           service);
    sendto(udp, search, static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&gateway), sizeof(gateway));
  }
  pollfd p = {udp, POLLIN, 0};
  return poll(&p, 1, 5000) == 1 ? recv(udp, reply, size - 1, 0) : -1;
}

}  // namespace benchupnp
