/*
 * Checks the packets of the NAT test and the classifier that turns a server's answers into a NAT
 * type. The fixture plays the server on loopback sockets: Run reads the classifier's requests,
 * answers as a Script allows, hands the replies back through process and advances the driven clock
 * until the classifier stops. The type depends on which address a change reply comes from and
 * which mapped address the alternate reply reports. The last test repeats the exchange with a
 * separate probe server on the real clock.
 */
#include "online/peer/qv_nat_classifier.h"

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

Bytes AddressBytes(const qvSocketAddress& a) {
  uint8_t b[QV_SOCKET_ADDRESS_SIZE];
  uint32_t offset = 0;
  EXPECT_TRUE(a.serialize(b, sizeof(b), offset));
  return Bytes(b, b + sizeof(b));
}

// A version 2 reply: type 21, version, mapped, alternate.
Bytes Reply(const qvSocketAddress& mapped, const qvSocketAddress& alternate, uint8_t type = QV_NAT_TEST_REPLY_TYPE) {
  // Three bytes of type and version plus two addresses of six bytes make the 15 that the senders
  // pass as length.
  Bytes r = {type, 2, 0};
  const Bytes m = AddressBytes(mapped), a = AddressBytes(alternate);
  r.insert(r.end(), m.begin(), m.end());
  r.insert(r.end(), a.begin(), a.end());
  return r;
}

TEST(NATTestPacketTest, RequestLayoutAndBothReplyLayouts) {
  qvNATTestRequest request;
  request.kind = QV_NAT_TEST_CHANGE;
  uint8_t bytes[8];
  ASSERT_EQ(request.serialize(bytes, sizeof(bytes)), QV_NAT_TEST_REQUEST_SIZE);
  // Type 20, version 2 in two bytes, then the kind, which Run later reads at offset 3. Four bytes
  // do not fit into three, so the call below returns 0.
  EXPECT_EQ(Bytes(bytes, bytes + 4), (Bytes{20, 2, 0, 3}));
  EXPECT_EQ(request.serialize(bytes, 3), 0u);

  // Ports are little-endian: 0x34, 0x12 is 0x1234, or 4660, and 0x50, 0 is 80. The version 1
  // layout has one extra byte before the version and two between the addresses, so it takes 18
  // bytes instead of 15.
  const Bytes v2 = {21, 2, 0, 10, 0, 0, 1, 0x34, 0x12, 127, 0, 0, 2, 0x50, 0};
  const Bytes v1 = {21, 0xEE, 1, 0, 10, 0, 0, 1, 0x34, 0x12, 0xAA, 0xBB, 127, 0, 0, 2, 0x50, 0};
  struct Row {
    const char* what;
    Bytes bytes;
    bool parses;
  };
  Bytes v1Short(v1.begin(), v1.end() - 1);
  Bytes v3 = v2;
  v3[1] = 3;
  Bytes v1Wrong = v1;
  v1Wrong[2] = 2;
  v1Wrong[1] = 0;
  v1Wrong[3] = 0;  // reads 0 at offset 1, then 2 one byte on: neither is accepted
  Bytes type20 = v2, type22 = v2, type30 = v2, type19 = v2;
  type20[0] = 20;
  type22[0] = 22;
  type30[0] = 30;
  type19[0] = 19;
  const Row rows[] = {
      {"version 2", v2, true},         {"version 2 short", Bytes(v2.begin(), v2.end() - 1), false},
      {"version 1", v1, true}, {"version 1 short", v1Short, false},
      {"version 3", v3, false},        {"neither", v1Wrong, false},
      {"type 20", type20, true},       {"type 22", type22, true},
      {"type 30", type30, false},      {"type 19", type19, false},
  };
  for (const Row& row : rows) {
    qvNATTestReply reply;
    ASSERT_EQ(reply.deserialize(row.bytes.data(), static_cast<uint32_t>(row.bytes.size())), row.parses) << row.what;
    if (!row.parses) continue;
    EXPECT_EQ(reply.mapped, qvSocketAddress("10.0.0.1:4660")) << row.what;
    EXPECT_EQ(reply.alternate, qvSocketAddress("127.0.0.2:80")) << row.what;
  }
}

