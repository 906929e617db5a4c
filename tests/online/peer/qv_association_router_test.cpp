/*
 * Runs two complete message stacks in one process over loopback UDP and checks how the router
 * opens associations, hands messages to its handlers, stops, and forgets what has ended. The tests
 * drive both nodes by hand: Steps gives a and then b a turn to pump, receive, dispatch and send,
 * then moves the test clock on by 10 ms, so time limits are counted in rounds and not in real
 * waiting. Handlers registered with b's router record what a sends. When a relay is set, it is
 * pumped after each node's turn, and the handle that a opens must then lead to the relay's port.
 */
#include "online/peer/qv_association_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "online/peer/qv_connection_manager.h"
#include "online/services/foundation/qv_test_support.h"
#include "qv_msg_queue_test_support.h"
#include "support/qv_lossy_relay.h"
#include "qv_session_key_values.h"

namespace {

using q7test::TextMessage;
using q7test::TextOf;

const qvSessionKeyId kKeyId = q7test::Id(0x0102030405060708ull);

// Keeps the texts in the order they came. The flag given at construction is what both callbacks
// return; with false the router offers the message to the next handler as well.
struct Recorder : qvMessageHandler {
  explicit Recorder(bool consume) : consume(consume) {}
  bool onMessage(const qvMessageEvent& e) override {
    texts.push_back(TextOf(e.message));
    return consume;
  }
  // Late messages are kept apart from texts, so they cannot disturb the checks of order and count.
  bool onLateMessage(const qvMessageEvent& e) override {
    late.push_back(TextOf(e.message));
    return consume;
  }
  bool consume;
  std::vector<std::string> texts, late;
};

// One stack: a manager over a loopback socket and the router over it.
struct Node {
  // The order of these members matters: they are destroyed from the last to the first, so the
  // router goes before the manager it was started on, and the manager before the socket whose
  // pointer it was given.
  qvUDPSocket socket;
  qvReference<qvPeerAddress> own;
  qvSocketAddress address;
  qvConnectionManager cm;
  qvAssociationRouter router;

