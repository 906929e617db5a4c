/*
 * Runs connection managers against each other inside one process, over UDP sockets bound to the
 * loopback address, and checks what each call answers. A test makes a handle for the other
 * machine, calls connect() and then alternates pump() and Receive() by hand, so the handshake
 * advances one datagram exchange at a time on a clock that the test moves itself. Handshake
 * traffic is consumed inside receive(), which hands out application payloads together with the
 * sender's handle. Where a real network cannot give the wanted error sequence, a scripted socket
 * takes its place. Both sides need the same key registered under the same id before connecting.
 */
#include "online/peer/qv_connection_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "online/peer/qv_chunks.h"
#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_test_support.h"
#include "qv_session_key_values.h"

namespace {

using q7test::Id;
using q7test::Key;

const qvSessionKeyId kKeyId = Id(0x0102030405060708ull);
const qvSessionKeyId kOtherKeyId = Id(0x1112131415161718ull);

// Handed to qvClock with a rate of 1000000 per second, so one unit is one microsecond. Time stands
// still between calls unless a test adds to this value, which keeps time-outs from depending on
// how fast the machine runs.
uint64_t s_nowMicros = 0;
uint64_t DrivenMicros() {
  return s_nowMicros;
}

// One stack's manager over its own loopback socket.
struct Node {
  // The manager is given a pointer to this socket, so the order of the members matters: they are
  // destroyed in reverse, and the manager goes before the socket it points to.
  qvUDPSocket socket;
  qvReference<qvPeerAddress> own;
  qvSocketAddress address;
  qvConnectionManager cm;

  // Makes the node ready to talk but registers no key; a test that wants a connection does that
  // afterwards. A false result means that the socket, the own record or the manager refused, and
  // the node is then not usable.
  bool Open(const qvConnectionManagerConfig& config = qvConnectionManagerConfig()) {
    if (!socket.createIPv4(false, false) || socket.bind(qvSocketAddress("127.0.0.1:0")) != QV_SOCK_OK) return false;
    // The socket was bound to port 0, which lets the system choose a free port. The address that
    // peers send to can therefore be put together only after the bind, from the port that was
    // really assigned.
    address = qvSocketAddress("127.0.0.1");
    address.setPort(socket.getBoundPort());
    own = new qvPeerAddress();
    return own->initFromAddresses(nullptr, 0, 0, address, QV_NAT_OPEN) && cm.init(&socket, own, config);
  }

  // The other machine's record as read from its 37 bytes.
  qvReference<qvPeerAddress> RecordOf(const Node& other) const {
    // Going through the serialized form gives the reader a separate record object, as it would
    // have on another machine, instead of sharing the other node's own. A failure on either half
    // of the round trip yields a null reference.
    uint8_t bytes[QV_PEER_ADDRESS_SIZE];
    qvReference<qvPeerAddress> record = new qvPeerAddress();
    if (!other.own->serialize(bytes, sizeof(bytes)) || !record->deserialize(own, bytes, sizeof(bytes))) return nullptr;
    return record;
  }

  // Builds a new handle object on each call and does not enter it in the manager's table, so two
  // calls with the same arguments give equal endpoints but different pointers.
  qvAddrHandleRef HandleOf(const Node& other, const qvSessionKeyId& keyId) const {
    return new qvAddrHandle(RecordOf(other), keyId);
  }

  // One receive call; delivered payloads are kept with their sender's handle.
  int32_t Receive() {
    uint8_t buffer[QV_CM_READ_BUFFER_SIZE];
    qvAddrHandleRef from;
    const int32_t n = cm.receive(from, buffer, sizeof(buffer));
    // Zero and negative results are status codes, not payloads, and leave both lists alone.
    // QV_SOCK_WOULD_BLOCK is the usual answer after a call that handled nothing but handshake
    // datagrams.
    if (n > 0) {
      payloads.emplace_back(buffer, buffer + n);
      senders.push_back(from);
    }
    return n;
  }

