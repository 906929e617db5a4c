/*
 * Checks how a traversal finds an address at which a peer answers: by probing it, by having a
 * server introduce the two machines, or from a cache of earlier results. Data moves in explicit
 * steps: resolvePeer or pump sends, Deliver on the target's Node reads the datagram and lets its
 * traversal answer, and Deliver on the asking Node brings the result to the Listener. The
 * NATTraversalTest cases run on a driven clock, so retries happen only when a test advances time
 * and pumps. Listeners are handed over as plain pointers, so a request must end before its
 * listeners do.
 */
#include "online/peer/qv_nat_traversal.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "online/peer/qv_connection_manager.h"
#include "online/services/foundation/qv_test_support.h"
#include "qv_peer_test_support.h"
#include "support/test_service.h"

namespace {

void Advance(double seconds) {
  q7test::QvDrivenClock::Advance(seconds);
}

using q7test::Bytes;
using q7test::Datagram;
using Socket = q7test::LoopbackSocket;

// Records what a traversal reports: connectPeer brings the address that answered, disconnectPeer
// says that a request ended without one.
struct Listener : qvPeerLinkInterface {
  std::vector<qvSocketAddress> connects;
  uint32_t lastHash = 0;
  int disconnects = 0;
  void connectPeer(qvReference<qvPeerAddress> peer, const qvSocketAddress& address) override {
    connects.push_back(address);
    lastHash = peer->getHash();
  }
  void disconnectPeer(qvReference<qvPeerAddress>) override { disconnects++; }
};

// One machine's traversal over its own loopback socket.
struct Node {
  Socket socket;
  qvReference<qvPeerAddress> own;
  qvSendBudget budget;
  // Declared last and so destroyed first. Its destructor still calls listeners, and the socket and
  // budget it received by pointer must outlive it.
  qvNATTraversal nat;

