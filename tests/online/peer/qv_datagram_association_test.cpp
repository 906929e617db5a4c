/*
 * Tests one association at a time, without a connection manager, by passing its datagrams by hand.
 * Each endpoint records what its socket receives and, if told to, feeds it to its association,
 * whose answers go out through the socket for the other side to read. Because reading and
 * delivering are separate steps, a test can hold a datagram back, alter it, cut it or deliver it
 * twice. Time moves only when a test advances the driven clock, and timers act when update() is
 * called. The last test works on the real clock against a separate Python process that speaks the
 * same protocol.
 */
#include "online/peer/qv_datagram_association.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_test_support.h"
#include "support/qv_assoc_stack.h"
#include "qv_session_key_values.h"

namespace {

// The middleware's clock, driven by the tests: microseconds, far from 0 (a stopwatch started
// at 0 would read as stopped).
uint64_t s_nowMicros = 0;
uint64_t DrivenMicros() {
  return s_nowMicros;
}

// Moves the clock and does nothing else: 0.5 adds 500000 microseconds. An association notices at
// its next update() or receive(), so one big step does not set off the timers that many small
// steps would.
void Advance(double seconds) {
  s_nowMicros += static_cast<uint64_t>(seconds * 1e6);
}

using q7test::Id;
using q7test::Key;

const qvSessionKeyId kKeyId = Id(0x1122334455667788ull);

struct Datagram {
  qvSocketAddress from;
  std::vector<uint8_t> bytes;
};

// A stack that records what it receives.
struct Endpoint : QvAssocStack {
  std::vector<Datagram> seen;  // everything this endpoint received, in order
  std::vector<std::vector<uint8_t>> data;  // accepted payloads

  // Without the key the stack still opens but knows no session key, which makes it the peer that
  // has to refuse a handshake naming kKeyId.
  bool Open(bool withKey) {
    const qvSessionKey key = Key(0x5A);
    return open(withKey ? &kKeyId : nullptr, key);
  }

  // Puts a new association in place of the current one. Called again on the same endpoint it acts
  // as a restart: the tag is new, while the socket, and so the address, stay the same.
  void Make(const QvAssocStack& peer, bool initiator, float timeout = QV_ASSOC_DEFAULT_TIMEOUT_SECONDS,
            uint32_t cipher = 0, uint32_t hash = 0, uint32_t mac = 0) {
    makeAssociation(peer, initiator, kKeyId, timeout, QV_ASSOC_DEFAULT_KEEP_ALIVE_SECONDS, cipher, hash, mac);
  }

  // Reads what waits on the socket; hands it to the association unless told to hold it.
  int Pump(bool deliver = true) {
    int count = 0;
    for (;;) {
      Datagram d;
      d.bytes.resize(QV_CHUNK_BUFFER_SIZE);
      const int n = socket.receiveFrom(d.from, d.bytes.data(), static_cast<uint32_t>(d.bytes.size()));
      if (n < 0) return count;
      d.bytes.resize(static_cast<size_t>(n));
      // Recorded before it is delivered, so seen also holds what the association refuses. Tests
      // take datagrams from here to replay or forge them.
      seen.push_back(d);
      count++;
      if (deliver) Deliver(d);
    }
  }

  int32_t Deliver(const Datagram& d) {
    // The association gets a copy of the address, so a recorded datagram keeps its sender and can
    // be delivered again.
    qvSocketAddress from = d.from;
    qvAddrHandleRef handle;
    uint8_t out[QV_CHUNK_BUFFER_SIZE + 32];
    const int32_t n = assoc->receive(from, d.bytes.data(), static_cast<uint32_t>(d.bytes.size()), handle, out, sizeof(out));
    if (n > 0) data.emplace_back(out, out + n);
    return n;
  }