// The classifier against a server played here: its main socket, the alternate address on
// 127.0.0.2 and a change port beside it. Time is driven.
class NATClassifierTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    ASSERT_TRUE(client.Open());
    ASSERT_TRUE(server.Open());
    ASSERT_TRUE(alternate.Open("127.0.0.2"));
    ASSERT_TRUE(change.Open("127.0.0.2"));
  }
  void TearDown() override {
    QvMemoryTest::TearDown();
  }

  struct Script {
    bool basic = true;
    // Where the change reply comes from: null for none.
    LoopbackSocket* changeFrom = nullptr;
    bool alternateAnswers = false;
    qvSocketAddress alternateMapped;  // unset: the sender as seen
  };
  struct Counts {
    int basic = 0, change = 0, alternate = 0;
  };

  // Steps 0.55 s apart until the classifier stops; the requests each socket got.
  Counts Run(const Script& script) {
    Counts counts;
    // The bound of 40 steps, 22 driven seconds, ends the loop even if the classifier keeps
    // running.
    for (int step = 0; step < 40 && classifier.isRunning(); step++) {
      for (const Datagram& d : server.ReadAll()) {
        EXPECT_EQ(d.bytes.size(), QV_NAT_TEST_REQUEST_SIZE);
        const uint8_t kind = d.bytes[3];
        if (kind == QV_NAT_TEST_BASIC) {
          counts.basic++;
          // The temporary reply lives until the end of the full expression, so its data stays
          // valid during sendTo.
          if (script.basic) server.sendTo(d.from, Reply(d.from, alternate.address).data(), 15);
        } else if (kind == QV_NAT_TEST_CHANGE) {
          counts.change++;
          if (script.changeFrom) script.changeFrom->sendTo(d.from, Reply(d.from, alternate.address).data(), 15);
        } else {
          ADD_FAILURE() << "kind " << int(kind) << " at the main address";
        }
      }
      for (const Datagram& d : alternate.ReadAll()) {
        EXPECT_EQ(d.bytes[3], QV_NAT_TEST_ALTERNATE);
        counts.alternate++;
        const qvSocketAddress mapped = script.alternateMapped.isValid() ? script.alternateMapped : d.from;
        if (script.alternateAnswers) alternate.sendTo(d.from, Reply(mapped, alternate.address).data(), 15);
      }
      std::vector<Datagram> got = client.ReadAll();
      for (const Datagram& d : got) classifier.process(d.from, d.bytes.data(), static_cast<uint32_t>(d.bytes.size()));
      // With no datagram to hand over, an empty call still lets the classifier act on the time
      // that has passed.
      if (got.empty()) classifier.process(qvSocketAddress(), nullptr, 0);
      Advance(0.55);
    }
    // The last requests, sent as it stopped.
    for (const Datagram& d : server.ReadAll()) (d.bytes[3] == QV_NAT_TEST_BASIC ? counts.basic : counts.change)++;
    counts.alternate += static_cast<int>(alternate.ReadAll().size());
    return counts;
  }

  q7test::QvDrivenClock clock;
  qvNATClassifier classifier;

 public:
  // Public because the table in the test class below forms pointers such as
  // &NATClassifierTest::change. For a protected member, a derived class may form one only through
  // its own name.
  LoopbackSocket client, server, alternate, change;
};

TEST_F(NATClassifierTest, TheServersAnswersDecideTheType) {
  struct Row {
    const char* what;
    bool basic;
    LoopbackSocket NATClassifierTest::*changeFrom;
    bool alternateAnswers;
    bool otherMapping;
    uint32_t state;
    uint32_t result;
    int changes;
    int alternates;
  };
  const Row rows[] = {
      {"a change reply from another port of the alternate address", true, &NATClassifierTest::change, false, false,
       QV_NATC_FINISHED, QV_NAT_OPEN, 1, 0},
      {"a change reply from the alternate address itself", true, &NATClassifierTest::alternate, true, false,
       QV_NATC_FINISHED, QV_NAT_MODERATE, 6, 1},
      {"a change reply from the main address", true, &NATClassifierTest::server, true, false, QV_NATC_FINISHED,
       QV_NAT_MODERATE, 6, 1},
      // The change test goes out with the basic reply and five times more; the alternate test
      // only from the retry step, five times.
      {"only the basic test answered", true, nullptr, false, false, QV_NATC_FINISHED, QV_NAT_STRICT, 6, 5},
      {"the alternate address sees another mapping", true, nullptr, true, true, QV_NATC_FINISHED, QV_NAT_STRICT, 6,
       1},
      {"silence", false, nullptr, false, false, QV_NATC_FAILED, 0, 0, 0},
  };
  for (const Row& row : rows) {
    // Stopping comes before draining, so nothing new is sent and leftovers of the previous row are
    // not counted in this one. In the first round stop has nothing to do and its result is
    // ignored.
    classifier.stop();
    for (LoopbackSocket* s : {&client, &server, &alternate, &change}) s->ReadAll();
    ASSERT_TRUE(classifier.start(&client, server.address, qvNATClassifierSettings())) << row.what;
    EXPECT_TRUE(classifier.isRunning());
    Script script;
    script.basic = row.basic;
    script.changeFrom = row.changeFrom ? &(this->*row.changeFrom) : nullptr;
    script.alternateAnswers = row.alternateAnswers;
    // No socket here has this address, so the alternate reply contradicts the mapping in the basic
    // reply, which names the client as the server saw it.
    if (row.otherMapping) script.alternateMapped = qvSocketAddress("127.0.0.9:1");
    const Counts counts = Run(script);
    EXPECT_EQ(classifier.getState(), row.state) << row.what;
    EXPECT_EQ(classifier.getResult(), row.result) << row.what;
    // A test that stays unanswered goes out six times, the first send and five repeats; an
    // answered basic test is not repeated.
    EXPECT_EQ(counts.basic, row.basic ? 1 : 6) << row.what;
    EXPECT_EQ(counts.change, row.changes) << row.what;
    EXPECT_EQ(counts.alternate, row.alternates) << row.what;
  }
}