  bool Open(uint32_t natType = QV_NAT_OPEN, bool withLocal = false) {
    if (!socket.Open()) return false;
    own = new qvPeerAddress();
    // With a local address the public one is another loopback address nothing listens on.
    const qvSocketAddress public_ = withLocal ? qvSocketAddress("127.0.0.3:9") : socket.address;
    const uint32_t locals = withLocal ? 1 : 0;
    if (!own->initFromAddresses(&socket.address, locals, locals, public_, natType)) return false;
    budget.refill(1000);
    return nat.init(&socket, &budget, own);
  }
  // This machine's record as another reads it from the wire.
  qvReference<qvPeerAddress> Record() const {
    // The trip through bytes makes a new object on each call. Lookups such as
    // isResolving(b->Record()) still find the request, so peers are matched by content and not by
    // pointer. The result is null if either direction fails.
    uint8_t bytes[QV_PEER_ADDRESS_SIZE];
    qvReference<qvPeerAddress> record = new qvPeerAddress();
    if (!own->serialize(bytes, sizeof(bytes)) || !record->deserialize(nullptr, bytes, sizeof(bytes))) return nullptr;
    return record;
  }
  // Offers the traversal every datagram waiting; what was offered.
  std::vector<Datagram> Deliver() {
    // Everything waiting is read before the first datagram is offered. Answers sent meanwhile land
    // in the other side's socket and need a Deliver there.
    std::vector<Datagram> got = socket.ReadAll();
    for (const Datagram& d : got) Offer(d.bytes, d.from);
    return got;
  }
  bool Offer(const Bytes& bytes, const qvSocketAddress& from) {
    // The first byte goes along as the message type, so bytes must not be empty.
    return nat.intercept(&socket, from, bytes.data(), static_cast<uint32_t>(bytes.size()), bytes[0]);
  }
};

qvNATTraversalMessage Parse(const Bytes& bytes) {
  qvNATTraversalMessage m;
  EXPECT_TRUE(m.deserialize(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return m;
}

Bytes Retyped(Bytes bytes, uint8_t type) {
  // The MAC covers the id and both addresses but not the type, so a probe's MAC still holds when
  // the same bytes return as an answer.
  bytes[0] = type;
  return bytes;
}

int CountType(const std::vector<Datagram>& got, uint8_t type) {
  int n = 0;
  for (const Datagram& d : got) n += d.bytes[0] == type;
  return n;
}

class NATTraversalTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    a = std::make_unique<Node>();
    b = std::make_unique<Node>();
    ASSERT_TRUE(a->Open());
    ASSERT_TRUE(b->Open());
  }
  void TearDown() override {
    // Destroying a node notifies the listeners of its pending requests, and a test's local
    // listeners are gone by now; tests therefore finish or cancel their requests first.
    a.reset();
    b.reset();
    QvMemoryTest::TearDown();
  }
  q7test::QvDrivenClock clock;
  std::unique_ptr<Node> a;
  std::unique_ptr<Node> b;
};

TEST(NATTraversalMessageTest, WireLayoutAndRefusals) {
  // Offset 0 holds the type, 1 and 2 the version, 3 to 12 the MAC, 13 to 16 the id, 17 to 22 the
  // first address and 23 to 28 the second, 29 bytes in all. Numbers are little-endian: 0x44, 0x33,
  // 0x22, 0x11 reads as 0x11223344 and 0x34, 0x12 as port 4660.
  const Bytes wire = {13,   2,    0,    1,    2,    3,    4, 5, 6, 7, 8, 9, 10, 0x44, 0x33,
                      0x22, 0x11, 10,   0,    0,    1,    0x34, 0x12, 192, 168, 1, 2, 80, 0};
  qvNATTraversalMessage m = Parse(wire);
  EXPECT_EQ(m.type, 13);
  EXPECT_EQ(m.version, 2);
  EXPECT_EQ(m.id, 0x11223344u);
  EXPECT_EQ(m.mac[0], 1);
  EXPECT_EQ(m.mac[9], 10);
  EXPECT_EQ(m.first, qvSocketAddress("10.0.0.1:4660"));
  EXPECT_EQ(m.second, qvSocketAddress("192.168.1.2:80"));
  uint8_t again[64];
  ASSERT_EQ(m.serialize(again, sizeof(again)), QV_NAT_MSG_SIZE);
  EXPECT_EQ(Bytes(again, again + QV_NAT_MSG_SIZE), wire);
  EXPECT_EQ(m.serialize(again, QV_NAT_MSG_SIZE - 1), 0u);

  // A registration's addresses are unset: 00 FF 00 FF and port 0.
  qvNATTraversalMessage registration;
  registration.type = QV_NAT_MSG_REGISTER;
  ASSERT_EQ(registration.serialize(again, sizeof(again)), QV_NAT_MSG_SIZE);
  const Bytes unset = {0, 0xFF, 0, 0xFF, 0, 0};
  EXPECT_EQ(Bytes(again + 17, again + 23), unset);
  EXPECT_EQ(Bytes(again + 23, again + 29), unset);
  // serialize writes the MAC field as it stands and computes nothing, so the ten bytes of a fresh
  // message are 0.
  EXPECT_EQ(Bytes(again + 3, again + 13), Bytes(10, 0));

  struct Row {
    const char* what;
    Bytes bytes;
    bool parses;
  };
  auto with = [&wire](uint32_t at, uint8_t value) {
    Bytes b = wire;
    b[at] = value;
    return b;
  };
  Bytes longer = wire;
  longer.push_back(0);
  // Type 20 begins a NAT test request of the classifier, so this parser has to turn it down while
  // it still takes 19.
  const Row rows[] = {
      {"short", Bytes(wire.begin(), wire.end() - 1), false},
      {"long", longer, false},
      {"type 9", with(0, 9), false},
      {"type 19", with(0, 19), true},
      {"type 20", with(0, 20), false},
      {"version 1", with(1, 1), false},
      {"version 256", with(2, 1), true},
  };
  for (const Row& row : rows) {
    qvNATTraversalMessage parsed;
    EXPECT_EQ(parsed.deserialize(row.bytes.data(), static_cast<uint32_t>(row.bytes.size())), row.parses) << row.what;
  }
}

TEST(NATTraversalMessageTest, MacIsTheCutHmacSha256OfIdAndAddresses) {
  uint8_t key[QV_NAT_MAC_KEY_SIZE];
  // Steps of 9 make neighbouring key bytes differ (1, 10, 19 and so on), so a key read in the
  // wrong order would change the MAC.
  for (uint32_t i = 0; i < sizeof(key); i++) key[i] = static_cast<uint8_t>(i * 9 + 1);
  const qvSocketAddress first("10.0.0.1:4660"), second("192.168.1.2:80");
  // The id and the two addresses in wire order, 4 + 6 + 6 bytes, without type and version. SHA-256
  // yields 32 bytes, of which a message carries the first ten.
  const uint8_t covered[16] = {0x44, 0x33, 0x22, 0x11, 10, 0, 0, 1, 0x34, 0x12, 192, 168, 1, 2, 80, 0};
  uint8_t expected[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ASSERT_NE(HMAC(EVP_sha256(), key, sizeof(key), covered, sizeof(covered), expected, &length), nullptr);
  uint8_t mac[QV_NAT_MAC_SIZE];
  ASSERT_TRUE(qvNATTraversal::computeMac(key, 0x11223344u, first, second, mac));
  EXPECT_EQ(Bytes(mac, mac + sizeof(mac)), Bytes(expected, expected + QV_NAT_MAC_SIZE));
}

TEST_F(NATTraversalTest, ADirectProbeAnswerResolvesAndTheCacheAnswersAgainWithoutADatagram) {
  Listener first;
  // The first probe leaves within resolvePeer; no pump is needed for b to receive it.
  ASSERT_TRUE(a->nat.resolvePeer(b->Record(), &first, 0));
  EXPECT_TRUE(a->nat.isResolving(b->Record()));
  EXPECT_EQ(a->nat.getState(), QV_NAT_STATE_PENDING);
  const std::vector<Datagram> probes = b->Deliver();
  ASSERT_EQ(probes.size(), 1u);
  const qvNATTraversalMessage probe = Parse(probes[0].bytes);
  EXPECT_EQ(probe.type, QV_NAT_MSG_PROBE);
  // A probe names its target, not its sender: b compares the id with its own hash before it
  // answers.
  EXPECT_EQ(probe.id, b->own->getHash());
  EXPECT_FALSE(probe.first.isValid()) << "a has no local address";
  EXPECT_EQ(probe.second, b->socket.address);

  // b answered with the same bytes re-typed 12.
  const std::vector<Datagram> answers = a->Deliver();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].bytes, Retyped(probes[0].bytes, QV_NAT_MSG_ANSWER));
  ASSERT_EQ(first.connects.size(), 1u);
  EXPECT_EQ(first.connects[0], b->socket.address);
  EXPECT_EQ(first.lastHash, b->own->getHash());
  EXPECT_FALSE(a->nat.isResolving(b->Record()));
  a->nat.pump();
  EXPECT_EQ(a->nat.getState(), QV_NAT_STATE_IDLE);

