// The lobby link against a loopback server played by the test: the hello, the login frame,
// encrypted frames both ways, keep-alives and time-outs on the driven clock, and every fault of
// the server closing the link (never the process).

#include "online/services/qv_lobby_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "online/services/foundation/qv_clock.h"
#include "online/services/foundation/qv_log.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_lobby_test_frames.h"

namespace {

using q7test::QvLobbyKeys;
using q7test::QvPut32;
using q7test::QvServerFrame;

// The link's clock. SetUp registers it at 1000000 ticks a second, so one tick is a microsecond and
// adding 41000000 moves time on by 41 s without any waiting.
uint64_t s_ticks;
uint64_t DrivenTicks() { return s_ticks; }

// Grows by one line for each logged text. It is static and outlives a test, so the fault test
// clears it before each case to match only that case's lines.
std::string s_log;
void KeepLog(const char* text) { s_log += std::string(text) + "\n"; }

// Counts the callbacks so that a test can tell "once" from "at least once". The references passed
// in are dropped on return, so the listener never keeps a link alive.
struct CountingListener : qvLobbyConnectionListener {
  int connects = 0, failures = 0, disconnects = 0;
  void onConnect(qvReference<qvLobbyConnection>) override { connects++; }
  void onConnectFailed(qvReference<qvLobbyConnection>) override { failures++; }
  void onDisconnect(qvReference<qvLobbyConnection>) override { disconnects++; }
};

class QvLobbyConnectionTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    s_ticks = 1000000;
    qvClock::setCounterSource(DrivenTicks, 1000000);
    // sin_port stays 0 from the zeroed address, so the kernel picks a free port, and getsockname
    // reads the chosen one back. Tests running side by side therefore do not fight over a fixed
    // port.
    listenSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listenSocket, 4), 0);
    socklen_t size = sizeof(address);
    getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  void TearDown() override {
    // Both references go before the base class's TearDown runs. As members they would otherwise
    // live until the fixture is destroyed, which is after TearDown.
    buffer.reset();
    connection.reset();
    if (server >= 0) close(server);
    close(listenSocket);
    qvClock::setCounterSource(nullptr, 0);
    QvMemoryTest::TearDown();
  }

  // A link whose TCP connection stands and whose hello the server has read.
  void Connect() {
    char text[32];
    snprintf(text, sizeof(text), "127.0.0.1:%u", port);
    // 0x3FFFF, or 262143 bytes, is the largest size given for both directions. The hello repeats
    // it, and the tests treat 0x40000 as the first length refused.
    connection = new qvLobbyConnection(qvSocketAddress(text), &listener, true, 0x3FFFF, 0x3FFFF);
    qvLobbyLoginInfo login = {};
    login.wordA = 0x01020304;
    for (int i = 0; i < 128; i++) login.serverTicket[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(connection->connect(login));
    // This accept blocks, but the kernel completes a loopback handshake against the listen queue,
    // so the client need not be polled first. Link state 2, awaited below, is the connected one.
    server = accept(listenSocket, nullptr, nullptr);
    ASSERT_GE(server, 0);
    for (int i = 0; i < 100 && connection->getLinkState() != 2; i++) Poll();
    ASSERT_EQ(listener.connects, 1);
    hello = Read(QV_LOBBY_HELLO_SIZE);
  }
  // Skips the login exchange by handing the link the test's own MAC and AES keys for each
  // direction, so that encrypted frames can be tested without a valid server proof.
  void Secure() {
    Connect();
    connection->secureForTest(keys.clientMac, keys.serverMac, keys.clientAes, keys.serverAes);
  }
  // One poll; the message it delivered, if any.
  bool Poll() {
    // A type of 0 stands for "nothing delivered", and the reset releases the previous message.
    // Callers may thus look at type and buffer after any poll without seeing old values.
    type = 0;
    buffer.reset();
    return connection->receiveFrame(type, buffer);
  }
  // Polls until a message comes or the link closes.
  bool PollUntilMessage() {
    // At most 200 rounds with a wait of up to 1 ms each. False means either that the link closed
    // (state 4) or that the rounds ran out, so callers check the status afterwards.
    for (int i = 0; i < 200; i++) {
      if (Poll()) return true;
      if (connection->getLinkState() == 4) return false;
      pollfd p = {server, POLLIN, 0};
      ::poll(&p, 1, 1);
    }
    return false;
  }
  // The bytes must go out in one write call; a short write fails the test. It returns nothing
  // because ASSERT macros need a void function.
  void Write(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(write(server, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Returns fewer than count bytes when the peer closes or when 400 rounds of up to 5 ms pass
  // without enough data. Callers compare the size before they index into the result.
  std::vector<uint8_t> Read(size_t count) {
    std::vector<uint8_t> out(count);
    size_t got = 0;
    for (int i = 0; i < 400 && got < count; i++) {
      pollfd p = {server, POLLIN, 0};
      if (::poll(&p, 1, 5) > 0) {
        const ssize_t n = read(server, out.data() + got, count - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      } else {
        Poll();  // let the client flush
      }
    }
    out.resize(got);
    return out;
  }

  int listenSocket = -1, server = -1;
  uint16_t port = 0;
  CountingListener listener;
  qvReference<qvLobbyConnection> connection;
  QvLobbyKeys keys;
  std::vector<uint8_t> hello;
  uint8_t type = 0;
  qvReference<qvByteBuffer> buffer;
};

TEST_F(QvLobbyConnectionTest, TheHelloThenTheLoginFrameOfFixedSize) {
  Connect();
  ASSERT_EQ(hello.size(), 28u);
  // Little-endian words: c8000000 is 200, d2000000 is 210 and ffff0300 is 0x3FFFF, the limit given
  // to the constructor. The last 8 of the 28 bytes are not compared.
  EXPECT_EQ(q7test::QvHex(hello.data(), 20), "c8000000" "c8000000" "d2000000" "d2000000" "ffff0300");
  EXPECT_EQ(connection->getStatus(), 1u);
  std::vector<uint8_t> serverHello;
  // The length counts what follows it: marker 0xAB, type 129, a 4-byte 210 and 16 bytes make 1 + 1
  // + 4 + 16 = 22.
  QvPut32(serverHello, 22);
  serverHello.push_back(0xAB);
  serverHello.push_back(129);
  QvPut32(serverHello, 210);
  for (int i = 0; i < 16; i++) serverHello.push_back(static_cast<uint8_t>(i));
  Write(serverHello);
  for (int i = 0; i < 50 && connection->getSecureState() != 2; i++) Poll();
  const std::vector<uint8_t> login = Read(153);
  // 153 is the 4-byte length word plus its value 149. Marker and type take 2 of those and the blob
  // 139, which leaves 8 for the proof.
  ASSERT_EQ(login.size(), 153u);
  EXPECT_EQ(q7test::QvHex(login.data(), 6), "95000000" "ab82");  // L = 149: the 139-byte blob and the proof
  // The server's proof must match: a wrong one closes.
  std::vector<uint8_t> accepted;
  // The length 10 is marker, type 131 and an 8-byte proof. The resize to 14 fills those 8 bytes
  // with 0x55, which cannot be expected to match.
  QvPut32(accepted, 10);
  accepted.push_back(0xAB);
  accepted.push_back(131);
  accepted.resize(14, 0x55);
  Write(accepted);
  EXPECT_FALSE(PollUntilMessage());
  EXPECT_EQ(connection->getStatus(), 4u);
  EXPECT_EQ(listener.disconnects, 1);
}

TEST_F(QvLobbyConnectionTest, RequestsAreFramedPaddedAndAuthenticated) {
  Secure();
  struct Case {
    uint32_t payload, frame;
  };
  // The plaintext is a 4-byte length, a type byte and the payload, padded to a multiple of 16; the
  // frame adds 34 bytes. A payload of 11 fills 16 exactly and gives 50, while 12 needs 17, so 32,
  // and gives 66.
  const Case cases[] = {{0, 50}, {11, 50}, {12, 66}};
  for (const Case& c : cases) {
    qvReference<qvTaskByteBuffer> request = new qvTaskByteBuffer(64, true);
    for (uint32_t i = 0; i < c.payload; i++) request->writeRaw("\x07", 1);
    ASSERT_TRUE(connection->sendEncrypted(qvReference<qvByteBuffer>(request.get()), c.payload));
    const std::vector<uint8_t> frame = Read(c.frame);
    ASSERT_EQ(frame.size(), c.frame) << c.payload;
    const std::vector<uint8_t> plain = q7test::QvOpenClientFrame(keys, frame.data(), c.frame);
    ASSERT_EQ(plain.size(), c.frame - 34) << c.payload;
    // Only the low byte of the length is compared, which is enough because the payloads are below
    // 256. Byte 4 is the request's type.
    EXPECT_EQ(plain[0], c.payload);
    EXPECT_EQ(plain[4], 134);
    for (uint32_t i = 5 + c.payload; i < plain.size(); i++) EXPECT_EQ(plain[i], 0) << "padding " << i;
  }
  // Over the maximum payload: not queued.
  qvReference<qvTaskByteBuffer> big = new qvTaskByteBuffer(16, true);
  // 0x40000 is one more than the 0x3FFFF limit set in Connect.
  EXPECT_FALSE(connection->sendEncrypted(qvReference<qvByteBuffer>(big.get()), 0x40000));
}

TEST_F(QvLobbyConnectionTest, ServerFramesDeliverTheirMessageAlsoByteByByte) {
  Secure();
  const std::vector<uint8_t> first = QvServerFrame(keys, 1, 1, {3, 9});
  // One byte per write and poll makes the link keep a partial frame between polls, through the
  // length word as well as the body. The loop ends once a message is out.
  for (uint8_t byte : first) {
    Write({byte});
    Poll();
    if (type) break;
  }
  ASSERT_EQ(type, 1);
  ASSERT_TRUE(buffer);
  uint8_t value = 0;
  // The payload is 3 and 9, yet the value read is 9: the first byte is consumed as the value's
  // type tag.
  EXPECT_TRUE(buffer->readUChar8(value));
  EXPECT_EQ(value, 9);
  // An empty frame between two messages is a keep-alive.
  Write({0, 0, 0, 0});
  // This frame carries on with 2 after the first frame's 1, so the keep-alive in between must not
  // use up a counter value.
  Write(QvServerFrame(keys, 2, 2, {1}));
  ASSERT_TRUE(PollUntilMessage());
  EXPECT_EQ(type, 2);
  EXPECT_EQ(connection->getStatus(), 2u);
}

TEST_F(QvLobbyConnectionTest, EveryFaultOfTheServerClosesTheLinkOnce) {
  struct Case {
    const char* name;
    std::vector<uint8_t> (*frames)(const QvLobbyKeys&);
    const char* text;
  };
  // Lengths are little-endian: 0, 0, 4, 0 is 0x40000, one past the limit. The payload length 12 is
  // wrong because a 16-byte plaintext has room for 11 after its 5 header bytes.
  const Case cases[] = {
      {"repeated counter with a right MAC",
       [](const QvLobbyKeys& k) {
         std::vector<uint8_t> a = QvServerFrame(k, 1, 1, {1}), b = QvServerFrame(k, 1, 1, {1});
         a.insert(a.end(), b.begin(), b.end());
         return a;
       },
       "Bad recv counter"},
      {"bad MAC", [](const QvLobbyKeys& k) { return QvServerFrame(k, 1, 1, {1}, 0xFFFFFFFFu, true); }, "HMAC mismatch"},
      {"payload length past the plaintext", [](const QvLobbyKeys& k) { return QvServerFrame(k, 1, 1, {1}, 12); }, "Bad frame/payload size"},
      {"ciphertext not a multiple of 16",
       [](const QvLobbyKeys& k) {
         std::vector<uint8_t> f = QvServerFrame(k, 1, 1, {1});
         // The extra byte goes in ahead of the last eight, and the length byte rises by one to
         // cover it. The frame is therefore received whole and fails on its ciphertext size, not
         // on its framing.
         f.insert(f.end() - 8, 0);
         f[0]++;
         return f;
       },
       "Bad frame/payload size"},
      {"unknown frame type", [](const QvLobbyKeys&) { return std::vector<uint8_t>{2, 0, 0, 0, 0xAB, 140}; }, "unexpected frame type"},
      {"login accepted while secured", [](const QvLobbyKeys&) { return std::vector<uint8_t>{10, 0, 0, 0, 0xAB, 131, 0, 0, 0, 0, 0, 0, 0, 0}; }, "unexpected frame type"},
      {"length 0x40000", [](const QvLobbyKeys&) { return std::vector<uint8_t>{0, 0, 4, 0, 0xAB}; }, "frame too long"},
      {"length 0xFFFFFF", [](const QvLobbyKeys&) { return std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0, 0xAB}; }, "frame too long"},
      {"length too short for its type", [](const QvLobbyKeys&) { return std::vector<uint8_t>{1, 0, 0, 0, 0xAB}; }, "frame too short"},
      {"length too short for marker 1", [](const QvLobbyKeys&) { return std::vector<uint8_t>{5, 0, 0, 0, 1, 133, 0, 0, 0}; }, "frame too short"},
  };
  qvLogSetSubscriber(KeepLog);
  for (const Case& c : cases) {
    // Fresh counters and a fresh link for each case, so that one disconnect is expected every
    // time. The old server socket is closed first because Connect overwrites it.
    listener = {};
    if (server >= 0) close(server);
    Secure();
    s_log.clear();
    Write(c.frames(keys));
    // Drains good messages that precede the fault. In the repeated-counter case the first frame is
    // delivered and only the second closes the link.
    while (PollUntilMessage()) {
    }
    EXPECT_NE(s_log.find(c.text), std::string::npos) << c.name << ": " << s_log;
    EXPECT_EQ(connection->getStatus(), 4u) << c.name;
    EXPECT_EQ(listener.disconnects, 1) << c.name;
    EXPECT_FALSE(Poll()) << c.name;
  }
  qvLogSetSubscriber(nullptr);
}

TEST_F(QvLobbyConnectionTest, KeepAlivesAndTimeOutsFollowTheClock) {
  Secure();
  // 41 s on the driven clock with nothing sent makes the next poll send an empty frame, four zero
  // bytes.
  s_ticks += 41000000;
  Poll();
  const std::vector<uint8_t> keepAlive = Read(4);
  EXPECT_EQ(q7test::QvHex(keepAlive), "00000000");
  s_ticks += 80000000;  // 121 s since anything arrived
  Poll();
  EXPECT_EQ(connection->getStatus(), 4u);
  EXPECT_EQ(listener.disconnects, 1);

  // A connect that never completes closes after 30 s: a port with no listener refuses first
  // on loopback, so the failure is told either way, once.
  CountingListener quiet;
  qvReference<qvLobbyConnection> lost = new qvLobbyConnection(qvSocketAddress("127.0.0.1:1"), &quiet, true, 0x3FFFF, 0x3FFFF);
  qvLobbyLoginInfo login = {};
  lost->connect(login);
  uint8_t t;
  qvReference<qvByteBuffer> b;
  // Each round moves the driven clock by 1 s but real time by only 1 ms, so 50 rounds go past the
  // 30 s limit if no refusal has come by then.
  for (int i = 0; i < 50 && lost->getLinkState() != 4; i++) {
    s_ticks += 1000000;
    lost->receiveFrame(t, b);
    usleep(1000);
  }
  EXPECT_EQ(lost->getLinkState(), 4u);
  EXPECT_EQ(quiet.failures, 1);
  EXPECT_EQ(quiet.connects, 0);
}

TEST_F(QvLobbyConnectionTest, AConnectThatNeverCompletesClosesAfterThirtySeconds) {
  // A listener of backlog 0 whose queue is already full drops further handshakes, so a connect
  // to it stays in progress until the link gives it up.
  const int full = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(full, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(full, 0), 0);
  socklen_t size = sizeof(address);
  getsockname(full, reinterpret_cast<sockaddr*>(&address), &size);
  std::vector<int> fillers;
  // Nothing accepts these connections, so they stay in the queue. They are non-blocking because a
  // connect whose handshake is dropped would otherwise hold up the test.
  for (int i = 0; i < 4; i++) {
    const int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    connect(f, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    fillers.push_back(f);
  }
  // Real time, not the driven clock: the kernel needs a moment to settle the fillers' handshakes
  // before the link tries.
  usleep(20000);
  char text[32];
  snprintf(text, sizeof(text), "127.0.0.1:%u", ntohs(address.sin_port));
  CountingListener quiet;
  qvReference<qvLobbyConnection> pending = new qvLobbyConnection(qvSocketAddress(text), &quiet, true, 0x3FFFF, 0x3FFFF);
  qvLobbyLoginInfo login = {};
  ASSERT_TRUE(pending->connect(login));
  uint8_t t;
  qvReference<qvByteBuffer> b;
  struct Step {
    uint64_t at;  // microseconds after the connect
    uint32_t state;
  } const steps[] = {{1000000, 1}, {29000000, 1}, {30500000, 4}};
  // Steps are measured from this point and not from each other: the link is still connecting (1)
  // at 29 s and closed (4) at 30.5 s, which brackets the 30 s limit.
  const uint64_t start = s_ticks;
  for (const Step& step : steps) {
    s_ticks = start + step.at;
    pending->receiveFrame(t, b);
    EXPECT_EQ(pending->getLinkState(), step.state) << step.at;
  }
  EXPECT_EQ(quiet.failures, 1);
  EXPECT_EQ(quiet.connects, 0);
  for (int f : fillers) close(f);
  close(full);
}

}  // namespace