  int CountSeen(uint8_t type) const {
    int count = 0;
    for (const Datagram& d : seen) count += !d.bytes.empty() && d.bytes[0] == type;
    return count;
  }
  // Searches from the newest backwards and gives null when no datagram of the type has come. The
  // pointer leads into seen, so a later Pump() can invalidate it; copy the datagram if it has to
  // last longer.
  const Datagram* LastSeen(uint8_t type) const {
    for (size_t i = seen.size(); i-- > 0;) {
      if (!seen[i].bytes.empty() && seen[i].bytes[0] == type) return &seen[i];
    }
    return nullptr;
  }
};

// A payload as the sender lays it out: u16 length of the part to encipher, that part, the
// part sent in clear.
std::vector<uint8_t> Payload(const std::string& secret, const std::string& clear) {
  // The length is stored low byte first and counts the secret part only. Payload("abc", "def") is
  // 8 bytes: 3, 0, then abc, which gets enciphered, then def, which does not.
  std::vector<uint8_t> p = {static_cast<uint8_t>(secret.size()), static_cast<uint8_t>(secret.size() >> 8)};
  p.insert(p.end(), secret.begin(), secret.end());
  p.insert(p.end(), clear.begin(), clear.end());
  return p;
}

// Both endpoints hold the key but have no association yet. A test has to call Make() on an
// endpoint before anything is delivered to it, also on the side that only answers.
class DatagramAssociationTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    s_nowMicros = 1000000000ull;
    qvClock::setCounterSource(DrivenMicros, 1000000);
    a = std::make_unique<Endpoint>();
    b = std::make_unique<Endpoint>();
    ASSERT_TRUE(a->Open(true));
    ASSERT_TRUE(b->Open(true));
  }
  void TearDown() override {
    a.reset();
    b.reset();
    qvClock::setCounterSource(nullptr, 0);
    QvMemoryTest::TearDown();
  }

  // Passes datagrams both ways until neither side has any left.
  void Exchange() {
    // A round in which neither side read anything ends the exchange. The limit of 16 catches two
    // associations that would go on answering each other.
    for (int round = 0; round < 16; round++) {
      if (a->Pump() + b->Pump() == 0) return;
    }
    ADD_FAILURE() << "the handshake did not settle";
  }

  // a opens to b, which answers as a responder.
  void Establish() {
    a->Make(*b, true);
    b->Make(*a, false);
    a->assoc->connect();
    Exchange();
    ASSERT_EQ(a->assoc->getState(), QV_ASSOC_ESTABLISHED);
    ASSERT_EQ(b->assoc->getState(), QV_ASSOC_ESTABLISHED);
  }

  // Establishes, then a sends b one DATA chunk that b reads without handling: every datagram
  // either side received, in order, with both sides left established.
  std::vector<Datagram> RecordedExchange() {
    a->Make(*b, true);
    b->Make(*a, false);
    a->assoc->connect();
    Exchange();
    EXPECT_EQ(b->assoc->getState(), QV_ASSOC_ESTABLISHED);
    const std::vector<uint8_t> p = Payload("abc", "def");
    a->assoc->send(b->address, p.data(), static_cast<uint32_t>(p.size()));
    // The DATA chunk is taken off the socket but stays unknown to b's association. When a changed
    // copy is refused later, the cause is the change and not the replay check.
    b->Pump(false);
    // What a received comes first, then what b received, each in its own order, so the list does
    // not follow the time line of the exchange. It holds five datagrams when nothing is sent
    // twice: INIT-ACK and COOKIE-ACK, then INIT, COOKIE-ECHO and DATA.
    std::vector<Datagram> recorded = a->seen;
    recorded.insert(recorded.end(), b->seen.begin(), b->seen.end());
    return recorded;
  }

  std::unique_ptr<Endpoint> a;
  std::unique_ptr<Endpoint> b;
};

TEST_F(DatagramAssociationTest, HandshakeEstablishesBothSidesAndCarriesDataEachWay) {
  Establish();
  EXPECT_EQ(a->assoc->getStatus(), QV_ASSOC_STATUS_CONNECTED);
  // Each side picks its own tag and learns the other's during the handshake, so the pairs have to
  // match crosswise.
  EXPECT_EQ(a->assoc->getPeerTag(), b->assoc->getLocalTag());
  EXPECT_EQ(b->assoc->getPeerTag(), a->assoc->getLocalTag());
  EXPECT_EQ(a->assoc->getKeyId(), kKeyId);
  EXPECT_EQ(b->assoc->getKeyId(), kKeyId);
  // The responder's handle is the one its table holds for the initiator, resolved to it.
  qvAddrHandleRef handle = b->assoc->getHandle();
  ASSERT_FALSE(handle.isNull());
  EXPECT_EQ(handle->getStatus(), QV_HANDLE_RESOLVED);
  EXPECT_EQ(handle->getRealAddress(), a->address);
  EXPECT_EQ(b->table.getCount(), 1u);
  EXPECT_EQ(b->table.at(0), handle.get());
  EXPECT_EQ(a->CountSeen(QV_CHUNK_INIT_ACK), 1);
  EXPECT_EQ(a->CountSeen(QV_CHUNK_COOKIE_ACK), 1);

  const std::vector<uint8_t> toB = Payload("secret part", "clear");
  const std::vector<uint8_t> toA = Payload("", std::string(1000, 'c'));
  EXPECT_GT(a->assoc->send(b->address, toB.data(), static_cast<uint32_t>(toB.size())), 0);
  EXPECT_GT(b->assoc->send(a->address, toA.data(), static_cast<uint32_t>(toA.size())), 0);
  b->Pump();
  a->Pump();
  ASSERT_EQ(b->data.size(), 1u);
  EXPECT_EQ(b->data[0], toB);
  ASSERT_EQ(a->data.size(), 1u);
  EXPECT_EQ(a->data[0], toA);
  // The secret part is not on the wire.
  const std::vector<uint8_t>& wire = b->seen.back().bytes;
  // The range from 2 to 13 is "secret part" itself: 11 letters after the 2 length bytes. Not
  // finding it in the datagram shows that it was enciphered.
  EXPECT_EQ(std::search(wire.begin(), wire.end(), toB.begin() + 2, toB.begin() + 13), wire.end());
}