  // Filled in step with senders: payloads[i] came from senders[i]. A test that clears one has to
  // clear the other.
  std::vector<std::vector<uint8_t>> payloads;
  std::vector<qvAddrHandleRef> senders;
};

// The payload layout the association carries: u16 length to encipher, those bytes, the rest.
std::vector<uint8_t> Payload(const std::string& secret) {
  // The length goes in low byte first. Payload("hello") is 7 bytes: 5, 0 and the five letters.
  // Nothing follows the secret, so this layout has no part that travels in clear.
  std::vector<uint8_t> p(2 + secret.size());
  p[0] = static_cast<uint8_t>(secret.size());
  p[1] = static_cast<uint8_t>(secret.size() >> 8);
  std::memcpy(p.data() + 2, secret.data(), secret.size());
  return p;
}

// Takes every datagram it is offered whose first byte it names.
struct RecordingInterceptor : qvPacketInterceptor {
  explicit RecordingInterceptor(std::vector<uint8_t> takes) : takes(std::move(takes)) {}
  bool intercept(qvUDPSocket* socket, qvSocketAddress from, const uint8_t* data, uint32_t length,
                 uint8_t firstByte) override {
    // Recorded before the decision, so seen also holds the datagrams this interceptor declines.
    // That lets a test tell "was not offered" from "was offered and passed on".
    seen.emplace_back(data, data + length);
    EXPECT_EQ(firstByte, data[0]);
    EXPECT_NE(socket, nullptr);
    lastFrom = from;
    for (uint8_t b : takes) {
      if (b == firstByte) return true;
    }
    return false;
  }
  std::vector<uint8_t> takes;
  std::vector<std::vector<uint8_t>> seen;
  qvSocketAddress lastFrom;
};

// A socket that answers scripted results and never touches the network.
struct ScriptedSocket : qvUDPSocket {
  // Results are consumed from the front, one per read. Once they run out, reads answer
  // QV_SOCK_WOULD_BLOCK but still count, so a script of ten that is read to its end shows 11
  // reads.
  std::deque<int> results;
  qvSocketAddress sender = qvSocketAddress("127.0.0.9:4000");
  int reads = 0;
  int receiveFrom(qvSocketAddress& from, void*, uint32_t) override {
    reads++;
    if (results.empty()) return QV_SOCK_WOULD_BLOCK;
    const int r = results.front();
    results.pop_front();
    // The address is filled in for failures too, because the manager looks up the handles to close
    // by the address that an unreachable error is reported with.
    from = sender;
    return r;
  }
  // One scripted answer per read.
  uint32_t receiveBatch(qvReceivedDatagram* datagrams, uint32_t) override {
    // Reporting a single datagram per batch keeps the read counter equal to the number of results
    // the manager has looked at. The buffer is not written, so scripts are about result codes and
    // not about contents.
    datagrams[0].result = receiveFrom(datagrams[0].from, datagrams[0].buffer, datagrams[0].size);
    return 1;
  }
};

// Gives each test two running managers, a and b, that share one key, on a clock that does not move
// by itself. No connection exists yet when the test body starts.
class ConnectionManagerTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    s_nowMicros = 1000000000ull;
    // The driven counter has to be in place before the nodes are made, so that nothing they time
    // starts on the real clock. TearDown goes the other way round: nodes first, then the counter.
    qvClock::setCounterSource(DrivenMicros, 1000000);
    a = std::make_unique<Node>();
    b = std::make_unique<Node>();
    ASSERT_TRUE(a->Open());
    ASSERT_TRUE(b->Open());
    ASSERT_TRUE(a->cm.getKeyStore()->registerKey(kKeyId, Key(0x42)));
    ASSERT_TRUE(b->cm.getKeyStore()->registerKey(kKeyId, Key(0x42)));
  }
  void TearDown() override {
    a.reset();
    b.reset();
    qvClock::setCounterSource(nullptr, 0);
    QvMemoryTest::TearDown();
  }

  // Pumps and reads both sides until the handle's connection stands; false after many rounds.
  bool Establish(const qvAddrHandleRef& handle) {
    // Expects connect() to have been called already. The limit of 20 rounds turns a handshake that
    // cannot finish into a false result instead of a hang, which the tests of refused
    // configurations rely on.
    for (int round = 0; round < 20; round++) {
      a->cm.pump();
      a->Receive();
      b->cm.pump();
      b->Receive();
      // The second condition demands exactly one association at b, so this helper cannot be used
      // while b also serves another peer.
      if (a->cm.getConnectionStatus(handle) == QV_ASSOC_STATUS_CONNECTED && b->cm.getAssociationCount() == 1) {
        return true;
      }
    }
    return false;
  }

  std::unique_ptr<Node> a;
  std::unique_ptr<Node> b;
};