  Listener again;
  ASSERT_TRUE(a->nat.resolvePeer(b->Record(), &again, 0));
  ASSERT_EQ(again.connects.size(), 1u) << "answered at once from the cache";
  EXPECT_EQ(again.connects[0], b->socket.address);
  EXPECT_TRUE(b->socket.ReadAll().empty());
  EXPECT_EQ(a->nat.getState(), QV_NAT_STATE_IDLE);
}

TEST_F(NATTraversalTest, ASecondResolveSharesTheRequestAndAThirdIsRefused) {
  Listener first, second, third;
  ASSERT_TRUE(a->nat.resolvePeer(b->Record(), &first, 0));
  EXPECT_TRUE(a->nat.resolvePeer(b->Record(), &second, 0));
  // One request holds two listeners. A third caller gets false, is not remembered and hears
  // nothing later.
  EXPECT_FALSE(a->nat.resolvePeer(b->Record(), &third, 0));
  EXPECT_EQ(a->nat.getPendingCount(), 1u);
  EXPECT_EQ(b->Deliver().size(), 1u) << "the shared request sent no second probe";
  a->Deliver();
  EXPECT_EQ(first.connects.size(), 1u);
  EXPECT_EQ(second.connects.size(), 1u);
  EXPECT_TRUE(third.connects.empty());

  // A cancelled request tells both of its listeners.
  Node c;
  ASSERT_TRUE(c.Open());
  ASSERT_TRUE(a->nat.resolvePeer(c.Record(), &first, 0));
  ASSERT_TRUE(a->nat.resolvePeer(c.Record(), &second, 0));
  // The cancel also ends the request while first and second still exist, since a lives on until
  // TearDown.
  a->nat.cancel(c.Record());
  EXPECT_EQ(first.disconnects, 1);
  EXPECT_EQ(second.disconnects, 1);
  EXPECT_FALSE(a->nat.isResolving(c.Record()));
  a->nat.cancel(c.Record());  // nothing pending: only noted
  EXPECT_EQ(first.disconnects, 1);
}

