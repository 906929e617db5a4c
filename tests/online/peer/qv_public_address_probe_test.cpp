/*
 * Checks the address request and reply packets byte by byte, then the probe that sends requests
 * and reads replies. The fixture plays the server with loopback sockets and a driven clock, so the
 * probe's time moves only when a test calls Advance, and Step hands it what has arrived. The last
 * test runs the probe against a real server process, without the driven clock. A probe starts only
 * from idle, so each new start needs a stop or a fresh probe.
 */
#include "online/peer/qv_public_address_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "qv_peer_test_support.h"
#include "support/test_service.h"

namespace {

using q7test::Bytes;
using q7test::Datagram;
using q7test::LoopbackSocket;

void Advance(double seconds) {
  q7test::QvDrivenClock::Advance(seconds);
}

// 203.0.113.7:3074 plain, and masked: each address byte XOR 42 A4 12 21, the port XOR 0x2112.
const Bytes kPlain = {203, 0, 113, 7, 0x02, 0x0C};
// The bytes come out as 89 A4 63 26 10 2D in hex. The port is stored low byte first: 3074 is 0C02,
// and XOR 2112 makes it 2D10, written as 10 2D.
const Bytes kMasked = {203 ^ 0x42, 0 ^ 0xA4, 113 ^ 0x12, 7 ^ 0x21, 0x02 ^ 0x12, 0x0C ^ 0x21};

// The head is taken by value, so joining to a constant leaves the constant unchanged.
Bytes Join(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST(PublicAddressPacketTest, RequestAndTheThreeReplyLayouts) {
  qvAddressRequest request;
  uint8_t bytes[4];
  ASSERT_EQ(request.serialize(bytes, sizeof(bytes)), QV_ADDRESS_REQUEST_SIZE);
  // The type 30 is followed by the version as two bytes, low byte first.
  EXPECT_EQ(Bytes(bytes, bytes + 3), (Bytes{30, 3, 0}));

  const qvSocketAddress expected("203.0.113.7:3074");
  const Bytes rewritten = {10, 0, 0, 9, 1, 0};
  struct Row {
    const char* what;
    Bytes bytes;
    bool parses;
    uint16_t version;
  };
  // Full replies have 15 bytes in version 3 (3 + 6 + 6), 9 in version 2 (3 + 6) and 12 in version
  // 1 (4 + 6 + 2). Version 1 has a byte between type and version. The short rows show that a reply
  // missing its end is refused whole.
  const Row rows[] = {
      {"version 3", Join(Join({30, 3, 0}, kPlain), kMasked), true, 3},
      {"version 3 rewritten", Join(Join({30, 3, 0}, rewritten), kMasked), true, 3},
      {"version 3 short", Join(Join({30, 3, 0}, kPlain), Bytes(kMasked.begin(), kMasked.end() - 1)), false, 0},
      {"version 2", Join({30, 2, 0}, kPlain), true, 2},
      {"version 2 short", Join({30, 2, 0}, Bytes(kPlain.begin(), kPlain.end() - 1)), false, 0},
      {"version 1", Join(Join({31, 0x77, 1, 0}, kPlain), {0, 0}), true, 1},
      {"version 1 without its two last bytes", Join({31, 0x77, 1, 0}, kPlain), false, 0},
      {"version 4", Join(Join({30, 4, 0}, kPlain), kMasked), false, 0},
      {"type 40", Join({40, 2, 0}, kPlain), false, 0},
      {"type 29", Join({29, 2, 0}, kPlain), false, 0},
      {"one byte", {30}, false, 0},
  };
  for (const Row& row : rows) {
    qvAddressReply reply;
    ASSERT_EQ(reply.deserialize(row.bytes.data(), static_cast<uint32_t>(row.bytes.size())), row.parses) << row.what;
    if (!row.parses) continue;
    EXPECT_EQ(reply.version, row.version) << row.what;
    EXPECT_EQ(row.version == 3 ? reply.unmasked : reply.mapped, expected) << row.what;
  }
  // XOR with the same mask twice gives the address back, so one function both masks and unmasks.
  EXPECT_EQ(qvAddressReply_Mask(qvAddressReply_Mask(expected)), expected);
}

class PublicAddressProbeTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    ASSERT_TRUE(client.Open());
    ASSERT_TRUE(server.Open());
    ASSERT_TRUE(stranger.Open());
  }
  void TearDown() override {
    QvMemoryTest::TearDown();
  }
  // Hands the probe what waits, or nothing.
  void Step() {
    std::vector<Datagram> got = client.ReadAll();
    for (const Datagram& d : got) probe.process(d.from, d.bytes.data(), static_cast<uint32_t>(d.bytes.size()));
    // Without a datagram the probe is still called, with null and zero length, as this is what
    // lets it notice the passing time; the silence test depends on it.
    if (got.empty()) probe.process(qvSocketAddress(), nullptr, 0);
  }
  // The order of members matters: the clock is driven before the probe exists, and the client
  // socket, whose pointer the probe gets, is destroyed after it.
  q7test::QvDrivenClock clock;
  LoopbackSocket client, server, stranger;
  qvPublicAddressProbe probe;
};