TEST_F(ConnectionManagerTest, HandshakeOpensOneAssociationEachSideAndDataFlowsBothWays) {
  qvAddrHandleRef toB = a->HandleOf(*b, kKeyId);
  EXPECT_EQ(a->cm.getConnectionStatus(toB), QV_ASSOC_STATUS_CLOSED);  // state 1, nothing asked yet
  ASSERT_TRUE(a->cm.connect(toB));
  EXPECT_EQ(a->cm.getConnectionStatus(toB), QV_ASSOC_STATUS_CONNECTING);
  EXPECT_EQ(a->cm.getPendingCount(), 1u);

  // b answers the direct probe; the answer resolves the handle and the INIT goes out.
  a->cm.pump();
  EXPECT_EQ(toB->getStatus(), QV_HANDLE_RESOLVING);
  // The probe is answered inside this call, which then finds the socket empty. Throughout the
  // handshake QV_SOCK_WOULD_BLOCK therefore marks a step that went well, and the progress shows in
  // the states and counts checked after it.
  EXPECT_EQ(b->Receive(), QV_SOCK_WOULD_BLOCK);
  EXPECT_EQ(a->Receive(), QV_SOCK_WOULD_BLOCK);
  EXPECT_EQ(toB->getStatus(), QV_HANDLE_RESOLVED);
  EXPECT_EQ(toB->getRealAddress(), b->address);
  EXPECT_EQ(a->cm.getPendingCount(), 0u);
  EXPECT_EQ(a->cm.getAssociationCount(), 1u);
  EXPECT_FALSE(a->cm.connect(toB)) << "a resolved handle is not connected again";

  // The stranger's INIT is answered and leaves nothing behind; its COOKIE-ECHO makes the one.
  EXPECT_EQ(b->Receive(), QV_SOCK_WOULD_BLOCK);
  EXPECT_EQ(b->cm.getAssociationCount(), 0u);
  EXPECT_EQ(a->Receive(), QV_SOCK_WOULD_BLOCK);  // INIT-ACK in, COOKIE-ECHO out
  EXPECT_EQ(b->Receive(), QV_SOCK_WOULD_BLOCK);
  EXPECT_EQ(b->cm.getAssociationCount(), 1u);
  EXPECT_EQ(a->Receive(), QV_SOCK_WOULD_BLOCK);  // COOKIE-ACK
  EXPECT_EQ(a->cm.getConnectionStatus(toB), QV_ASSOC_STATUS_CONNECTED);
  EXPECT_EQ(b->cm.getAssociationCount(), 1u);

  const std::vector<uint8_t> hello = Payload("hello");
  ASSERT_EQ(a->cm.send(toB, hello.data(), static_cast<uint32_t>(hello.size())) > 0, true);
  ASSERT_EQ(b->Receive(), static_cast<int32_t>(hello.size()));
  EXPECT_EQ(b->payloads.back(), hello);
  // b never built a handle for a. The one that came with the payload is enough to check the
  // connection and to answer through it.
  qvAddrHandleRef toA = b->senders.back();
  ASSERT_TRUE(toA);
  EXPECT_EQ(toA->getEndpoint().getKeyId(), kKeyId);
  EXPECT_EQ(b->cm.getConnectionStatus(toA), QV_ASSOC_STATUS_CONNECTED);

  const std::vector<uint8_t> back = Payload("back again");
  ASSERT_GT(b->cm.send(toA, back.data(), static_cast<uint32_t>(back.size())), 0);
  ASSERT_EQ(a->Receive(), static_cast<int32_t>(back.size()));
  EXPECT_EQ(a->payloads.back(), back);
  // Compared by value, since toB was built by the test and the manager may report the sender
  // through another object.
  EXPECT_EQ(*a->senders.back(), *toB);
}