TEST_F(NATTraversalTest, AnAlteredMacOrALateAnswerResolvesNothing) {
  Listener listener;
  ASSERT_TRUE(a->nat.resolvePeer(b->Record(), &listener, 0));
  const std::vector<Datagram> probes = b->socket.ReadAll();
  ASSERT_EQ(probes.size(), 1u);
  const Bytes answer = Retyped(probes[0].bytes, QV_NAT_MSG_ANSWER);
  // Offsets 3 and 12 are the ends of the MAC, 13 lies in the id, 20 in the first address and 28 in
  // the second, so one flipped bit in any of these fields must spoil the answer. Offer still
  // returns true, which means consumed and not accepted.
  for (uint32_t at : {3u, 12u, 13u, 20u, 28u}) {
    Bytes forged = answer;
    forged[at] ^= 0x01;
    EXPECT_TRUE(a->Offer(forged, b->socket.address)) << "taken, whatever follows";
  }
  EXPECT_TRUE(listener.connects.empty());
  EXPECT_TRUE(a->nat.isResolving(b->Record()));

  // Without servers the request gives up after its four rounds of probes.
  for (int i = 0; i < 6 && listener.disconnects == 0; i++) {
    // Nothing is delivered at b, so the rounds stay unanswered. Six is only an upper bound; the
    // first disconnect ends the loop.
    Advance(0.95);
    a->nat.pump();
  }
  EXPECT_EQ(listener.disconnects, 1);
  // Whether a message is taken depends on its form: one byte short and it is left to others, while
  // the complete answer is consumed even though no request waits for it.
  EXPECT_FALSE(a->Offer(Bytes(answer.begin(), answer.end() - 1), b->socket.address)) << "not a message";
  EXPECT_TRUE(a->Offer(answer, b->socket.address));
  EXPECT_TRUE(listener.connects.empty()) << "the genuine answer came too late";
  EXPECT_EQ(a->nat.getState(), QV_NAT_STATE_IDLE);
}

TEST_F(NATTraversalTest, ProbesForAnotherMachineAreTakenAndNotAnswered) {
  Socket raw;
  ASSERT_TRUE(raw.Open());
  Node local;
  // This node has a local and a public address, while localOnly repeats just the local one. The
  // third row shows that a target answers to that hash as well as to its full one.
  ASSERT_TRUE(local.Open(QV_NAT_OPEN, true));
  qvPeerAddress localOnly;
  ASSERT_TRUE(localOnly.initFromAddresses(&local.socket.address, 1, 1, qvSocketAddress(), QV_NAT_OPEN));
  struct Row {
    const char* what;
    Node* to;
    uint32_t id;
    bool answered;
  };
  const Row rows[] = {
      {"own hash", a.get(), a->own->getHash(), true},
      {"another machine's hash", a.get(), b->own->getHash(), false},
      {"the hash of the local addresses alone", &local, localOnly.getHash(), true},
      {"a zero hash", &local, 0, false},
  };
  for (const Row& row : rows) {
    qvNATTraversalMessage probe;
    probe.type = QV_NAT_MSG_PROBE;
    probe.id = row.id;
    // The target does not check this address or the MAC, which is left at zero. It echoes the
    // message, and verifying is up to the machine that asked.
    probe.first = qvSocketAddress("10.1.2.3:77");
    probe.second = row.to->socket.address;
    uint8_t bytes[QV_NAT_MSG_SIZE];
    ASSERT_EQ(probe.serialize(bytes, sizeof(bytes)), QV_NAT_MSG_SIZE);
    const Bytes sent(bytes, bytes + sizeof(bytes));
    // The probe is handed over directly with raw as its sender; the answer goes to that address
    // and not to probe.first.
    EXPECT_TRUE(row.to->Offer(sent, raw.address)) << row.what;
    const std::vector<Datagram> back = raw.ReadAll();
    ASSERT_EQ(back.size(), row.answered ? 1u : 0u) << row.what;
    if (row.answered) {
      EXPECT_EQ(back[0].bytes, Retyped(sent, QV_NAT_MSG_ANSWER)) << row.what;
    }
  }
}