TEST_F(DatagramAssociationTest, SendRefusesLongPayloadsAndUnopenedAssociations) {
  a->Make(*b, true);
  b->Make(*a, false);
  // The secret is a single byte, so a prefix of 3 bytes or more is still a well-formed payload.
  // That lets one buffer serve the different lengths below.
  std::vector<uint8_t> payload = Payload("x", std::string(QV_ASSOC_PAYLOAD_LIMIT, 'p'));
  EXPECT_EQ(a->assoc->send(b->address, payload.data(), 10), QV_ASSOC_SEND_FAILED) << "closed";
  a->assoc->connect();
  EXPECT_EQ(a->assoc->getState(), QV_ASSOC_INIT_SENT);
  EXPECT_EQ(a->assoc->send(b->address, payload.data(), 10), QV_ASSOC_SEND_FAILED) << "INIT sent";
  Exchange();
  ASSERT_EQ(a->assoc->getState(), QV_ASSOC_ESTABLISHED);
  // 1263 bytes is the longest payload that is sent and 1264 the first that is refused. For sent
  // rows the result field is not compared; the return value just has to exceed the payload length,
  // since the datagram also carries the chunk's own fields.
  struct Case {
    uint32_t length;
    bool sent;
    int32_t result;
  } cases[] = {{1263, true, 0}, {1264, false, QV_ASSOC_TOO_LONG}, {5000, false, QV_ASSOC_TOO_LONG}, {3, true, 0}};
  for (const Case& c : cases) {
    const int32_t r = a->assoc->send(b->address, payload.data(), c.length);
    if (c.sent) {
      EXPECT_GT(r, static_cast<int32_t>(c.length)) << c.length;
    } else {
      EXPECT_EQ(r, c.result) << c.length;
    }
  }
  b->Pump();
  // The lengths 1263 and 3 arrive. The two refused ones put nothing on the wire.
  ASSERT_EQ(b->data.size(), 2u);
  EXPECT_EQ(b->data[0], std::vector<uint8_t>(payload.begin(), payload.begin() + 1263));
}

TEST_F(DatagramAssociationTest, ReplayedAndForgedDataIsDroppedAndLateDataAdmittedOnce) {
  Establish();
  const std::vector<uint8_t> p = Payload("k", "v");
  // Numbering starts at 0 on a new association, so sent[i] below carries sequence number i. They
  // are held back in order to be delivered out of order.
  for (int i = 0; i < 40; i++) a->assoc->send(b->address, p.data(), static_cast<uint32_t>(p.size()));
  b->seen.clear();
  b->Pump(false);
  ASSERT_EQ(b->seen.size(), 40u);
  std::vector<Datagram> sent = b->seen;
  Datagram forged = sent[5];
  forged.bytes[8] ^= 0x40;  // a MAC byte
  Datagram foreignTag = sent[5];
  foreignTag.bytes[2] ^= 0x01;
  // The order of the steps is part of the test. The forgeries come first and must not move the
  // window, or the late sent[0] might be refused. After 39 is accepted, 5 lies 34 behind and is
  // too old, while 20 lies 19 behind and is still taken, once.
  struct Step {
    const Datagram* d;
    bool accepted;
    const char* what;
  } steps[] = {
      {&forged, false, "changed MAC"},
      {&foreignTag, false, "another tag"},
      {&sent[1], true, "first of all"},
      {&sent[0], true, "late, never seen"},
      {&sent[0], false, "replay of the late one"},
      {&sent[1], false, "replay"},
      {&sent[39], true, "far ahead"},
      {&sent[5], false, "more than the window behind"},
      {&sent[20], true, "inside the window"},
      {&sent[20], false, "replay inside the window"},
  };
  for (const Step& s : steps) {
    const int32_t r = b->Deliver(*s.d);
    EXPECT_EQ(r > 0, s.accepted) << s.what;
    if (!s.accepted) {
      EXPECT_EQ(r, QV_ASSOC_NO_DATA) << s.what;
    }
    EXPECT_EQ(b->assoc->getState(), QV_ASSOC_ESTABLISHED) << s.what;
  }
}