// Everything waiting is read in one batch: the datagrams of two senders, a batch send's and a
// cut one among them keep their order and their senders, and the cut one ends a receive call
// without taking the rest of the batch with it.
TEST_F(ConnectionManagerTest, ABatchKeepsOrderAndSendersAndRefusesACutDatagramInside) {
  Node c;
  ASSERT_TRUE(c.Open());
  ASSERT_TRUE(c.cm.getKeyStore()->registerKey(kKeyId, Key(0x42)));
  qvAddrHandleRef aToB = a->HandleOf(*b, kKeyId);
  qvAddrHandleRef cToB = c.HandleOf(*b, kKeyId);
  ASSERT_TRUE(a->cm.connect(aToB));
  ASSERT_TRUE(Establish(aToB));
  ASSERT_TRUE(c.cm.connect(cToB));
  // Establish() does not fit here: it pumps a instead of c and wants a single association at b,
  // while b is about to hold two. The loop has the same bound of 20 rounds.
  for (int round = 0; round < 20 && c.cm.getConnectionStatus(cToB) != QV_ASSOC_STATUS_CONNECTED; round++) {
    c.cm.pump();
    c.Receive();
    b->Receive();
  }
  ASSERT_EQ(c.cm.getConnectionStatus(cToB), QV_ASSOC_STATUS_CONNECTED);
  ASSERT_EQ(b->cm.getAssociationCount(), 2u);
  // Makes sure that b's socket is empty before the lists are cleared, so the receive calls counted
  // below meet nothing but the datagrams sent from here on.
  ASSERT_EQ(b->Receive(), QV_SOCK_WOULD_BLOCK);
  b->payloads.clear();
  b->senders.clear();

  const std::vector<uint8_t> a1 = Payload("a1"), c1 = Payload("c1"), c2 = Payload("c2");
  // The third entry is exactly QV_ASSOC_PAYLOAD_LIMIT bytes long, which is already too long to
  // send. It sits in the middle so that the entry after it shows whether the batch carries on past
  // a refusal.
  const std::vector<uint8_t> run[] = {Payload("a2"), Payload("a3"), std::vector<uint8_t>(QV_ASSOC_PAYLOAD_LIMIT, 1),
                                      Payload("a4")};
  ASSERT_GT(a->cm.send(aToB, a1.data(), static_cast<uint32_t>(a1.size())), 0);
  ASSERT_GT(c.cm.send(cToB, c1.data(), static_cast<uint32_t>(c1.size())), 0);
  const uint8_t* data[4];
  uint32_t sizes[4];
  for (int i = 0; i < 4; i++) {
    data[i] = run[i].data();
    sizes[i] = static_cast<uint32_t>(run[i].size());
  }
  int32_t results[4];
  a->cm.sendBatch(aToB, data, sizes, 4, results);
  EXPECT_GT(results[0], 0);
  EXPECT_EQ(results[1], results[0]) << "the same payload size gives the same datagram size";
  EXPECT_EQ(results[2], QV_ASSOC_TOO_LONG) << "refused alone";
  EXPECT_EQ(results[3], results[0]);
  // A datagram longer than a read takes, from c's address, then c's next message.
  const std::vector<uint8_t> oversize(QV_CM_READ_BUFFER_SIZE + 1, QV_CHUNK_DATA);
  ASSERT_EQ(c.socket.sendTo(b->address, oversize.data(), static_cast<uint32_t>(oversize.size())),
            static_cast<int>(oversize.size()));
  ASSERT_GT(c.cm.send(cToB, c2.data(), static_cast<uint32_t>(c2.size())), 0);

  // In sending order: a1, c1, a2, a3, a4, the cut datagram, c2 and then an empty socket. The
  // refused entry run[2] was never sent and has no answer. The cut one uses up a call of its own
  // but adds no payload, hence eight answers and six payloads.
  const std::vector<int32_t> answers = {static_cast<int32_t>(a1.size()),  static_cast<int32_t>(c1.size()),
                                        static_cast<int32_t>(run[0].size()), static_cast<int32_t>(run[1].size()),
                                        static_cast<int32_t>(run[3].size()), QV_SOCK_TOO_LARGE,
                                        static_cast<int32_t>(c2.size()),  QV_SOCK_WOULD_BLOCK};
  for (size_t i = 0; i < answers.size(); i++) EXPECT_EQ(b->Receive(), answers[i]) << "receive " << i;
  const std::vector<std::vector<uint8_t>> expected = {a1, c1, run[0], run[1], run[3], c2};
  EXPECT_EQ(b->payloads, expected);
  ASSERT_EQ(b->senders.size(), expected.size());
  const qvAddrHandleRef fromA = b->senders[0], fromC = b->senders[1];
  ASSERT_TRUE(fromA && fromC);
  EXPECT_EQ(fromA->getRealAddress(), a->address);
  EXPECT_EQ(fromC->getRealAddress(), c.address);
  // The pointers are compared on purpose: messages from one sender come with the same handle
  // object, also when another sender's message arrived in between.
  for (size_t i : {2u, 3u, 4u}) EXPECT_EQ(b->senders[i].get(), fromA.get());
  EXPECT_EQ(b->senders[5].get(), fromC.get());

  // No association exists for this endpoint, as nobody connected to c under this key id. The batch
  // still writes a result for each entry, so the caller can read the array without checking
  // anything else first.
  qvAddrHandleRef unknown = a->HandleOf(c, kOtherKeyId);
  a->cm.sendBatch(unknown, data, sizes, 2, results);
  EXPECT_EQ(results[0], QV_ASSOC_SEND_FAILED);
  EXPECT_EQ(results[1], QV_ASSOC_SEND_FAILED);
}