TEST_F(NATTraversalTest, ARequestProbesFourTimesThenIntroducesThreeTimesThenProbesFourTimes) {
  Socket server;
  ASSERT_TRUE(server.Open());
  ASSERT_TRUE(a->nat.setServerAddresses(&server.address, 1));
  Listener listener;
  ASSERT_TRUE(a->nat.resolvePeer(b->Record(), &listener, 0));
  // Cumulative datagrams at b and at the server after each pump 0.95 s apart; the last pump
  // gives up.
  struct Row {
    int probes;
    int introductions;
    int disconnects;
  };
  // resolvePeer has already sent one probe, so three pumps bring the count to four. The next three
  // pumps send an introduction each, four more raise the probes to eight, and the eleventh finds
  // nothing left to try and tells the listener.
  const Row rows[] = {{2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0},
                      {5, 3, 0}, {6, 3, 0}, {7, 3, 0}, {8, 3, 0}, {8, 3, 1}};
  int probes = CountType(b->socket.ReadAll(), QV_NAT_MSG_PROBE);
  int introductions = 0;
  EXPECT_EQ(probes, 1);
  int step = 0;
  for (const Row& row : rows) {
    Advance(0.95);
    a->nat.pump();
    probes += CountType(b->socket.ReadAll(), QV_NAT_MSG_PROBE);
    for (const Datagram& d : server.ReadAll()) {
      // Eleven pumps of 0.95 s make 10.45 s, short of the 15 s after which a registration would
      // reach this server too.
      ASSERT_EQ(d.bytes[0], QV_NAT_MSG_INTRODUCE);
      const qvNATTraversalMessage m = Parse(d.bytes);
      EXPECT_EQ(m.id, b->own->getHash());
      EXPECT_EQ(m.first, a->socket.address);
      EXPECT_EQ(m.second, b->socket.address);
      introductions++;
    }
    EXPECT_EQ(probes, row.probes) << "pump " << step;
    EXPECT_EQ(introductions, row.introductions) << "pump " << step;
    EXPECT_EQ(listener.disconnects, row.disconnects) << "pump " << step;
    step++;
  }
  EXPECT_EQ(a->nat.getState(), QV_NAT_STATE_IDLE);
}

TEST_F(NATTraversalTest, RegistrationsGoToEveryServerEveryFifteenSeconds) {
  Socket servers[2];
  qvSocketAddress addresses[2];
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(servers[i].Open());
    addresses[i] = servers[i].address;
  }
  qvNATTraversal stopped;
  EXPECT_FALSE(stopped.setServerAddresses(addresses, 2)) << "refused while stopped";
  ASSERT_TRUE(a->nat.setServerAddresses(addresses, 2));
  EXPECT_EQ(a->nat.getServerCount(), 2u);
  struct Row {
    double advance;
    int each;
  };
  // The pumps fall at 14.9, 15.0, 15.1, 30.05 and 30.15 s. A registration needs more than 15 s, so
  // the first goes out at 15.1. The next counts from there: 14.95 s later is too early, 15.05 s is
  // enough. The second number is a running total for each server.
  const Row rows[] = {{14.9, 0}, {0.1, 0}, {0.1, 1}, {14.95, 1}, {0.1, 2}};
  int seen[2] = {0, 0};
  for (const Row& row : rows) {
    Advance(row.advance);
    a->nat.pump();
    for (int i = 0; i < 2; i++) {
      for (const Datagram& d : servers[i].ReadAll()) {
        const qvNATTraversalMessage m = Parse(d.bytes);
        EXPECT_EQ(m.type, QV_NAT_MSG_REGISTER);
        EXPECT_EQ(m.id, 0u);
        seen[i]++;
      }
      EXPECT_EQ(seen[i], row.each) << "server " << i;
    }
  }
}

