// The peer stack's start-up with discovery against the test probe server and the test UPnP
// gateway on this machine (bind, the STUN server's name looked up, the public-address probe,
// the NAT classification to open, the UPnP search, description and mapping, and the shutdown
// drain that deletes the mapping), against the same exchanges made directly with plain sockets:
// the address request, the basic and change tests, both searches and one reply, the
// description, then GetExternalIPAddress, AddPortMapping and DeletePortMapping.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench_upnp_exchanges.h"
#include "online/peer/qv_peer_network.h"
#include "online/platform/zq_memory.h"
#include "support/test_service.h"

namespace {

q7test::TestService& Gateway() {
  static q7test::TestService gateway("upnp_gateway.py");
  return gateway;
}

q7test::TestService& ProbeServer() {
  static q7test::TestService server("probe_server.py");
  return server;
}

bool ServicesUp(benchmark::State& state) {
  if (!Gateway().port() || !ProbeServer().port() || Gateway().Control("{\"cmd\": \"script\"}") != "{\"ok\": true}") {
    state.SkipWithError("a test service did not start");
    return false;
  }
  return true;
}

// One datagram sent and the first answer of the type awaited (5 s at most).
bool Ask(int udp, const sockaddr_in& to, const uint8_t* request, size_t size, uint8_t answerType) {
  sendto(udp, request, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  uint8_t reply[1500];
  for (;;) {
    pollfd p = {udp, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return false;
    const ssize_t n = recv(udp, reply, sizeof(reply), 0);
    if (n > 0 && reply[0] == answerType) return true;
  }
}

bool SoapOk(uint16_t port, const char* action, const std::string& arguments) {
  return benchupnp::Soap(port, action, arguments).find("200 OK") != std::string::npos;
}

void BM_DirectExchanges(benchmark::State& state) {
  if (!ServicesUp(state)) return;
  const uint16_t port = Gateway().port();
  const sockaddr_in gateway = benchupnp::Loopback(port);
  const sockaddr_in probe = benchupnp::Loopback(ProbeServer().port());
  for (auto _ : state) {
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    uint8_t request[16];
    const uint32_t addressSize = qvAddressRequest().serialize(request, sizeof(request));
    bool ok = Ask(udp, probe, request, addressSize, 30);
    for (uint8_t kind : {QV_NAT_TEST_BASIC, QV_NAT_TEST_CHANGE}) {
      qvNATTestRequest test;
      test.kind = kind;
      const uint32_t size = test.serialize(request, sizeof(request));
      ok = ok && Ask(udp, probe, request, size, 21);
    }
    char reply[1025];
    const ssize_t got = benchupnp::Search(udp, gateway, reply, sizeof(reply));
    close(udp);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    ok = ok && got > 0 &&
         benchupnp::Exchange(port, "GET /rootDesc.xml HTTP/1.1\r\nConnection: close\r\nHost: " + host + "\r\n\r\n")
                 .find("WANIPConnection:1") != std::string::npos &&
         SoapOk(port, "GetExternalIPAddress", "\r\n") &&
         SoapOk(port, "AddPortMapping",
              "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>3074</NewExternalPort>\r\n"
              "<NewProtocol>UDP</NewProtocol>\r\n<NewInternalPort>3074</NewInternalPort>\r\n"
              "<NewInternalClient>127.0.0.1</NewInternalClient>\r\n<NewEnabled>1</NewEnabled>\r\n"
              "<NewPortMappingDescription>NimbrelPortMapping</NewPortMappingDescription>\r\n"
              "<NewLeaseDuration>0</NewLeaseDuration>\r\n") &&
         SoapOk(port, "DeletePortMapping",
              "<NewRemoteHost></NewRemoteHost>\r\n<NewExternalPort>3074</NewExternalPort>\r\n<NewProtocol>UDP"
              "</NewProtocol>\r\n");
    if (!ok) {
      state.SkipWithError("an exchange failed");
      return;
    }
  }
}

// drainTimed 0: the start to running alone (the shutdown outside the timing); 1: with the
// shutdown, whose drain deletes the mapping with its 20 ms pauses between steps.
void BM_StackStartWithDiscovery(benchmark::State& state) {
  if (!ServicesUp(state)) return;
  const bool drainTimed = state.range(0) != 0;
  zqMemory_InstallHooks();
  qvPeerNetwork stack;
  stack.setUPnPSearchAddress(qvSocketAddress(Gateway().address().c_str()));
  for (auto _ : state) {
    qvPeerNetworkConfig config;
    config.port = 0;
    config.discovery = 1;
    config.stunServerPort = ProbeServer().port();
    config.addStunHost("127.0.0.1");
    config.addLocalInterface(qvIPAddress("127.0.0.1"));
    if (!stack.init(config)) {
      state.SkipWithError("the stack did not start");
      return;
    }
    // The stack is pumped once a frame; here as fast as it can be.
    while (stack.getStatus() == QV_PEER_STARTING) stack.pump();
    const bool mapped = stack.getUPnP().getMappingStatus() == UPNP_MAPPING_ADDED;
    const bool open = stack.getStatus() == QV_PEER_RUNNING && stack.getLocalPeerAddress()->getNATType() == QV_NAT_OPEN;
    if (!drainTimed) state.PauseTiming();
    stack.shutdown();
    if (!drainTimed) state.ResumeTiming();
    if (!open || !mapped) {
      state.SkipWithError(open ? "no mapping" : "discovery did not give an open NAT");
      return;
    }
  }
}

}  // namespace

BENCHMARK(BM_DirectExchanges)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();
BENCHMARK(BM_StackStartWithDiscovery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

BENCHMARK_MAIN();