TEST_F(ConnectionManagerTest, RefusalsOfAStoppedManagerAndOfMissingAssociations) {
  // Never opened, so its manager has no socket and no own record. The calls on it have to refuse
  // by their return values.
  Node idle;
  qvAddrHandleRef h = a->HandleOf(*b, kKeyId);
  EXPECT_FALSE(idle.cm.connect(h));
  RecordingInterceptor early({});
  idle.cm.addInterceptor(&early);
  EXPECT_EQ(idle.cm.getInterceptorCount(), 0u) << "an interceptor added before init is ignored";
  qvAddrHandleRef out;
  uint8_t buffer[64];
  EXPECT_EQ(idle.cm.receive(out, buffer, sizeof(buffer)), QV_SOCK_WOULD_BLOCK);
  EXPECT_EQ(idle.cm.send(h, buffer, 4), QV_ASSOC_SEND_FAILED);
  EXPECT_FALSE(idle.cm.shutdown());
  EXPECT_FALSE(idle.cm.init(nullptr, a->own, qvConnectionManagerConfig()));
  EXPECT_FALSE(a->cm.init(&a->socket, a->own, qvConnectionManagerConfig())) << "already running";

  EXPECT_FALSE(a->cm.connect(qvAddrHandleRef()));
  EXPECT_EQ(a->cm.getConnectionStatus(qvAddrHandleRef()), QV_ASSOC_STATUS_CLOSED);
  // The status is set by hand to go through states a test could not easily reach. A null handle
  // reads as closed, while a handle in state NONE has an answer of its own, QV_CM_STATUS_NONE.
  h->setStatus(QV_HANDLE_NONE);
  EXPECT_EQ(a->cm.getConnectionStatus(h), QV_CM_STATUS_NONE);
  h->setStatus(7);
  EXPECT_FALSE(a->cm.connect(h)) << "an unknown handle state";
  h->setStatus(QV_HANDLE_RESOLVING);
  // Nothing is queued for a handle whose association does not exist yet.
  ASSERT_TRUE(a->cm.connect(h));
  EXPECT_EQ(a->cm.send(h, buffer, 4), QV_ASSOC_SEND_FAILED);
  // b finds no payload: the failed send put nothing on the wire and kept nothing back for later.
  EXPECT_EQ(b->Receive(), QV_SOCK_WOULD_BLOCK);
}

TEST_F(ConnectionManagerTest, SecondConnectDuringTraversalKeepsOnePendingEntry) {
  qvAddrHandleRef h = a->HandleOf(*b, kKeyId);
  ASSERT_TRUE(a->cm.connect(h));
  ASSERT_TRUE(a->cm.connect(h));
  EXPECT_EQ(a->cm.getPendingCount(), 1u);
  // The first request was cancelled, which gave the handle up until the new one answers.
  EXPECT_EQ(h->getStatus(), QV_HANDLE_ABANDONED);
  EXPECT_EQ(a->cm.getConnectionStatus(h), QV_ASSOC_STATUS_CLOSED);
  // b answers both requests' probes: the first answer resolves, the second finds nothing.
  EXPECT_EQ(b->Receive(), QV_SOCK_WOULD_BLOCK);
  // Both answers are read in this one call. If the second were taken as a new resolution, the
  // association count below would be 2.
  EXPECT_EQ(a->Receive(), QV_SOCK_WOULD_BLOCK);
  EXPECT_EQ(h->getStatus(), QV_HANDLE_RESOLVED);
  EXPECT_EQ(a->cm.getAssociationCount(), 1u);
}

TEST_F(ConnectionManagerTest, OneResolvedMachineResolvesEveryPendingHandleOfIt) {
  qvAddrHandleRef first = a->HandleOf(*b, kKeyId);
  qvAddrHandleRef second = a->HandleOf(*b, kOtherKeyId);
  ASSERT_TRUE(a->cm.connect(first));
  ASSERT_TRUE(a->cm.connect(second));
  EXPECT_EQ(a->cm.getPendingCount(), 2u);
  // Called directly, in the way a finished traversal reports a machine. Handles are matched by
  // machine and not by key id, so both leave the pending list. Associations are kept per endpoint,
  // which includes the key id, and so two are made, although kOtherKeyId is registered in no key
  // store here.
  a->cm.connectPeer(a->RecordOf(*b), b->address);
  EXPECT_EQ(a->cm.getPendingCount(), 0u);
  EXPECT_EQ(first->getStatus(), QV_HANDLE_RESOLVED);
  EXPECT_EQ(second->getStatus(), QV_HANDLE_RESOLVED);
  EXPECT_EQ(a->cm.getAssociationCount(), 2u);
  EXPECT_NE(a->cm.findAssociation(first->getEndpoint()), a->cm.findAssociation(second->getEndpoint()));
  a->cm.connectPeer(a->RecordOf(*b), b->address);
  EXPECT_EQ(a->cm.getAssociationCount(), 2u) << "a second answer finds nothing pending";
  // The traversal's own answer at the next pump also finds nothing.
  a->cm.pump();
  EXPECT_EQ(a->cm.getAssociationCount(), 2u);

  // A machine given up on leaves its handles abandoned in the table's eyes.
  Node c;
  ASSERT_TRUE(c.Open());
  qvAddrHandleRef toC = a->HandleOf(c, kKeyId);
  ASSERT_TRUE(a->cm.connect(toC));
  a->cm.disconnectPeer(a->RecordOf(c));
  EXPECT_EQ(toC->getStatus(), QV_HANDLE_ABANDONED);
  EXPECT_EQ(a->cm.getPendingCount(), 0u);
  EXPECT_TRUE(a->cm.connect(toC)) << "an abandoned handle may be connected again";
}