TEST_F(NATTraversalTest, ALimitedRequestWithoutBudgetSendsNothingAndGivesUpAfterTwentySeconds) {
  Listener limited;
  // A last argument of 1 asks for a limited request, which an empty budget holds back. Rounds held
  // back do not use up its tries, so the 20 s limit ends it, where an unlimited request without
  // servers gives up after four rounds.
  a->budget.reset();
  ASSERT_TRUE(a->nat.resolvePeer(b->Record(), &limited, 1));
  int sent = 0;
  for (int second = 1; second <= 20; second++) {
    Advance(1.0);
    a->nat.pump();
    sent += static_cast<int>(b->socket.ReadAll().size());
  }
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(limited.disconnects, 0) << "20 s is not past 20 s";
  Advance(0.1);
  a->nat.pump();
  EXPECT_EQ(limited.disconnects, 1);

  // With budget a limited probe pays its 29 bytes and 28 of headers.
  a->budget.refill(100);
  ASSERT_TRUE(a->nat.resolvePeer(b->Record(), &limited, 1));
  EXPECT_EQ(b->socket.ReadAll().size(), 1u);
  // The 28 bytes are 20 of IPv4 and 8 of UDP header: 29 + 28 = 57, which leaves 43.
  EXPECT_EQ(a->budget.getBalance(), 100 - 57);
  // An unlimited request does not touch it.
  Node c;
  ASSERT_TRUE(c.Open());
  Listener unlimited;
  ASSERT_TRUE(a->nat.resolvePeer(c.Record(), &unlimited, 0));
  EXPECT_EQ(c.socket.ReadAll().size(), 1u);
  EXPECT_EQ(a->budget.getBalance(), 43);
  // The listeners go before the traversal does.
  a->nat.cancel(b->Record());
  a->nat.cancel(c.Record());
  EXPECT_EQ(limited.disconnects, 2);
  EXPECT_EQ(unlimited.disconnects, 1);
}

TEST_F(NATTraversalTest, StoppedTraversalRefusesAndIsNotTickedAndDestructionTellsTheListeners) {
  qvNATTraversal idle;
  Socket s;
  ASSERT_TRUE(s.Open());
  qvSendBudget budget;
  // One pointer is null in each call: without a socket, a budget or an own address the traversal
  // does not start.
  EXPECT_FALSE(idle.init(nullptr, &budget, a->own));
  EXPECT_FALSE(idle.init(&s, nullptr, a->own));
  EXPECT_FALSE(idle.init(&s, &budget, nullptr));
  EXPECT_FALSE(idle.shutdown());
  EXPECT_FALSE(a->nat.init(&a->socket, &a->budget, a->own)) << "already running";
  Listener listener;
  EXPECT_FALSE(idle.resolvePeer(b->Record(), &listener, 0));
  EXPECT_FALSE(idle.intercept(&s, b->socket.address, nullptr, 0, 13));

  auto watched = std::make_unique<Node>();
  ASSERT_TRUE(watched->Open());
  ASSERT_TRUE(watched->nat.resolvePeer(b->Record(), &listener, 0));
  // Discards the probe sent before the shutdown, so the check after the loop sees only what was
  // sent later.
  b->socket.ReadAll();
  ASSERT_TRUE(watched->nat.shutdown());
  for (int i = 0; i < 15; i++) {
    Advance(1.0);
    watched->nat.pump();
  }
  EXPECT_TRUE(b->socket.ReadAll().empty()) << "a stopped traversal sends nothing";
  EXPECT_EQ(listener.disconnects, 0);
  EXPECT_EQ(watched->nat.getPendingCount(), 1u) << "pending requests stay until destruction";
  watched.reset();
  EXPECT_EQ(listener.disconnects, 1);

  // A listener that asks again when it hears of the end cannot keep a dying traversal alive.
  struct Retrier : Listener {
    qvNATTraversal* nat = nullptr;
    qvReference<qvPeerAddress> peer;
    bool again = true;
    void disconnectPeer(qvReference<qvPeerAddress> p) override {
      Listener::disconnectPeer(p);
      // Runs while the traversal's destructor is at work. The flag starts as true, so finding it
      // false afterwards shows that the call was made and refused.
      again = nat->resolvePeer(peer, this, 0);
    }
  };
  auto dying = std::make_unique<Node>();
  ASSERT_TRUE(dying->Open());
  Retrier retrier;
  retrier.nat = &dying->nat;
  retrier.peer = b->Record();
  ASSERT_TRUE(dying->nat.resolvePeer(retrier.peer, &retrier, 0));
  // Reset by hand because retrier is declared after dying and would otherwise be destroyed before
  // the traversal that has to call it.
  dying.reset();
  EXPECT_EQ(retrier.disconnects, 1);
  EXPECT_FALSE(retrier.again);
}