  // Port 0 lets the system choose a free port, so two nodes can be open at once without a clash.
  bool Open(const qvAssociationRouterSettings& settings = qvAssociationRouterSettings()) {
    if (!socket.createIPv4(false, false) || socket.bind(qvSocketAddress("127.0.0.1:0")) != QV_SOCK_OK) return false;
    address = qvSocketAddress("127.0.0.1");
    // The port has to be read back after the bind, because the address that the other node sends
    // to must carry the real one.
    address.setPort(socket.getBoundPort());
    own = new qvPeerAddress();
    // The chain ends at the first failure, so the key goes into a manager that is initialised, and
    // the router starts over a manager that already has the key. Both nodes register the same key
    // under kKeyId, the id under which HandleOf looks up its handles.
    return own->initFromAddresses(nullptr, 0, 0, address, QV_NAT_OPEN) &&
           cm.init(&socket, own, qvConnectionManagerConfig()) && cm.getKeyStore()->registerKey(kKeyId, q7test::Key(0x42)) &&
           router.start(&cm, settings);
  }
  // The other's handle as the stack keeps it, in the manager's table.
  qvAddrHandleRef HandleOf(const Node& other) {
    // The other node's record goes through its serialised form and is read back relative to this
    // node's own record, instead of being shared between the stacks. A failure in either direction
    // gives a null handle.
    uint8_t bytes[QV_PEER_ADDRESS_SIZE];
    qvReference<qvPeerAddress> record = new qvPeerAddress();
    if (!other.own->serialize(bytes, sizeof(bytes)) || !record->deserialize(own, bytes, sizeof(bytes))) return nullptr;
    qvAddrHandleRef handle;
    // Asking twice for the same node finds the first entry again; the check that a second opening
    // is refused rests on this.
    cm.getHandleTable()->findOrAdd(record, kKeyId, handle);
    return handle;
  }
  // The other's handle, found by address discovery at the given address (a relay's port for
  // it) as at a translated address.
  qvAddrHandleRef HandleVia(const Node& other, const qvSocketAddress& at) {
    qvAddrHandleRef handle = HandleOf(other);
    // The cache is keyed by the hash of the peer's address record and belongs to the process, not
    // to a node. An entry outlives the nodes until the cache is cleared.
    if (handle) qvNATTraversalCache::insert(handle->getEndpoint().getPeerAddress()->getHash(), at);
    return handle;
  }
  // The stack's turn: the manager, then the router's three steps.
  void Step() {
    // The receive and send steps are left out once the router has stopped, while the dispatch step
    // runs in every state. The state is read anew before sending because the steps in between may
    // have changed it.
    cm.pump();
    if (router.getState() != QV_ROUTER_STOPPED) router.receiveStep();
    router.dispatchStep();
    if (router.getState() != QV_ROUTER_STOPPED) router.sendStep();
  }
};

class AssociationRouterTest : public q7test::QvMemoryTest {
 protected:
  // The clock is started before the nodes are built, and TearDown keeps the mirror order: the
  // nodes go first, then the clock, then the base class.
  void SetUp() override {
    QvMemoryTest::SetUp();
    q7test::MsgClockStart();
    a = std::make_unique<Node>();
    b = std::make_unique<Node>();
    ASSERT_TRUE(a->Open());
    ASSERT_TRUE(b->Open());
  }
  void TearDown() override {
    a.reset();
    b.reset();
    q7test::MsgClockStop();
    QvMemoryTest::TearDown();
  }
  // Two new stacks in place of the fixture's, for a case of its own.
  bool FreshNodes() {
    // The routers are new afterwards, so handlers have to be registered again. The clock and the
    // relay pointer stay as they were.
    b.reset();
    a.reset();
    a = std::make_unique<Node>();
    b = std::make_unique<Node>();
    return a->Open() && b->Open();
  }
  // One round is 0.01 s, so Steps(10) covers 0.1 s. The relay is pumped between the two turns so
  // that what a has just sent can reach b in the same round.
  void Steps(int n) {
    for (int i = 0; i < n; i++) {
      a->Step();
      if (relay) relay->Pump();
      b->Step();
      if (relay) relay->Pump();
      q7test::MsgAdvance(0.01);
    }
  }
  // Waits until a's side is established and b's router has its own association too, for at most 30
  // rounds or 0.3 s. The result is null if the opening was refused, but it is also returned when
  // the wait ran out, so a caller that depends on the state checks it.
  qvMessageAssociationRef Connect() {
    qvMessageAssociationRef toB = a->router.openAssociation(a->HandleOf(*b));
    for (int i = 0; i < 30 && toB && !(toB->getState() == QV_MSG_STATE_ESTABLISHED && b->router.getAssociationCount() == 1); i++) {
      Steps(1);
    }
    return toB;
  }
  std::unique_ptr<Node> a, b;
  // Not owned: it points to a relay local to a test, which sets it back to null before that relay
  // goes away.
  q7test::QvLossyRelay* relay = nullptr;
};

TEST_F(AssociationRouterTest, AnOpenedAssociationCarriesMessagesToTheHandlersInOrder) {
  // The handler that does not consume is registered before the one that does, so the second sees a
  // message only if the first passed it on.
  Recorder first(false), second(true), never(true);
  ASSERT_TRUE(b->router.addMessageHandler(&never));
  b->router.removeMessageHandler(&never);
  ASSERT_TRUE(b->router.addMessageHandler(&first));
  ASSERT_TRUE(b->router.addMessageHandler(&second));
  qvMessageAssociationRef toB = Connect();
  ASSERT_TRUE(toB);
  ASSERT_EQ(toB->getState(), QV_MSG_STATE_ESTABLISHED);
  EXPECT_EQ(a->router.getAssociationCount(), 1u);
  EXPECT_EQ(b->router.getAssociationCount(), 1u);
  EXPECT_FALSE(a->router.openAssociation(a->HandleOf(*b))) << "one association per handle";
  // The 20 messages are handed over before the next round, so they wait together and their order
  // has to survive being sent as a group.
  for (int i = 0; i < 20; i++) ASSERT_TRUE(toB->send(TextMessage("m" + std::to_string(i)), true));
  Steps(10);
  // This must end the test on failure, since the loop below indexes 20 entries.
  ASSERT_EQ(second.texts.size(), 20u);
  EXPECT_EQ(first.texts, second.texts) << "a handler that does not consume passes the message on";
  for (int i = 0; i < 20; i++) EXPECT_EQ(second.texts[i], "m" + std::to_string(i));
  EXPECT_TRUE(never.texts.empty());
}

// A handler that passes every message on and, at its first call, changes the handler list.
struct ListChanger : qvMessageHandler {
  // The text is recorded before the list is changed, so a handler that removes itself still counts
  // the message it is handling. The size check limits the change to the first call.
  bool onMessage(const qvMessageEvent& e) override {
    texts.push_back(TextOf(e.message));
    if (texts.size() == 1 && change) change();
    return false;
  }
  bool onLateMessage(const qvMessageEvent&) override { return false; }
  std::function<void()> change;
  std::vector<std::string> texts;
};

TEST_F(AssociationRouterTest, HandlersChangingTheListWhileCalledMakeNoOtherMissItsMessage) {
  using Texts = std::vector<std::string>;
  // Each list is what one handler should have seen: both messages, only the one during which the
  // change happens, only the one after it, or nothing.
  const Texts both = {"m0", "m1"}, first = {"m0"}, second = {"m1"}, none = {};
  struct Case {
    const char* what;
    int changer;  // the handler (0..2) that changes the list at its first call
    std::function<void(qvAssociationRouter&, ListChanger*)> change;
    std::vector<Texts> seen;  // handlers 0..3; 3 is registered only if a change adds it
  };
  // In the third case handler 1 removes handler 2 while m0 is being handed out. Handler 2 has not
  // had its turn, so it sees neither m0 nor m1, while 0 and 1 see both. In the last case handler 3
  // is added during m0 and sees m1 alone.
  const std::vector<Case> cases = {
      {"the first removes itself", 0, [](qvAssociationRouter& r, ListChanger* h) { r.removeMessageHandler(&h[0]); },
       {first, both, both, none}},
      {"the middle one removes itself", 1, [](qvAssociationRouter& r, ListChanger* h) { r.removeMessageHandler(&h[1]); },
       {both, first, both, none}},
      {"one removes the next before its turn", 1,
       [](qvAssociationRouter& r, ListChanger* h) { r.removeMessageHandler(&h[2]); }, {both, both, none, none}},
      {"one adds another: it sees the next message", 0,
       [](qvAssociationRouter& r, ListChanger* h) { EXPECT_TRUE(r.addMessageHandler(&h[3])); },
       {both, both, both, second}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(FreshNodes());
    ListChanger handlers[4];
    for (int i = 0; i < 3; i++) ASSERT_TRUE(b->router.addMessageHandler(&handlers[i]));
    handlers[c.changer].change = [&] { c.change(b->router, handlers); };
    qvMessageAssociationRef toB = Connect();
    ASSERT_TRUE(toB);
    for (const char* m : {"m0", "m1"}) ASSERT_TRUE(toB->send(TextMessage(m), true));
    Steps(10);
    for (int i = 0; i < 4; i++) EXPECT_EQ(handlers[i].texts, c.seen[i]) << "handler " << i;
    // The handlers end with this iteration, but b lives until the next FreshNodes. The forced stop
    // makes the router drop its pointers to them first.
    b->router.stop(true);
  }
}

TEST_F(AssociationRouterTest, TheHandlerListRefusesRepeatsAndPastItsLimit) {
  // One handler more than the list can hold: index 0 and the loop fill it, and the last element is
  // the one refused.
  ListChanger handlers[QV_ROUTER_MAX_HANDLERS + 1];
  EXPECT_FALSE(a->router.addMessageHandler(nullptr));
  ASSERT_TRUE(a->router.addMessageHandler(&handlers[0]));
  EXPECT_FALSE(a->router.addMessageHandler(&handlers[0])) << "a repeat";
  for (uint32_t i = 1; i < QV_ROUTER_MAX_HANDLERS; i++) ASSERT_TRUE(a->router.addMessageHandler(&handlers[i]));
  EXPECT_FALSE(a->router.addMessageHandler(&handlers[QV_ROUTER_MAX_HANDLERS])) << "past QV_ROUTER_MAX_HANDLERS";
  a->router.removeMessageHandler(&handlers[3]);
  EXPECT_FALSE(a->router.hasMessageHandler(&handlers[3]));
  EXPECT_TRUE(a->router.addMessageHandler(&handlers[QV_ROUTER_MAX_HANDLERS])) << "a freed place";
  // Handler 4 was registered right after 3, so it is the one that a second removal would hit if it
  // worked by position.
  a->router.removeMessageHandler(&handlers[3]);  // no longer there: nothing changes
  EXPECT_TRUE(a->router.hasMessageHandler(&handlers[4]));
  // A forced stop forgets every handler.
  a->router.stop(true);
  EXPECT_FALSE(a->router.hasMessageHandler(&handlers[0]));
}

TEST_F(AssociationRouterTest, AReceiveStepReadsAtMostOneMoreThanItsLimit) {
  ASSERT_TRUE(Connect());
  qvAddrHandleRef toA = b->router.findAssociation(b->HandleOf(*a))->getHandle();
  // 150 datagrams that no association takes, waiting at once.
  const uint8_t junk[8] = {4, 0, 1, 2, 3, 4, 0, 0};
  // These go out through b's manager directly, past its router, so they reach a without belonging
  // to the association.
  for (int i = 0; i < 150; i++) ASSERT_GT(b->cm.send(toA, junk, sizeof(junk)), 0);
  a->router.receiveStep();
  int left = 0;
  uint8_t buffer[QV_ROUTER_READ_BUFFER_SIZE];
  qvAddrHandleRef from;
  while (a->cm.receive(from, buffer, sizeof(buffer)) > 0) left++;
  // The step stops only after its count has passed the limit of 100, so it reads 101 of the 150
  // and leaves 49.
  EXPECT_EQ(left, 150 - 101);
}

TEST_F(AssociationRouterTest, WhileStoppingAStrangerIsDroppedAndAnEmptyStopEndsAtTheNextSendStep) {
  // With no associations there is nothing to wait for, yet the state stays at stopping until a
  // send step runs. A second request during that time returns false.
  ASSERT_TRUE(a->router.stop(false));
  EXPECT_EQ(a->router.getState(), QV_ROUTER_STOPPING);
  EXPECT_FALSE(a->router.stop(false));
  qvMessageAssociationRef toA = b->router.openAssociation(b->HandleOf(*a));
  ASSERT_TRUE(toA);
  // Node a is driven without its send step here, because that step would end the empty stop before
  // the stranger's opening had been tried.
  for (int i = 0; i < 10; i++) {
    b->Step();
    a->cm.pump();
    a->router.receiveStep();
    q7test::MsgAdvance(0.01);
  }
  EXPECT_EQ(a->router.getAssociationCount(), 0u);
  EXPECT_EQ(toA->getState(), QV_MSG_STATE_INIT_SENT) << "no answer while stopping";
  EXPECT_EQ(a->router.getState(), QV_ROUTER_STOPPING);
  a->router.sendStep();
  EXPECT_EQ(a->router.getState(), QV_ROUTER_STOPPED);
  EXPECT_FALSE(a->router.receiveStep());
  EXPECT_FALSE(a->router.sendStep());
}

TEST_F(AssociationRouterTest, AGracefulStopClosesEveryAssociationThenEnds) {
  qvMessageAssociationRef toB = Connect();
  ASSERT_TRUE(toB);
  ASSERT_TRUE(a->router.stop(false));
  // Both nodes have to take turns, since closing needs the peer's answers. The limit is 40 rounds,
  // or 0.4 s.
  for (int i = 0; i < 40 && a->router.getState() != QV_ROUTER_STOPPED; i++) Steps(1);
  EXPECT_EQ(a->router.getState(), QV_ROUTER_STOPPED);
  EXPECT_EQ(toB->getState(), QV_MSG_STATE_CLOSED);
  for (int i = 0; i < 10 && b->router.getAssociationCount() != 0; i++) Steps(1);
  EXPECT_EQ(b->router.getAssociationCount(), 0u) << "the peer's side ends with the shutdown";
}

TEST_F(AssociationRouterTest, AnAssociationThatEndsDuringItsSendsIsRemovedInTheSameStep) {
  qvMessageAssociationRef toB = Connect();
  ASSERT_TRUE(toB);
  qvAddrHandleRef handle = toB->getHandle();
  ASSERT_TRUE(toB->send(TextMessage("unanswered"), true));
  toB->close();  // b is gone from here on: nothing is acknowledged
  // Only a's send step runs, 50 times at 0.1 s apart. The last of these runs 4.9 s after the
  // close, still inside the guard, so the unacknowledged message keeps the association pending.
  for (int i = 0; i < 50; i++) {
    a->router.sendStep();
    q7test::MsgAdvance(0.1);
  }
  EXPECT_EQ(toB->getState(), QV_MSG_STATE_SHUTDOWN_PENDING);
  q7test::MsgAdvance(0.2);  // past the 5 s guard
  // One step has to do everything: notice at 5.2 s that the guard has run out, close the
  // association, and take it out of both the router and the manager.
  ASSERT_TRUE(a->router.sendStep());
  EXPECT_EQ(toB->getState(), QV_MSG_STATE_CLOSED);
  EXPECT_EQ(a->router.getAssociationCount(), 0u);
  EXPECT_FALSE(a->router.findAssociation(handle));
  EXPECT_NE(a->cm.getConnectionStatus(handle), QV_ASSOC_STATUS_CONNECTED) << "the manager let it go too";
}

// Reliable messages arrive once and in order and unreliable ones newest-only between two
// stacks whose every datagram passes a relay that loses 5 %, repeats 10 % and holds back 10 %
// of them, from the opening on.
TEST_F(AssociationRouterTest, LossyRelayKeepsReliableOrderAndUnreliableNewestOnly) {
  // The whole exchange runs under two different fault patterns, with new nodes for each.
  for (uint32_t seed : {11u, 23u}) {
    SCOPED_TRACE(seed);
    ASSERT_TRUE(FreshNodes());
    q7test::QvLossyRelay between;
    ASSERT_TRUE(between.Open(a->address, b->address));
    between.SetFaults({0.05, 0.10, 0.10}, seed);
    relay = &between;
    Recorder received(true);
    b->router.addMessageHandler(&received);
    qvMessageAssociationRef toB = a->router.openAssociation(a->HandleVia(*b, between.AddressForA()));
    ASSERT_TRUE(toB);
    // The opening packets can be lost as well, so up to 1000 rounds, or 10 s, are allowed for
    // repeating them.
    for (int i = 0; i < 1000 && toB->getState() != QV_MSG_STATE_ESTABLISHED; i++) Steps(1);
    ASSERT_EQ(toB->getState(), QV_MSG_STATE_ESTABLISHED);
    const int kReliable = 300;
    int sent = 0, unreliableSent = 0;
    auto reliableCount = [&] {
      return std::count_if(received.texts.begin(), received.texts.end(), [](const std::string& t) { return t[0] == 'r'; });
    };
    for (int step = 0; step < 3000 && reliableCount() < kReliable; step++) {
      // The counter moves on only when send accepts the message. A refused one is offered again
      // next round under the same number, which keeps the sequence free of gaps.
      for (int k = 0; k < 3 && sent < kReliable && toB->send(TextMessage("r" + std::to_string(sent) + std::string(300, '.')), true); k++) {
        sent++;
      }
      // The number grows even when send refuses the message, so unreliableSent counts attempts.
      toB->send(TextMessage("u" + std::to_string(unreliableSent++)), false);
      Steps(1);
    }
    // From here on no step may pump the relay, which is local to this iteration.
    relay = nullptr;
    ASSERT_EQ(toB->getState(), QV_MSG_STATE_ESTABLISHED);
    std::vector<std::string> reliable;
    std::vector<int> unreliable;
    for (const std::string& t : received.texts) {
      // The text is cut at the first filler dot, so "r17" followed by 300 dots becomes "r17".
      if (t[0] == 'r') reliable.push_back(t.substr(0, t.find('.')));
      if (t[0] == 'u') unreliable.push_back(std::stoi(t.substr(1)));
    }
    ASSERT_EQ(reliable.size(), static_cast<size_t>(kReliable));
    for (int i = 0; i < kReliable; i++) ASSERT_EQ(reliable[i], "r" + std::to_string(i));
    ASSERT_FALSE(unreliable.empty());
    // Strictly rising numbers rule out a repeat as well as an older message after a newer one;
    // gaps are allowed.
    for (size_t i = 1; i < unreliable.size(); i++) ASSERT_GT(unreliable[i], unreliable[i - 1]);
    EXPECT_LT(unreliable.size(), static_cast<size_t>(unreliableSent));
    EXPECT_GT(toB->getSendWindow()->getRetransmittedBytes(), 0u);
    // The relay did all three to this run.
    EXPECT_GT(between.Dropped(), 0u);
    EXPECT_GT(between.Duplicated(), 0u);
    EXPECT_GT(between.Reordered(), 0u);
    b->router.removeMessageHandler(&received);
    // Otherwise the cached address would outlive this relay and still point to its port.
    qvNATTraversalCache::clear();
  }
}

// Takes itself off the listener list from inside the call, while the list is being walked. The
// socket pointer must be set before the notification.
struct SelfRemover : qvRoutedSocketListener {
  qvRoutedSocket* socket = nullptr;
  int calls = 0;
  void connected(qvReference<qvRoutedSocket>) override {}
  void connectFailed(qvReference<qvRoutedSocket>) override {}
  void disconnected(qvReference<qvRoutedSocket>) override {
    calls++;
    socket->removeListener(this);
  }
  void restarted(qvReference<qvRoutedSocket>) override {}
};

TEST_F(AssociationRouterTest, AListenerThatRemovesItselfMakesNoOtherMissItsCall) {
  qvAddrHandleTable table;
  qvMessageAssociationRef s = new qvMessageAssociation(&table, false);
  SelfRemover one, two, three;
  for (SelfRemover* l : {&one, &two, &three}) {
    l->socket = s.get();
    ASSERT_TRUE(s->addListener(l));
  }
  s->notifyDisconnected();
  // Each listener leaves at its first call, so a total of 3 means that all had their turn. One
  // that was skipped would also still be in the list.
  EXPECT_EQ(one.calls + two.calls + three.calls, 3);
  EXPECT_EQ(s->getListenerCount(), 0u);
}

}  // namespace