TEST_F(ConnectionManagerTest, OtherFirstBytesGoToTheInterceptorsInOrder) {
  // The manager keeps the bare pointers, so both have to be out of its list before these locals go
  // out of scope. The first is removed by name below, the second is dropped by shutdown().
  RecordingInterceptor first({200});
  RecordingInterceptor second({0, 200, 255});
  a->cm.addInterceptor(&first);
  a->cm.addInterceptor(&second);
  EXPECT_EQ(a->cm.getInterceptorCount(), 4u);  // the traversal's and the prober's come first

  qvUDPSocket raw;
  ASSERT_TRUE(raw.createIPv4(false, false));
  ASSERT_EQ(raw.bind(qvSocketAddress("127.0.0.1:0")), QV_SOCK_OK);
  // Keep-alives, DATA from a stranger and chunks that do not parse are dropped; reading goes on.
  const std::vector<std::vector<uint8_t>> sent = {
      {0, 1, 2}, {QV_CHUNK_KEEP_ALIVE, 0, 0, 0}, {QV_CHUNK_DATA, 1, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0},
      {QV_CHUNK_INIT, 1}, {200, 5}, {255}, {8, 8},
  };
  for (const std::vector<uint8_t>& d : sent) {
    ASSERT_EQ(raw.sendTo(a->address, d.data(), static_cast<uint32_t>(d.size())), static_cast<int>(d.size()));
  }
  EXPECT_EQ(a->Receive(), QV_SOCK_WOULD_BLOCK) << "one call drains the socket";
  EXPECT_EQ(a->cm.getAssociationCount(), 0u);
  const std::vector<std::vector<uint8_t>> firstSaw = {{0, 1, 2}, {200, 5}, {255}, {8, 8}};
  const std::vector<std::vector<uint8_t>> secondSaw = {{0, 1, 2}, {255}, {8, 8}};
  EXPECT_EQ(first.seen, firstSaw);
  EXPECT_EQ(second.seen, secondSaw) << "the first interceptor to take one ends its round";
  qvSocketAddress rawAddress("127.0.0.1");
  rawAddress.setPort(raw.getBoundPort());
  EXPECT_EQ(second.lastFrom, rawAddress);

  a->cm.removeInterceptor(&first);
  EXPECT_EQ(a->cm.getInterceptorCount(), 3u);
  // Shutdown drops them all; after a new init only the manager's own are there.
  EXPECT_TRUE(a->cm.shutdown());
  EXPECT_EQ(a->cm.getInterceptorCount(), 0u);
  EXPECT_EQ(a->cm.getKeyStore()->getCount(), 0u) << "keys are registered again after the next init";
  ASSERT_TRUE(a->cm.init(&a->socket, a->own, qvConnectionManagerConfig()));
  EXPECT_EQ(a->cm.getInterceptorCount(), 2u);
}