// The probe server forwards an introduction to its target as type 11 with the id, the
// addresses and the MAC unchanged; the target answers the requester, whose MAC check passes.
TEST_F(NATTraversalTest, TheProbeServerIntroducesAModerateTarget) {
  q7test::TestService server("probe_server.py");
  ASSERT_NE(server.port(), 0);
  const qvSocketAddress serverAddress(server.address().c_str());
  Node moderate;
  ASSERT_TRUE(moderate.Open(QV_NAT_MODERATE));
  ASSERT_TRUE(a->nat.setServerAddresses(&serverAddress, 1));
  ASSERT_TRUE(moderate.nat.setServerAddresses(&serverAddress, 1));

  // A moderate target is probed directly beside each introduction: the probes are dropped
  // here, so only an introduction can resolve it.
  Listener listener;
  // With forge on, the server alters what it forwards. The target answers without checking the
  // MAC, and the requester then turns the answer down.
  ASSERT_EQ(server.Control(R"({"cmd": "set", "forge": true})"), R"({"ok": true})");
  ASSERT_TRUE(a->nat.resolvePeer(moderate.Record(), &listener, 0));
  qvSocketAddress from;
  const Bytes forged = moderate.socket.Await(QV_NAT_MSG_FORWARDED, &from);
  ASSERT_EQ(forged.size(), QV_NAT_MSG_SIZE);
  // The sender has to be one of the target's servers; the same bytes offered with b's address
  // further down are taken but cause no answer.
  EXPECT_EQ(from, serverAddress);
  moderate.Offer(forged, from);
  const Bytes forgedAnswer = a->socket.Await(QV_NAT_MSG_ANSWER, &from);
  ASSERT_EQ(forgedAnswer.size(), QV_NAT_MSG_SIZE);
  EXPECT_TRUE(a->Offer(forgedAnswer, from));
  EXPECT_TRUE(listener.connects.empty()) << "a forged introduction fails the MAC";

  // A type 11 from anyone but a server is not acted on.
  EXPECT_TRUE(moderate.Offer(forged, b->socket.address));
  EXPECT_TRUE(a->socket.ReadAll().empty());

  // Three rounds of probes, then the introductions of the next phase: the server drops the
  // first and forwards the second.
  ASSERT_EQ(server.Control(R"({"cmd": "set", "forge": false, "drop": 1})"), R"({"ok": true})");
  // Three pumps for probe rounds and two for introductions, 4.75 s in all, so no registration
  // mixes in.
  for (int i = 0; i < 5; i++) {
    Advance(0.95);
    a->nat.pump();
  }
  const Bytes forwarded = moderate.socket.Await(QV_NAT_MSG_FORWARDED, &from);
  ASSERT_EQ(forwarded.size(), QV_NAT_MSG_SIZE);
  const qvNATTraversalMessage m = Parse(forwarded);
  EXPECT_EQ(m.id, moderate.own->getHash());
  EXPECT_EQ(m.first, a->socket.address);
  EXPECT_EQ(m.second, moderate.socket.address);
  moderate.Offer(forwarded, from);
  const Bytes answer = a->socket.Await(QV_NAT_MSG_ANSWER, &from);
  ASSERT_EQ(answer.size(), QV_NAT_MSG_SIZE);
  a->Offer(answer, from);
  ASSERT_EQ(listener.connects.size(), 1u);
  EXPECT_EQ(listener.connects[0], moderate.socket.address);
  // One forged and one genuine forward; the dropped introduction does not count.
  EXPECT_EQ(server.Control(R"({"cmd": "forwarded"})"), R"({"count": 2})");
}

