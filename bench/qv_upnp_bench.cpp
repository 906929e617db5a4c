// UPnP discovery and mapping against the test gateway on this machine: the client from its
// start through the mapping and the orderly stop that deletes it, against the same exchanges
// made directly with plain sockets (both searches and one reply, the description, then
// GetExternalIPAddress, AddPortMapping and DeletePortMapping, each on its own connection).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "online/peer/qv_upnp.h"
#include "support/test_service.h"

namespace {

q7test::TestService& Gateway() {
  static q7test::TestService gateway("upnp_gateway.py");
  return gateway;
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// One HTTP exchange on its own connection; the whole answer, read until the gateway closes.
std::string Exchange(uint16_t port, const std::string& request) {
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

std::string Soap(uint16_t port, const char* action, const std::string& arguments) {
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

void BM_DirectExchanges(benchmark::State& state) {
  const uint16_t port = Gateway().port();
  if (!port || Gateway().Control("{\"cmd\": \"script\"}") != "{\"ok\": true}") {
    state.SkipWithError("the test gateway did not start");
    return;
  }
  const sockaddr_in gateway = Loopback(port);
  for (auto _ : state) {
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    for (const char* service : {"WANIPConnection:1", "WANPPPConnection:1"}) {
      char search[256];
      const int n = snprintf(search, sizeof(search),
                             "M-SEARCH * HTTP/1.1\r\nMX: 1\r\nHOST: 239.255.255.250:1900\r\nMAN: "
                             "\"ssdp:discover\"\r\nST: urn:schemas-upnp-org:service:%s\r\n\r\n",
                             service);
      sendto(udp, search, static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&gateway), sizeof(gateway));
    }
    char reply[1025];
    pollfd p = {udp, POLLIN, 0};
    const ssize_t got = poll(&p, 1, 5000) == 1 ? recv(udp, reply, sizeof(reply) - 1, 0) : -1;
    close(udp);
    if (got <= 0 || !memmem(reply, static_cast<size_t>(got), "/rootDesc.xml", 13)) {
      state.SkipWithError("no search reply");
      return;
    }
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const bool ok =
        Exchange(port, "GET /rootDesc.xml HTTP/1.1\r\nConnection: close\r\nHost: " + host + "\r\n\r\n")
                .find("WANIPConnection:1") != std::string::npos &&
        Soap(port, "GetExternalIPAddress", "\r\n").find("200 OK") != std::string::npos &&
        Soap(port, "AddPortMapping",
             "      <NewRemoteHost></NewRemoteHost>\r\n      <NewExternalPort>3074</NewExternalPort>\r\n      "
             "<NewProtocol>UDP</NewProtocol>\r\n      <NewInternalPort>3074</NewInternalPort>\r\n      "
             "<NewInternalClient>127.0.0.1</NewInternalClient>\r\n      <NewEnabled>1</NewEnabled>\r\n      "
             "<NewPortMappingDescription>NimbrelPortMapping</NewPortMappingDescription>\r\n      "
             "<NewLeaseDuration>0</NewLeaseDuration>\r\n")
                .find("200 OK") != std::string::npos &&
        Soap(port, "DeletePortMapping",
             "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>3074</NewExternalPort>\r\n<NewProtocol>UDP"
             "</NewProtocol>\r\n")
                .find("200 OK") != std::string::npos;
    if (!ok) {
      state.SkipWithError("an exchange failed");
      return;
    }
  }
}

void BM_ClientMapAndStop(benchmark::State& state) {
  const uint16_t port = Gateway().port();
  if (!port || Gateway().Control("{\"cmd\": \"script\"}") != "{\"ok\": true}") {
    state.SkipWithError("the test gateway did not start");
    return;
  }
  const qvSocketAddress local("127.0.0.1:3074");
  qvUPnP upnp;
  upnp.setSearchAddress(qvSocketAddress(Gateway().address().c_str()));
  for (auto _ : state) {
    if (!upnp.start(3074, &local, 1, qvUPnPConfig())) {
      state.SkipWithError("the client did not start");
      return;
    }
    while (upnp.isRunning()) upnp.pump();
    if (upnp.getMappingStatus() != UPNP_MAPPING_ADDED) {
      state.SkipWithError("no mapping");
      return;
    }
    upnp.stop(false);
    upnp.pump();
    while (upnp.isRunning()) upnp.pump();
    if (upnp.getState() != UPNP_IDLE) {
      state.SkipWithError("the stop did not delete the mapping");
      return;
    }
  }
}

}  // namespace

BENCHMARK(BM_DirectExchanges)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ClientMapAndStop)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