TEST_F(NATClassifierTest, StartStopAndSendFailures) {
  EXPECT_FALSE(classifier.stop()) << "already idle";
  // A failed start leaves the state at failed and not at idle, so even good arguments are refused
  // until stop resets it.
  EXPECT_FALSE(classifier.start(nullptr, server.address, qvNATClassifierSettings()));
  EXPECT_EQ(classifier.getState(), QV_NATC_FAILED);
  EXPECT_FALSE(classifier.start(&client, server.address, qvNATClassifierSettings())) << "only from idle";
  EXPECT_TRUE(classifier.stop());
  EXPECT_EQ(classifier.getState(), QV_NATC_IDLE);

  // A socket that cannot send fails the classifier, though start answers true.
  qvUDPSocket closed;
  // The socket was never opened, so the first send fails within start. A caller has to look at the
  // state as well as the return value.
  EXPECT_TRUE(classifier.start(&closed, server.address, qvNATClassifierSettings()));
  EXPECT_EQ(classifier.getState(), QV_NATC_FAILED);
  EXPECT_EQ(classifier.getResult(), 0u);
  classifier.process(server.address, Reply(client.address, alternate.address).data(), 15);
  EXPECT_EQ(classifier.getState(), QV_NATC_FAILED) << "nothing is processed once stopped running";
}

// The project's probe server on loopback: its change reply comes from 127.0.0.2 on another
// port than the alternate address. Fast settings and the real clock.
TEST(NATClassifierProbeServerTest, OpenModerateAndStrictOnLoopback) {
  q7test::TestService service("probe_server.py");
  ASSERT_NE(service.port(), 0);
  const qvSocketAddress server(service.address().c_str());
  struct Row {
    const char* settings;
    uint32_t result;
  };
  // The rows run in this order against one server and each command names only some of the
  // settings; the fourth row sets no_change back to false after the third has set it.
  const Row rows[] = {
      {R"({"cmd": "set", "basic_only": false, "no_change": false, "nat_version": 2})", QV_NAT_OPEN},
      {R"({"cmd": "set", "nat_version": 1})", QV_NAT_OPEN},
      {R"({"cmd": "set", "nat_version": 2, "no_change": true})", QV_NAT_MODERATE},
      {R"({"cmd": "set", "no_change": false, "basic_only": true})", QV_NAT_STRICT},
  };
  qvNATClassifierSettings fast;
  // Two tries 0.05 s apart keep the unanswered rows short, since these waits pass in real time.
  fast.tries = 2;
  fast.retryInterval = 0.05f;
  for (const Row& row : rows) {
    ASSERT_EQ(service.Control(row.settings), R"({"ok": true})");
    LoopbackSocket client;
    ASSERT_TRUE(client.Open());
    qvNATClassifier classifier;
    ASSERT_TRUE(classifier.start(&client, server, fast));
    for (int i = 0; i < 3000 && classifier.isRunning(); i++) {
      std::vector<Datagram> got = client.ReadAll();
      for (const Datagram& d : got) classifier.process(d.from, d.bytes.data(), static_cast<uint32_t>(d.bytes.size()));
      if (got.empty()) {
        classifier.process(qvSocketAddress(), nullptr, 0);
        // The pause of 1 ms keeps the loop from spinning; 3000 idle rounds give the classifier at
        // least 3 s to finish.
        usleep(1000);
      }
    }
    EXPECT_EQ(classifier.getResult(), row.result) << row.settings;
  }
}

}  // namespace
