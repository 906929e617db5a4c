// The engine online with the three test services: the patch check goes to the content server
// (publisher-file listings over the lobby), ends when the service lists no manifest, and with it
// the online content counts as ready, so the data-centre ping starts probing once the listen
// server's network runs.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_online_services.h"

namespace {

using q7test::EngineProcess;

constexpr int kConnectPatienceMs = 60000;

// A data centre on 127.0.0.1: a UDP socket that counts the engine's ping probes.
class ProbeCatcher {
 public:
  ProbeCatcher() {
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
      m_port = ntohs(a.sin_port);
    }
  }
  ~ProbeCatcher() {
    if (m_fd >= 0) close(m_fd);
  }
  uint16_t port() const { return m_port; }
  // True once a probe (0xFF, then the magic 0x00010001) arrived within the patience.
  bool WaitForProbe(int patienceMs) {
    pollfd p = {m_fd, POLLIN, 0};
    while (poll(&p, 1, patienceMs) == 1) {
      uint8_t buf[64];
      const ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
      const uint8_t magic[4] = {0x01, 0x00, 0x01, 0x00};
      if (n >= 5 && buf[0] == 0xFF && memcmp(buf + 1, magic, 4) == 0) return true;
    }
    return false;
  }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
};

class EngineOnlineContentTest : public q7test::EngineOnlineServicesTest {
 protected:
  void SetUp() override {
    EngineOnlineServicesTest::SetUp();
    ASSERT_NE(dataCentre.port(), 0);
    // The publisher's key/value files, empty; the country file may stay missing.
    ASSERT_EQ(lobby.Control("{\"cmd\": \"documents\", \"set\": {\"mp_tu1\": {}, \"mm_tu1\": {}, \"qos_tu1\": {}}}"),
              "{\"ok\": true}");
  }
  std::vector<std::string> Arguments() const {
    return OnlineArguments({"+set", "dsping_dc_0", "7,test,127.0.0.1:" + std::to_string(dataCentre.port()), "+set",
                            "g_gametype", "war", "+map", "mp_testmap", "+unattended"});
  }
  std::string Arrived() { return lobby.Control("{\"cmd\": \"arrived\"}"); }

  ProbeCatcher dataCentre;
};

std::string Hex(const std::string& text) {
  std::string hex;
  for (unsigned char c : text) hex += "0123456789abcdef"[c >> 4], hex += "0123456789abcdef"[c & 15];
  return hex;
}

// The manifest is listed by name (content streaming, task 3) twice, the second time as the
// retry; neither lists a file, so the check ends failed and the pings go out.
TEST_F(EngineOnlineContentTest, AnUnlistedManifestEndsThePatchCheckAndTheDataCentrePingStarts) {
  EngineProcess engine("online_content", Arguments());
  ASSERT_TRUE(engine.Started());
  const std::string listing = "320303";
  const std::string manifest = Hex("patch_manifest");
  auto listings = [&] {
    const std::string arrived = Arrived();
    int count = 0;
    for (size_t at = arrived.find(listing); at != std::string::npos; at = arrived.find(listing, at + 1)) {
      const size_t end = arrived.find('"', at);
      if (arrived.substr(at, end - at).find(manifest) != std::string::npos) count++;
    }
    return count;
  };
  q7test::WaitUntil([&] { return listings() >= 2 || !engine.Running(); }, kConnectPatienceMs, 50);
  EXPECT_GE(listings(), 2) << Arrived();
  EXPECT_TRUE(dataCentre.WaitForProbe(kConnectPatienceMs)) << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
}

}  // namespace