TEST_F(PublicAddressProbeTest, TheServersReplyGivesTheAddressAndTheUnmaskedCopyWins) {
  struct Row {
    const char* what;
    Bytes plain;
    const char* expected;
  };
  const Row rows[] = {
      {"both copies agree", kPlain, "203.0.113.7:3074"},
      {"a device rewrote the plain copy", {10, 0, 0, 9, 1, 0}, "203.0.113.7:3074"},
  };
  for (const Row& row : rows) {
    // The second row finds the probe in QV_PAP_FOUND, from which start would refuse.
    probe.stop();
    ASSERT_TRUE(probe.start(&client, server.address, qvPublicAddressProbeSettings()));
    std::vector<Datagram> asked = server.ReadAll();
    // The first request is sent by start itself, before any step.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].bytes, (Bytes{30, 3, 0}));
    const Bytes reply = Join(Join({30, 3, 0}, row.plain), kMasked);
    // The same reply from another port of the server's address, or from a stranger, is ignored.
    stranger.sendTo(client.address, reply.data(), static_cast<uint32_t>(reply.size()));
    Step();
    EXPECT_EQ(probe.getState(), QV_PAP_WAITING) << row.what;
    server.sendTo(client.address, reply.data(), static_cast<uint32_t>(reply.size()));
    Step();
    EXPECT_EQ(probe.getState(), QV_PAP_FOUND) << row.what;
    EXPECT_EQ(probe.getMappedAddress(), qvSocketAddress(row.expected)) << row.what;
  }
  probe.stop();
  EXPECT_EQ(probe.getState(), QV_PAP_IDLE);
  EXPECT_FALSE(probe.getMappedAddress().isValid());
}

TEST_F(PublicAddressProbeTest, SilenceEndsHalfASecondAfterTheSixthRequest) {
  qvPublicAddressProbeSettings settings;
  settings.requestVersion = 2;
  ASSERT_TRUE(probe.start(&client, server.address, settings));
  // Counts the request that start has already sent.
  int requests = static_cast<int>(server.ReadAll().size());
  // Steps 0.3 s apart: a request goes once more than 0.5 s passed since the last.
  for (int step = 0; step < 40 && probe.getState() == QV_PAP_WAITING; step++) {
    // Requests go at 0, 0.6, 1.2, 1.8, 2.4 and 3.0 s, because 0.3 s after the last one is too
    // early. At 3.6 s the sixth has waited more than 0.5 s and the probe gives up, so the limit of
    // 40 steps is not reached.
    Advance(0.3);
    Step();
    for (const Datagram& d : server.ReadAll()) {
      EXPECT_EQ(d.bytes, (Bytes{30, 2, 0}));
      requests++;
    }
  }
  EXPECT_EQ(requests, 6);
  EXPECT_EQ(probe.getState(), QV_PAP_NO_REPLY);
  // A reply after the probe gave up changes nothing.
  const Bytes reply = Join({30, 2, 0}, kPlain);
  server.sendTo(client.address, reply.data(), static_cast<uint32_t>(reply.size()));
  Step();
  EXPECT_EQ(probe.getState(), QV_PAP_NO_REPLY);
}

TEST_F(PublicAddressProbeTest, StartRefusalsAndAFailedSend) {
  EXPECT_FALSE(probe.start(nullptr, server.address, qvPublicAddressProbeSettings()));
  EXPECT_EQ(probe.getState(), QV_PAP_IDLE);
  // This socket was never created, so sending fails. The probe then stays in QV_PAP_SEND_FAILED,
  // and the next start is refused even with a good socket; a null socket leaves it idle.
  qvUDPSocket closed;
  EXPECT_FALSE(probe.start(&closed, server.address, qvPublicAddressProbeSettings()));
  EXPECT_EQ(probe.getState(), QV_PAP_SEND_FAILED);
  EXPECT_FALSE(probe.start(&client, server.address, qvPublicAddressProbeSettings())) << "only from idle";
}

// The project's probe server answers each request version in its own layout.
TEST(PublicAddressProbeServerTest, EveryVersionFindsTheLoopbackAddress) {
  q7test::TestService service("probe_server.py");
  ASSERT_NE(service.port(), 0);
  const qvSocketAddress server(service.address().c_str());
  struct Row {
    uint16_t version;
    const char* settings;
  };
  // The last row has the server put a wrong address in the plain copy; version 3 still finds the
  // real one through the masked copy.
  const Row rows[] = {
      {1, R"({"cmd": "set", "rewrite_plain": null})"},
      {2, R"({"cmd": "set"})"},
      {3, R"({"cmd": "set"})"},
      {3, R"({"cmd": "set", "rewrite_plain": "10.9.8.7:1234"})"},
  };
  for (const Row& row : rows) {
    ASSERT_EQ(service.Control(row.settings), R"({"ok": true})");
    LoopbackSocket client;
    ASSERT_TRUE(client.Open());
    qvPublicAddressProbeSettings settings;
    settings.requestVersion = row.version;
    qvPublicAddressProbe probe;
    ASSERT_TRUE(probe.start(&client, server, settings));
    qvSocketAddress from;
    const Bytes reply = client.Await(QV_ADDRESS_REQUEST_TYPE, &from);
    // If no reply came within Await's two seconds, this passes zero bytes and the state check
    // below fails.
    probe.process(from, reply.data(), static_cast<uint32_t>(reply.size()));
    EXPECT_EQ(probe.getState(), QV_PAP_FOUND) << row.version << " " << row.settings;
    // Loopback translates nothing, so the address found must be the client socket's own.
    EXPECT_EQ(probe.getMappedAddress(), client.address) << row.version << " " << row.settings;
  }
}

}  // namespace
