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

#include "bench_upnp_exchanges.h"
#include "online/peer/qv_upnp.h"
#include "support/test_service.h"

namespace {

// The gateway starts on the first call and both benchmarks share that one instance, which lives
// until the program exits.
q7test::TestService& Gateway() {
  static q7test::TestService gateway("upnp_gateway.py");
  return gateway;
}

using benchupnp::Exchange;
using benchupnp::Loopback;
using benchupnp::Soap;

void BM_DirectExchanges(benchmark::State& state) {
  const uint16_t port = Gateway().port();
  // The port is tested first, so no control command goes out when there is none. The reply is
  // compared as a whole string, so even different spacing would count as a failure.
  if (!port || Gateway().Control("{\"cmd\": \"script\"}") != "{\"ok\": true}") {
    state.SkipWithError("the test gateway did not start");
    return;
  }
  const sockaddr_in gateway = Loopback(port);
  for (auto _ : state) {
    // A fresh socket for each pass keeps a late answer to one pass's searches from being read as
    // the next one's reply.
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    char reply[1025];
    const ssize_t got = benchupnp::Search(udp, gateway, reply, sizeof(reply));
    close(udp);
    // Testing got first keeps a negative result from becoming a huge size_t. The search is bounded
    // by got rather than a terminator, and 13 is the length of "/rootDesc.xml".
    if (got <= 0 || !memmem(reply, static_cast<size_t>(got), "/rootDesc.xml", 13)) {
      state.SkipWithError("no search reply");
      return;
    }
    const std::string host = "127.0.0.1:" + std::to_string(port);
    // The chain stops at the first failure, and its order matters: the mapping is added before it
    // is deleted, so a good pass leaves none behind for the next.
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

// One client serves all passes, each pumped to rest twice: once after start, once after stop. Both
// waits are timed.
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
    // Leaving the loop only shows that the client has stopped running, so the mapping itself is
    // checked here.
    if (upnp.getMappingStatus() != UPNP_MAPPING_ADDED) {
      state.SkipWithError("no mapping");
      return;
    }
    upnp.stop(false);
    // isRunning() was false when the first loop ended. This pump ensures at least one step after
    // stop(), whatever the next loop's test finds.
    upnp.pump();
    while (upnp.isRunning()) upnp.pump();
    if (upnp.getState() != UPNP_IDLE) {
      state.SkipWithError("the stop did not delete the mapping");
      return;
    }
  }
}

}  // namespace

// Wall time is used because waiting on sockets costs little CPU time.
BENCHMARK(BM_DirectExchanges)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ClientMapAndStop)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

BENCHMARK_MAIN();