TEST_F(ConnectionManagerTest, UnreachableErrorsAreReadPastUpToTheBudget) {
  struct Row {
    const char* what;
    std::vector<int> script;
    uint8_t ignoreUnreachable;
    int32_t answer;
    int reads;
    bool handleClosed;
  };
  const int U = QV_SOCK_NETWORK_FAILURE;
  // With ten failures the manager reads past all ten and the next read finds the script empty,
  // making 11 reads. With eleven, the last one is returned and the 5 behind it stays unread. When
  // failures are not ignored, one closes the sender's handles and reading goes on, hence 2 reads.
  const Row rows[] = {
      {"ten read past", {U, U, U, U, U, U, U, U, U, U}, 1, QV_SOCK_WOULD_BLOCK, 11, false},
      {"the eleventh ends the call", {U, U, U, U, U, U, U, U, U, U, U, 5}, 1, U, 11, false},
      {"another error ends it at once", {QV_SOCK_ERROR, U}, 1, QV_SOCK_ERROR, 1, false},
      {"an empty read ends it", {0, U}, 1, 0, 1, false},
      {"not ignored: the sender's handles close", {U}, 0, QV_SOCK_WOULD_BLOCK, 2, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedSocket socket;
    socket.results.assign(row.script.begin(), row.script.end());
    qvConnectionManagerConfig config;
    config.ignoreUnreachable = row.ignoreUnreachable;
    qvConnectionManager cm;
    ASSERT_TRUE(cm.init(&socket, a->own, config));
    qvAddrHandleRef lost;
    cm.getHandleTable()->findOrAdd(a->RecordOf(*b), kKeyId, lost);
    // Giving the handle a real address also marks it resolved. The address equals the one the
    // scripted socket reports, which makes this the handle that an unreachable error concerns.
    lost->setRealAddress(socket.sender);
    qvAddrHandleRef out;
    uint8_t buffer[64];
    EXPECT_EQ(cm.receive(out, buffer, sizeof(buffer)), row.answer);
    EXPECT_EQ(socket.reads, row.reads);
    EXPECT_EQ(lost->getStatus(), row.handleClosed ? QV_HANDLE_CLOSED : QV_HANDLE_RESOLVED);
    cm.shutdown();
  }
}

// A port nobody listens at answers with an ICMP unreachable, which the socket reports with the
// address it was sent to.
TEST_F(ConnectionManagerTest, PortUnreachableClosesTheHandlesResolvedThereUnlessIgnored) {
  qvSocketAddress dead("127.0.0.1");
  {
    // Binding a socket and letting it go at the end of this scope yields a port number that was
    // free a moment ago, so nothing should be listening there when the pings go out.
    qvUDPSocket gone;
    ASSERT_TRUE(gone.createIPv4(false, false));
    ASSERT_EQ(gone.bind(qvSocketAddress("127.0.0.1:0")), QV_SOCK_OK);
    dead.setPort(gone.getBoundPort());
  }
  for (uint8_t ignore : {1, 0}) {
    SCOPED_TRACE(ignore);
    Node c;
    qvConnectionManagerConfig config;
    config.ignoreUnreachable = ignore;
    ASSERT_TRUE(c.Open(config));
    qvAddrHandleRef lost;
    c.cm.getHandleTable()->findOrAdd(c.RecordOf(*b), kKeyId, lost);
    lost->setRealAddress(dead);
    // A second handle, resolved to a living peer, shows that an error closes the handles at the
    // failing address and leaves others alone.
    qvAddrHandleRef elsewhere;
    c.cm.getHandleTable()->findOrAdd(c.RecordOf(*a), kKeyId, elsewhere);
    elsewhere->setRealAddress(a->address);
    const uint8_t ping[1] = {99};
    ASSERT_EQ(c.socket.sendTo(dead, ping, 1), 1);
    // The next send, to another peer, is not lost to the earlier error.
    ASSERT_EQ(c.socket.sendTo(a->address, ping, 1), 1);
    EXPECT_EQ(c.Receive(), QV_SOCK_WOULD_BLOCK);
    EXPECT_EQ(lost->getStatus(), ignore ? QV_HANDLE_RESOLVED : QV_HANDLE_CLOSED);
    EXPECT_EQ(elsewhere->getStatus(), QV_HANDLE_RESOLVED);
    qvSocketAddress from;
    uint8_t got[4];
    // Shows that the ping to a arrived despite the earlier error, and takes it off a's socket so
    // that the next round starts with nothing waiting.
    EXPECT_EQ(a->socket.receiveFrom(from, got, sizeof(got)), 1);
  }
}

TEST_F(ConnectionManagerTest, RevokedKeyAndSilenceCloseTheAssociation) {
  qvAddrHandleRef toB = a->HandleOf(*b, kKeyId);
  ASSERT_TRUE(a->cm.connect(toB));
  ASSERT_TRUE(Establish(toB));

  // Silence: the peer's side is gone at its next pump after the time-out and reads closed.
  qvAddrHandleRef toA = b->cm.getHandleTable()->at(0);
  ASSERT_TRUE(toA);
  // 121 s, just past the 120 s after which silence closes an association. Only b is pumped after
  // the jump, so a still holds its association for the revocation further down.
  s_nowMicros += 121000000ull;
  b->cm.pump();
  EXPECT_EQ(b->cm.getAssociationCount(), 0u);
  EXPECT_EQ(toA->getStatus(), QV_HANDLE_CLOSED);
  EXPECT_EQ(b->cm.getConnectionStatus(toA), QV_ASSOC_STATUS_CLOSED);
  EXPECT_EQ(b->cm.getHandleTable()->getCount(), 0u);

  // Revoking the key closes the association using it and the handle reads 4 before the key goes.
  struct Watch : qvKeyStoreListener {
    qvAddrHandleRef handle;
    qvKeyStoreListener* next = nullptr;
    qvKeyStore* store = nullptr;
    qvAddrHandleState seen = 0;
    bool keyStillThere = false;
    uint32_t associationsLeft = 99;
    void keyRevoked(const qvSessionKeyId& keyId) override {
      next->keyRevoked(keyId);
      seen = handle->getStatus();
      keyStillThere = store->contains(keyId);
      // The cast holds only because next is set to the manager below; another listener must not be
      // put there.
      associationsLeft = static_cast<qvConnectionManager*>(next)->getAssociationCount();
    }
  } watch;
  watch.handle = toB;
  watch.next = &a->cm;
  watch.store = a->cm.getKeyStore();
  a->cm.getKeyStore()->setListener(&watch);
  EXPECT_TRUE(a->cm.getKeyStore()->unregisterKey(kKeyId));
  EXPECT_EQ(watch.seen, QV_HANDLE_CLOSED);
  EXPECT_TRUE(watch.keyStillThere) << "the association closes before its key goes";
  EXPECT_EQ(watch.associationsLeft, 0u);
  EXPECT_FALSE(a->cm.getKeyStore()->contains(kKeyId));
  EXPECT_EQ(a->cm.getAssociationCount(), 0u);
  EXPECT_EQ(a->cm.getConnectionStatus(toB), QV_ASSOC_STATUS_CLOSED);
  const std::vector<uint8_t> late = Payload("late");
  EXPECT_EQ(a->cm.send(toB, late.data(), static_cast<uint32_t>(late.size())), QV_ASSOC_SEND_FAILED);
  // watch is a local, so the manager has to be the listener again before the test ends and watch
  // is gone.
  a->cm.getKeyStore()->setListener(&a->cm);
}

TEST_F(ConnectionManagerTest, DisconnectDestroysTheAssociationAndClosesTheHandle) {
  qvAddrHandleRef toB = a->HandleOf(*b, kKeyId);
  ASSERT_TRUE(a->cm.connect(toB));
  ASSERT_TRUE(Establish(toB));
  EXPECT_FALSE(a->cm.disconnect(qvAddrHandleRef()));
  a->cm.disconnect(toB);
  EXPECT_EQ(toB->getStatus(), QV_HANDLE_CLOSED);
  EXPECT_EQ(a->cm.getAssociationCount(), 0u);
  EXPECT_EQ(a->cm.getConnectionStatus(toB), QV_ASSOC_STATUS_CLOSED);
  // A closed handle may be connected again and meets the peer's standing association.
  ASSERT_TRUE(a->cm.connect(toB));
  // Establish() wants b to hold exactly one association, so this also shows that reconnecting did
  // not leave a second one beside the old.
  EXPECT_TRUE(Establish(toB));
}

}  // namespace

