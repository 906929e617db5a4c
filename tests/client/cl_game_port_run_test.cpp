// The game socket of an engine started as a user starts one: a port given on the command line
// is the one it binds. The lines of the command line run after the network came up, and the
// port they set used to wait for a restart that never came, so every engine of the tests bound
// the default port or one of its nine neighbours and, side by side, they ran out of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/net_adr.h"
#include "net/net_socket.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

TEST(EngineGamePortRunTest, TheCommandLinesPortIsTheOneTheGameSocketBinds) {
  // The harness gives every engine "+set net_port 0": the system picks the port.
  q7test::EngineProcess engine("gameport", {"+unattended"});
  ASSERT_TRUE(engine.Started());
  const auto offTheDefaults = [](uint16_t port) {
    return port < NET_DEFAULT_PORT || port >= NET_DEFAULT_PORT + NET_PORT_TRIES;
  };
  // The game socket binds every address. The network comes up on a default port; the command
  // line's setting moves it.
  std::vector<uint16_t> ports;
  const bool moved = q7test::WaitUntil(
      [&] {
        ports = engine.UdpPortsOn(0);
        return !engine.Running() ||
               (!ports.empty() && std::all_of(ports.begin(), ports.end(), offTheDefaults));
      },
      q7test::kEngineStartPatienceMs, 50);
  ASSERT_TRUE(engine.Running()) << engine.Stderr();
  EXPECT_TRUE(moved) << "the game socket stayed on " << (ports.empty() ? 0 : ports.front());
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