// a's COOKIE-ECHO, held back from b.
class CookieEchoTest : public DatagramAssociationTest {
 protected:
  // Stops the handshake one step before b commits itself. b has answered the INIT but is still
  // closed, so whether it opens depends on this one datagram. If no echo came, the result has no
  // bytes and the caller's check fails.
  Datagram HeldEcho() {
    a->Make(*b, true);
    b->Make(*a, false);
    a->assoc->connect();
    b->Pump();  // INIT, answered
    a->Pump();  // INIT-ACK, echoed
    b->Pump(false);
    const Datagram* echo = b->LastSeen(QV_CHUNK_COOKIE_ECHO);
    EXPECT_NE(echo, nullptr);
    return echo ? *echo : Datagram{};
  }
};

TEST_F(CookieEchoTest, CookieMustBeYoungerThanAMinuteAndComeFromItsInitsSender) {
  struct Case {
    const char* what;
    double age;
    const char* from;  // null: the real sender
    int flipByte;      // -1: none
    bool accepted;
  } cases[] = {
      {"fresh", 0, nullptr, -1, true},
      {"59 s old", 59.9, nullptr, -1, true},
      {"60 s old", 60.0, nullptr, -1, false},
      {"other port", 0, "127.0.0.1:1", -1, false},
      {"other address", 0, "127.0.0.2:0", -1, false},
      {"changed timestamp", 0, nullptr, 12, false},
      {"changed tag in the cookie", 0, nullptr, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New endpoints for each row, because an accepted echo would leave b established and the
    // counts of datagrams seen would carry over.
    a = std::make_unique<Endpoint>();
    b = std::make_unique<Endpoint>();
    ASSERT_TRUE(a->Open(true));
    ASSERT_TRUE(b->Open(true));
    Datagram echo = HeldEcho();
    ASSERT_FALSE(echo.bytes.empty());
    Advance(c.age);
    if (c.from) {
      qvSocketAddress other(c.from);
      if (other.getPort() == 0) other.setPort(echo.from.getPort());
      echo.from = other;
    }
    if (c.flipByte >= 0) echo.bytes[static_cast<size_t>(c.flipByte)] ^= 0x01;
    // An accepted echo gives the same result as a refused one, as it carries no payload. The
    // difference shows in b's state and in whether a gets a COOKIE-ACK.
    EXPECT_EQ(b->Deliver(echo), QV_ASSOC_NO_DATA);
    EXPECT_EQ(b->assoc->getState(), c.accepted ? QV_ASSOC_ESTABLISHED : QV_ASSOC_CLOSED);
    a->Pump();
    EXPECT_EQ(a->CountSeen(QV_CHUNK_COOKIE_ACK), c.accepted ? 1 : 0) << "a refused cookie draws no answer";
    EXPECT_EQ(a->assoc->getState(), c.accepted ? QV_ASSOC_ESTABLISHED : QV_ASSOC_COOKIE_ECHO_SENT);
  }
}

TEST_F(DatagramAssociationTest, UnknownKeyIdDrawsAnAbortThatClosesTheInitiator) {
  b = std::make_unique<Endpoint>();
  // Opened without the key, so the key id in a's INIT means nothing to b.
  ASSERT_TRUE(b->Open(false));
  a->Make(*b, true);
  b->Make(*a, false);
  a->assoc->connect();
  Exchange();
  const Datagram* abort = a->LastSeen(QV_CHUNK_ABORT);
  ASSERT_NE(abort, nullptr);
  qvAbortChunk chunk;
  uint32_t at = 0;
  ASSERT_TRUE(chunk.deserialize(abort->bytes.data(), static_cast<uint32_t>(abort->bytes.size()), at));
  EXPECT_EQ(chunk.reason, 0);
  // The ABORT has to carry a's own tag. One with another tag would be ignored, and a would stay in
  // its handshake.
  EXPECT_EQ(chunk.tag, a->assoc->getLocalTag());
  EXPECT_EQ(a->assoc->getState(), QV_ASSOC_CLOSED);
  EXPECT_EQ(b->assoc->getState(), QV_ASSOC_CLOSED);
  EXPECT_EQ(b->table.getCount(), 0u);
}

TEST_F(DatagramAssociationTest, SimultaneousOpenEndsWithBothEstablished) {
  a->Make(*b, true);
  b->Make(*a, true);
  // Both INITs are on their way before either side reads, so each association receives an INIT
  // while waiting for the answer to its own.
  a->assoc->connect();
  b->assoc->connect();
  Exchange();
  EXPECT_EQ(a->assoc->getState(), QV_ASSOC_ESTABLISHED);
  EXPECT_EQ(b->assoc->getState(), QV_ASSOC_ESTABLISHED);
  EXPECT_EQ(a->assoc->getPeerTag(), b->assoc->getLocalTag());
  EXPECT_EQ(b->assoc->getPeerTag(), a->assoc->getLocalTag());
  const std::vector<uint8_t> p = Payload("both", "ways");
  EXPECT_GT(a->assoc->send(b->address, p.data(), static_cast<uint32_t>(p.size())), 0);
  EXPECT_GT(b->assoc->send(a->address, p.data(), static_cast<uint32_t>(p.size())), 0);
  a->Pump();
  b->Pump();
  EXPECT_EQ(a->data.size(), 1u);
  EXPECT_EQ(b->data.size(), 1u);
}

TEST_F(DatagramAssociationTest, RestartedPeerIsAcceptedAndNumberingStartsOver) {
  Establish();
  const std::vector<uint8_t> p = Payload("n", "");
  for (int i = 0; i < 3; i++) b->assoc->send(a->address, p.data(), static_cast<uint32_t>(p.size()));
  EXPECT_EQ(b->assoc->getNextSendSequence(), 3u);
  a->Pump();
  const uint16_t oldTagOfA = a->assoc->getLocalTag();
  // a restarts: a new association (new tag) handshakes with b, still established.
  a->Make(*b, true);
  ASSERT_NE(a->assoc->getLocalTag(), oldTagOfA);
  a->assoc->connect();
  Exchange();
  EXPECT_EQ(a->assoc->getState(), QV_ASSOC_ESTABLISHED);
  EXPECT_EQ(b->assoc->getState(), QV_ASSOC_ESTABLISHED);
  EXPECT_EQ(b->assoc->getPeerTag(), a->assoc->getLocalTag());
  EXPECT_EQ(a->assoc->getPeerTag(), b->assoc->getLocalTag());
  EXPECT_EQ(b->assoc->getNextSendSequence(), 0u);
  // The three payloads from before the restart are still in the list and would spoil the count
  // below.
  a->data.clear();
  EXPECT_GT(b->assoc->send(a->address, p.data(), static_cast<uint32_t>(p.size())), 0);
  EXPECT_GT(a->assoc->send(b->address, p.data(), static_cast<uint32_t>(p.size())), 0);
  a->Pump();
  EXPECT_EQ(a->data.size(), 1u);
  b->data.clear();
  b->Pump();
  EXPECT_EQ(b->data.size(), 1u) << "b's window started over";
}

TEST_F(DatagramAssociationTest, SilenceClosesDespiteKeepAlives) {
  Establish();
  int updates = 0;
  // The limit on the number of updates ends the loop if the association never closes.
  while (a->assoc->getState() == QV_ASSOC_ESTABLISHED && updates < 400) {
    Advance(0.5);
    a->assoc->update();
    b->Pump();  // keep-alives reach b and keep nothing alive
    updates++;
  }
  EXPECT_EQ(a->assoc->getState(), QV_ASSOC_CLOSED);
  // After 240 steps of 0.5 s exactly 120 s have passed, which is not yet more than the limit; step
  // 241 makes it 120.5 s. Keep-alives go out every fifth step, at 2.5 s, and 241 / 5 gives 48
  // whole intervals.
  EXPECT_EQ(updates, 241) << "closed once more than 120 s passed without data";
  // One each time more than 2 s passed since the last: every fifth half-second step.
  EXPECT_EQ(b->CountSeen(QV_CHUNK_KEEP_ALIVE), 48);
  // b has been just as silent but was never updated in the loop, and the passing of time alone
  // does not change its state. The update() that follows closes it.
  EXPECT_EQ(b->assoc->getState(), QV_ASSOC_ESTABLISHED);
  b->assoc->update();
  EXPECT_EQ(b->assoc->getState(), QV_ASSOC_CLOSED) << "keep-alives did not restart b's silence either";
}

TEST_F(DatagramAssociationTest, DataKeepsAnAssociationAliveAndAnUnresolvedHandleClosesIt) {
  Establish();
  const std::vector<uint8_t> p = Payload("", "tick");
  // 100 steps of 2 s are 200 s, well beyond the 120 s of silence that would close a. Receiving is
  // what counts here: a itself sends no data.
  for (int i = 0; i < 100; i++) {
    Advance(2.0);
    b->assoc->send(a->address, p.data(), static_cast<uint32_t>(p.size()));
    a->Pump();
    a->assoc->update();
  }
  EXPECT_EQ(a->assoc->getState(), QV_ASSOC_ESTABLISHED) << "200 s with data";
  // Data has just arrived, so silence cannot be the reason for the close that follows; the
  // handle's status is.
  a->assoc->getHandle()->setStatus(QV_HANDLE_CLOSED);
  a->assoc->update();
  EXPECT_EQ(a->assoc->getState(), QV_ASSOC_CLOSED);
}

TEST_F(DatagramAssociationTest, InitIsSentAHundredAndTwentyOneTimesThenTheAssociationCloses) {
  // With the default of 120 s, silence would end the test at update 119, when 119 * 1.01 s is
  // 120.19 s, before the tries are used up.
  a->Make(*b, true, 1000.0f);  // silence would close it first otherwise
  b->Make(*a, false);
  a->assoc->connect();
  int updates = 0;
  while (a->assoc->getState() == QV_ASSOC_INIT_SENT && updates < 400) {
    Advance(1.01);
    a->assoc->update();
    b->Pump(false);  // nobody answers
    updates++;
  }
  EXPECT_EQ(a->assoc->getState(), QV_ASSOC_CLOSED);
  // connect() sends the first INIT and updates 1 to 120 send one more each, which makes 121.
  // Update 121 finds the tries used up and closes instead of sending.
  EXPECT_EQ(b->CountSeen(QV_CHUNK_INIT), 121);
  EXPECT_EQ(updates, 121);
}

TEST_F(DatagramAssociationTest, KindsThatCannotWorkTogetherNeverOpen) {
  struct Case {
    uint32_t cipher, hash, mac;
    bool usable;
  } cases[] = {
      {0, 0, 0, true},   {3, 0, 0, true},  {0, 2, 2, true},  {2, 0, 0, false}, {0, 1, 0, false},
      {0, 3, 0, false},  {1, 2, 0, false}, {0, 0, 1, false}, {9, 0, 0, false}, {0, 9, 0, false},
  };
  // An unusable combination still gives an association object, but connect() on it sends nothing
  // and leaves it closed.
  for (const Case& c : cases) {
    a->Make(*b, true, QV_ASSOC_DEFAULT_TIMEOUT_SECONDS, c.cipher, c.hash, c.mac);
    EXPECT_EQ(a->assoc->isUsable(), c.usable) << c.cipher << c.hash << c.mac;
    // CountSeen() looks at everything recorded so far, so INITs from earlier rows have to go
    // first.
    b->seen.clear();
    a->assoc->connect();
    b->Pump(false);
    EXPECT_EQ(b->CountSeen(QV_CHUNK_INIT), c.usable ? 1 : 0) << c.cipher << c.hash << c.mac;
    EXPECT_EQ(a->assoc->getState(), c.usable ? QV_ASSOC_INIT_SENT : QV_ASSOC_CLOSED);
  }
}

TEST_F(DatagramAssociationTest, CutDatagramsChangeNothing) {
  const std::vector<Datagram> recorded = RecordedExchange();
  ASSERT_GE(recorded.size(), 4u);
  for (Endpoint* e : {a.get(), b.get()}) {
    const uint16_t local = e->assoc->getLocalTag();
    const uint16_t peer = e->assoc->getPeerTag();
    for (const Datagram& d : recorded) {
      // Goes through each shorter length from 0, an empty datagram, to one byte less than the
      // whole. Both sides get the cuts of all recorded datagrams, including those they sent
      // themselves.
      for (size_t cut = 0; cut < d.bytes.size(); cut++) {
        Datagram part{d.from, std::vector<uint8_t>(d.bytes.begin(), d.bytes.begin() + static_cast<long>(cut))};
        EXPECT_EQ(e->Deliver(part), QV_ASSOC_NO_DATA) << int(d.bytes[0]) << " cut at " << cut;
      }
    }
    EXPECT_EQ(e->assoc->getState(), QV_ASSOC_ESTABLISHED);
    EXPECT_EQ(e->assoc->getLocalTag(), local);
    EXPECT_EQ(e->assoc->getPeerTag(), peer);
  }
  // Nothing was waiting on the sockets before the cuts were delivered, so a datagram found now
  // would have to be an answer to one of them.
  EXPECT_EQ(a->Pump(false) + b->Pump(false), 0) << "no cut drew an answer";
}

// The recorded handshake and data replayed with another tag in the header, and an ABORT that
// names the wrong tag: no datagram is delivered, closes or re-tags either side.
TEST_F(DatagramAssociationTest, ForgedTagsChangeNothing) {
  std::vector<Datagram> forged = RecordedExchange();
  ASSERT_GE(forged.size(), 4u);
  for (Datagram& d : forged) {
    ASSERT_GE(d.bytes.size(), QV_CHUNK_HEADER_SIZE);
    // Bytes 2 and 3 of the chunk header hold the tag. XOR with values other than zero makes sure
    // that both bytes differ from what was recorded.
    d.bytes[2] ^= 0x5A;
    d.bytes[3] ^= 0xA5;
  }
  for (Endpoint* e : {a.get(), b.get()}) {
    qvAbortChunk abort;
    // Flipping the lowest bit gives a tag that is certain to differ from the real one. The rest of
    // the ABORT is well formed, so the tag is the sole reason to refuse it.
    abort.tag = static_cast<uint16_t>(e->assoc->getLocalTag() ^ 1);
    abort.keyId = kKeyId;
    Datagram d{e == a.get() ? b->address : a->address, std::vector<uint8_t>(QV_ABORT_CHUNK_SIZE)};
    uint32_t at = 0;
    ASSERT_TRUE(abort.serialize(d.bytes.data(), QV_ABORT_CHUNK_SIZE, at));
    forged.push_back(d);
  }
  ASSERT_GE(forged.size(), 6u);
  for (Endpoint* e : {a.get(), b.get()}) {
    const uint16_t local = e->assoc->getLocalTag();
    const uint16_t peer = e->assoc->getPeerTag();
    for (const Datagram& d : forged) {
      EXPECT_EQ(e->Deliver(d), QV_ASSOC_NO_DATA) << int(d.bytes[0]);
      EXPECT_EQ(e->assoc->getState(), QV_ASSOC_ESTABLISHED) << int(d.bytes[0]);
    }
    EXPECT_EQ(e->assoc->getLocalTag(), local);
    EXPECT_EQ(e->assoc->getPeerTag(), peer);
  }
  EXPECT_TRUE(a->data.empty() && b->data.empty());
  // The ABORT with the right tag does close: the forged ones failed on their tag alone.
  qvAbortChunk abort;
  abort.tag = b->assoc->getLocalTag();
  abort.keyId = kKeyId;
  Datagram d{a->address, std::vector<uint8_t>(QV_ABORT_CHUNK_SIZE)};
  uint32_t at = 0;
  ASSERT_TRUE(abort.serialize(d.bytes.data(), QV_ABORT_CHUNK_SIZE, at));
  b->Deliver(d);
  EXPECT_EQ(b->assoc->getState(), QV_ASSOC_CLOSED);
}

}  // namespace