// Two stacks' managers on loopback find each other through their traversals alone.
TEST_F(NATTraversalTest, ManagersConnectThroughTheirTraversals) {
  struct Manager {
    Socket socket;
    qvReference<qvPeerAddress> own;
    // Declared last, so the manager is destroyed while the socket it points to still exists.
    qvConnectionManager cm;
    bool Open() {
      own = new qvPeerAddress();
      return socket.Open() && own->initFromAddresses(nullptr, 0, 0, socket.address, QV_NAT_OPEN) &&
             cm.init(&socket, own, qvConnectionManagerConfig());
    }
    void Step() {
      uint8_t buffer[QV_CM_READ_BUFFER_SIZE];
      qvAddrHandleRef from;
      // A manager gets nothing but these two calls, so sending probes, answering them and building
      // the connection all have to happen inside them. Only x calls connect; y just keeps
      // stepping.
      cm.pump();
      cm.receive(from, buffer, sizeof(buffer));
    }
  };
  Manager x, y;
  ASSERT_TRUE(x.Open());
  ASSERT_TRUE(y.Open());
  qvSessionKeyId keyId;
  qvSessionKey key;
  std::memset(keyId.bytes, 7, sizeof(keyId.bytes));
  std::memset(key.bytes, 9, sizeof(key.bytes));
  // Both sides need the same key under the same id, which the handle names when x connects.
  ASSERT_TRUE(x.cm.getKeyStore()->registerKey(keyId, key));
  ASSERT_TRUE(y.cm.getKeyStore()->registerKey(keyId, key));
  uint8_t bytes[QV_PEER_ADDRESS_SIZE];
  qvReference<qvPeerAddress> record = new qvPeerAddress();
  ASSERT_TRUE(y.own->serialize(bytes, sizeof(bytes)) && record->deserialize(x.own, bytes, sizeof(bytes)));
  qvAddrHandleRef handle = new qvAddrHandle(record, keyId);
  ASSERT_TRUE(x.cm.connect(handle));
  EXPECT_EQ(x.cm.getConnectionStatus(handle), QV_ASSOC_STATUS_CONNECTING);
  for (int i = 0; i < 10 && x.cm.getConnectionStatus(handle) != QV_ASSOC_STATUS_CONNECTED; i++) {
    x.Step();
    y.Step();
  }
  EXPECT_EQ(handle->getRealAddress(), y.socket.address);
  EXPECT_EQ(x.cm.getConnectionStatus(handle), QV_ASSOC_STATUS_CONNECTED);
}

}  // namespace

namespace {

// Two stacks on two threads resolve their own peers and read the shared cache meanwhile; the
// real clock runs.
class NATTraversalCacheTest : public q7test::QvMemoryTest {};

TEST_F(NATTraversalCacheTest, TwoStacksOnTwoThreadsShareTheCache) {
  // Each thread works on its own pair, so sockets, traversals and listeners are not shared; the
  // cache is.
  struct Pair {
    Node x, y;
    Listener listener;
    bool resolved = false;
    int cached = 0;
  };
  Pair pairs[2];
  for (Pair& p : pairs) {
    ASSERT_TRUE(p.x.Open());
    ASSERT_TRUE(p.y.Open());
  }
  auto run = [](Pair* p) {
    if (!p->x.nat.resolvePeer(p->y.Record(), &p->listener, 0)) return;
    // The order matters: y must read the probe and answer before x can find an answer. A failure
    // shows up in resolved, which is checked after the threads have joined.
    p->y.Deliver();
    p->x.Deliver();
    p->resolved = p->listener.connects.size() == 1;
    for (int i = 0; i < 200; i++) {
      // A new listener per pass records a connect only if the cache answers within the call, so
      // 200 passes have to add up to 200.
      Listener again;
      p->x.nat.resolvePeer(p->y.Record(), &again, 0);
      p->cached += static_cast<int>(again.connects.size());
    }
  };
  std::thread first(run, &pairs[0]);
  std::thread second(run, &pairs[1]);
  first.join();
  second.join();
  for (const Pair& p : pairs) {
    EXPECT_TRUE(p.resolved);
    EXPECT_EQ(p.cached, 200);
  }
  // Each stack finds the peer the other stack resolved.
  Listener across;
  // This traversal never probed that peer. An immediate connect shows that the cache belongs to
  // the process and not to one traversal.
  ASSERT_TRUE(pairs[0].x.nat.resolvePeer(pairs[1].y.Record(), &across, 0));
  ASSERT_EQ(across.connects.size(), 1u);
  EXPECT_EQ(across.connects[0], pairs[1].y.socket.address);
}

}  // namespace