namespace {

// Cipher kind 2 (a 32-byte key from 24 bytes of key material) and hash kinds 1 and 3 (no HMAC
// of their number) are refused by every association the manager makes, on either side: the
// connection fails and nothing of the handshake is answered.
TEST_F(ConnectionManagerTest, KindsThatCannotWorkTogetherNeverConnectOnEitherSide) {
  struct Case {
    const char* what;
    uint32_t cipher, hash;
    bool initiatorBad;
    bool connects;
  };
  // The chosen kinds go to one side, named by initiatorBad, and the other side runs on defaults.
  // The second row connects although only the initiator asks for cipher 3, so the two
  // configurations need not be equal.
  const Case cases[] = {
      {"defaults", 0, 0, true, true},          {"triple DES, SHA-256", 3, 0, true, true},
      {"cipher 2, initiator", 2, 0, true, false}, {"hash 1, initiator", 0, 1, true, false},
      {"hash 3, initiator", 0, 3, true, false},   {"cipher 2, responder", 2, 0, false, false},
      {"hash 3, responder", 0, 3, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qvConnectionManagerConfig config;
    config.cipherKind = c.cipher;
    config.hashKind = c.hash;
    // The nodes from SetUp, or from the previous row, are replaced because the kinds are fixed
    // when the manager starts. The new key stores are empty, so the key is registered again on
    // both sides.
    b.reset();
    a.reset();
    a = std::make_unique<Node>();
    b = std::make_unique<Node>();
    ASSERT_TRUE(a->Open(c.initiatorBad ? config : qvConnectionManagerConfig()));
    ASSERT_TRUE(b->Open(c.initiatorBad ? qvConnectionManagerConfig() : config));
    ASSERT_TRUE(a->cm.getKeyStore()->registerKey(kKeyId, Key(0x42)));
    ASSERT_TRUE(b->cm.getKeyStore()->registerKey(kKeyId, Key(0x42)));
    qvAddrHandleRef toB = a->HandleOf(*b, kKeyId);
    ASSERT_TRUE(a->cm.connect(toB));
    EXPECT_EQ(Establish(toB), c.connects);
    if (c.connects) continue;
    EXPECT_NE(a->cm.getConnectionStatus(toB), QV_ASSOC_STATUS_CONNECTED);
    EXPECT_EQ(b->cm.getAssociationCount(), 0u);
    const std::vector<uint8_t> p = Payload("never");
    EXPECT_LT(a->cm.send(toB, p.data(), static_cast<uint32_t>(p.size())), 0);
  }
}

}  // namespace