namespace {

// The first line of a running test peer, read as it comes.
std::string ReadLine(FILE* pipe) {
  // Waits until the peer has written a line. The end of its output gives an empty string, which
  // the loops below take as their sign to stop; a line holds up to 255 characters.
  char line[256];
  if (!fgets(line, sizeof(line), pipe)) return std::string();
  std::string text(line);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string Hex(const uint8_t* bytes, size_t count) {
  return q7test::QvHex(bytes, count);
}

// Polls until the predicate holds or ten seconds pass; the peer answers within milliseconds.
template <class Done>
bool PumpUntil(Endpoint& e, Done done) {
  // The deadline is looked at only when nothing was waiting, and it needs a clock that runs.
  // update() is not called here, so a lost datagram is not sent again and ends in a false result.
  const uint64_t deadline = qvClock::getMilliseconds() + 10000;
  while (!done()) {
    if (e.Pump() == 0) {
      if (qvClock::getMilliseconds() > deadline) return false;
      qvClock::sleep(1);
    }
  }
  return true;
}

// The real clock: the independent peer keeps its own.
class IndependentPeerTest : public q7test::QvMemoryTest {};

TEST_F(IndependentPeerTest, HandshakeDataReplayAndForgeryAgainstAnIndependentResponder) {
  // The session key is the same in both rows and the id the peer knows it by differs in the
  // second, so that handshake has to end in an ABORT.
  struct Case {
    const char* what;
    uint64_t peerKeyId;
    bool established;
  } cases[] = {{"same session key", 0x1122334455667788ull, true}, {"another key id", 0x99ull, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Endpoint a;
    ASSERT_TRUE(a.Open(true));
    const qvSessionKeyId peerId = Id(c.peerKeyId);
    const qvSessionKey key = Key(0x5A);
    // The peer takes its role, the 8 bytes of the key id and the 16 bytes of the key on the
    // command line, the last two in hex. Its standard output is what the pipe reads.
    const std::string command = std::string(Q7_SYSTEM_PYTHON) + " " + Q7_SOURCE_DIR +
                                "/tools/testpeers/assoc_peer.py respond " + Hex(peerId.bytes, 8) + " " +
                                Hex(key.bytes, 16);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    const std::string first = ReadLine(pipe);
    ASSERT_EQ(first.rfind("port ", 0), 0u) << first;
    qvSocketAddress peerAddress("127.0.0.1");
    // The peer chooses its own port and announces it first, as in "port 40000". The 5 characters
    // before the number are skipped.
    peerAddress.setPort(static_cast<uint16_t>(std::stoi(first.substr(5))));

    // The responder's record: known here by its address alone.
    Endpoint b;
    // This endpoint is never opened and has no association. It just carries the address and the
    // record that Make() needs to describe the peer.
    b.address = peerAddress;
    b.own = new qvPeerAddress();
    ASSERT_TRUE(b.own->initFromAddresses(nullptr, 0, 0, peerAddress, QV_NAT_OPEN));
    a.Make(b, true);
    a.assoc->connect();
    ASSERT_TRUE(PumpUntil(a, [&] { return a.assoc->getState() != QV_ASSOC_INIT_SENT &&
                                           a.assoc->getState() != QV_ASSOC_COOKIE_ECHO_SENT; }));
    if (!c.established) {
      EXPECT_EQ(a.assoc->getState(), QV_ASSOC_CLOSED);
      EXPECT_EQ(a.CountSeen(QV_CHUNK_ABORT), 1);
      std::vector<std::string> lines;
      // The output is read to its end before pclose(), which then waits for the process and gives
      // its exit status; 0 means the peer ended normally.
      for (std::string line; !(line = ReadLine(pipe)).empty();) lines.push_back(line);
      EXPECT_EQ(pclose(pipe), 0);
      EXPECT_EQ(lines, (std::vector<std::string>{"init", "abort"}));
      continue;
    }
    ASSERT_EQ(a.assoc->getState(), QV_ASSOC_ESTABLISHED);
    const std::vector<uint8_t> p = Payload("enciphered by us", "in clear");
    ASSERT_GT(a.assoc->send(peerAddress, p.data(), static_cast<uint32_t>(p.size())), 0);
    // The peer answers with its copy, the same again, and one with a changed MAC.
    ASSERT_TRUE(PumpUntil(a, [&] { return a.CountSeen(QV_CHUNK_DATA) == 3; }));
    // Three DATA chunks were seen and one was accepted. seen counts what arrived, data what the
    // association let through.
    ASSERT_EQ(a.data.size(), 1u) << "the replay and the forgery are refused";
    EXPECT_EQ(a.data[0], p);
    EXPECT_EQ(a.assoc->getState(), QV_ASSOC_ESTABLISHED);
    std::vector<std::string> lines;
    for (std::string line; !(line = ReadLine(pipe)).empty();) lines.push_back(line);
    EXPECT_EQ(pclose(pipe), 0);
    // The peer reports the payload length it recovered: 2 length bytes, 16 of secret and 8 in
    // clear make "data 26".
    const std::vector<std::string> expected = {"init", "echo ok", "data " + std::to_string(p.size())};
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
