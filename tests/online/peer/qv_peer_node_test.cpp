// Two peer stacks as processes of their own (tests/support/qv_peer_node.cpp), every datagram
// between them through a relay that drops, repeats and holds back some: reliable messages
// arrive once and in order, unreliable ones newest-only.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "support/child_pipes.h"
#include "support/qv_lossy_relay.h"

namespace {

// Owns a child process and the two pipe ends to it, so it cannot be copied: two owners would close
// the same descriptors and wait for the same process. A start that fails at any point leaves
// m_record empty, which is what Ready() reports.
class PeerNode {
 public:
  PeerNode() {
    const char* const argv[] = {Q7_PEER_NODE, nullptr};
    if (!q7test::StartChild(argv, &m_pid, &m_stdin, &m_stdout)) return;
    const std::string ready = NextLine(20000);
    unsigned port = 0;
    char record[2 * 37 + 1] = {};
    // The width 74 is two hex digits for each of 37 bytes, and the buffer has one more for the
    // terminating zero. A result of 2 means that both port and record were read; otherwise the
    // node stays not ready.
    if (std::sscanf(ready.c_str(), "{\"ready\":%u,\"record\":\"%74[0-9a-f]\"}", &port, record) == 2) {
      m_address = qvSocketAddress("127.0.0.1");
      m_address.setPort(static_cast<uint16_t>(port));
      m_record = record;
    }
  }
  ~PeerNode() {
    Finish();
    // The output pipe closes only after Finish, so the node can still write while it is ending.
    if (m_stdout >= 0) close(m_stdout);
  }
  // Closes the node's input, which ends it; true when it ended by returning 0.
  bool Finish() {
    if (m_stdin >= 0) close(m_stdin);
    // With m_stdin and m_pid at -1, a second call, such as the destructor's after a test's own,
    // closes nothing, waits for nothing and returns false.
    m_stdin = -1;
    int status = -1;
    // An upper bound: a node that does not end within ten seconds is killed and fails.
    for (int waited = 0; m_pid > 0; waited++) {
      const pid_t r = waitpid(m_pid, &status, WNOHANG);
      if (r == m_pid) break;
      if (r < 0 || waited == 10000) {
        kill(m_pid, SIGKILL);
        // The killed process is still waited for, so no zombie is left behind.
        waitpid(m_pid, nullptr, 0);
        status = -1;
        break;
      }
      usleep(1000);
    }
    m_pid = -1;
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  PeerNode(const PeerNode&) = delete;
  PeerNode& operator=(const PeerNode&) = delete;

  bool Ready() const { return !m_record.empty(); }
  const qvSocketAddress& Address() const { return m_address; }
  const std::string& Record() const { return m_record; }

  bool Tell(const std::string& line) {
    const std::string l = line + "\n";
    // A partial write counts as failure, since the node would be left with half a line.
    return write(m_stdin, l.data(), l.size()) == static_cast<ssize_t>(l.size());
  }
  // The next whole line, waiting at most the given time; empty when none came.
  std::string NextLine(int timeoutMs) {
    for (;;) {
      // Bytes after the first newline stay buffered, so one read that brings several lines serves
      // later calls without polling. An unfinished line stays too, until its rest arrives.
      const size_t end = m_buffered.find('\n');
      if (end != std::string::npos) {
        std::string line = m_buffered.substr(0, end);
        m_buffered.erase(0, end + 1);
        return line;
      }
      pollfd p = {m_stdout, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return std::string();
      char chunk[4096];
      const ssize_t n = read(m_stdout, chunk, sizeof(chunk));
      // The end of the node's output gives an empty string as well, so callers cannot tell it from
      // a time-out.
      if (n <= 0) return std::string();
      m_buffered.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  pid_t m_pid = -1;
  int m_stdin = -1, m_stdout = -1;
  std::string m_buffered;
  qvSocketAddress m_address;
  std::string m_record;
};

std::string Text(const qvSocketAddress& address) {
  char text[64];
  address.toString(text, sizeof(text));
  return text;
}

const char* kKeyLine = "{\"op\":\"key\",\"id\":\"0102030405060708\",\"key\":\"42424242424242424242424242424242\"}";

// The text of a message line, empty for any other line.
std::string MessageText(const std::string& line) {
  const std::string head = "{\"event\":\"message\",\"text\":\"";
  // The two extra characters are the closing quote and brace. The size check keeps the length
  // below from wrapping: a 31-character line with the text u5 gives 31 - 27 - 2 = 2.
  if (line.rfind(head, 0) != 0 || line.size() < head.size() + 2) return std::string();
  return line.substr(head.size(), line.size() - head.size() - 2);
}

class PeerNodeTest : public q7test::QvMemoryTest {};

TEST_F(PeerNodeTest, TwoNodesThroughALossyRelayKeepReliableOrderAndUnreliableNewestOnly) {
  PeerNode a, b;
  ASSERT_TRUE(a.Ready());
  ASSERT_TRUE(b.Ready());
  q7test::QvLossyRelay relay;
  ASSERT_TRUE(relay.Open(a.Address(), b.Address()));
  // The faults are on before the connection is opened, so connecting has to survive them too.
  relay.SetFaults({0.05, 0.10, 0.10}, 7);
  ASSERT_TRUE(a.Tell(kKeyLine));
  ASSERT_TRUE(b.Tell(kKeyLine));
  // The record is b's, but the address given is the relay's side for a, so a's datagrams go to the
  // relay and not straight to b.
  ASSERT_TRUE(a.Tell("{\"op\":\"open\",\"record\":\"" + b.Record() + "\",\"id\":\"0102030405060708\",\"at\":\"" +
                     Text(relay.AddressForA()) + "\"}"));
  // Time-outs are upper bounds: on loopback each step takes milliseconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool connected = false;
  while (!connected && std::chrono::steady_clock::now() < deadline) {
    // Datagrams move on only when the relay is pumped on this thread, so the wait for a line is
    // kept to one millisecond.
    relay.Pump();
    const std::string line = a.NextLine(1);
    ASSERT_EQ(line.find("error"), std::string::npos) << line;
    connected = line == "{\"event\":\"connected\"}";
  }
  ASSERT_TRUE(connected);

  const int kReliable = 200, kUnreliable = 200;
  for (int i = 0; i < kReliable; i++) {
    // The dots make the reliable messages longer and mark where the name ends; the reader cuts the
    // text at the first one.
    ASSERT_TRUE(a.Tell("{\"op\":\"send\",\"reliable\":1,\"text\":\"r" + std::to_string(i) + std::string(100, '.') + "\"}"));
    ASSERT_TRUE(a.Tell("{\"op\":\"send\",\"reliable\":0,\"text\":\"u" + std::to_string(i) + "\"}"));
  }
  std::vector<std::string> reliable;
  std::vector<int> unreliable;
  while (reliable.size() < static_cast<size_t>(kReliable) && std::chrono::steady_clock::now() < deadline) {
    relay.Pump();
    // The first call waits a millisecond, the others take only what is already there, so the relay
    // is soon pumped again.
    for (std::string line = b.NextLine(1); !line.empty(); line = b.NextLine(0)) {
      const std::string text = MessageText(line);
      ASSERT_FALSE(text.empty()) << line;
      if (text[0] == 'r') reliable.push_back(text.substr(0, text.find('.')));
      if (text[0] == 'u') unreliable.push_back(std::stoi(text.substr(1)));
    }
    // After connecting, a is expected to print nothing; any line ends the test and is shown.
    const std::string fromA = a.NextLine(0);
    ASSERT_TRUE(fromA.empty()) << fromA;
  }
  ASSERT_EQ(reliable.size(), static_cast<size_t>(kReliable));
  for (int i = 0; i < kReliable; i++) ASSERT_EQ(reliable[i], "r" + std::to_string(i));
  ASSERT_FALSE(unreliable.empty());
  // Strictly greater rules out repeats as well as late arrivals; gaps are allowed.
  for (size_t i = 1; i < unreliable.size(); i++) ASSERT_GT(unreliable[i], unreliable[i - 1]);
  EXPECT_LT(unreliable.size(), static_cast<size_t>(kUnreliable));
  // Without these counts a run in which the relay did no harm would pass and prove little.
  EXPECT_GT(relay.Dropped(), 0u);
  EXPECT_GT(relay.Duplicated(), 0u);
  EXPECT_GT(relay.Reordered(), 0u);
  EXPECT_TRUE(a.Finish());
  EXPECT_TRUE(b.Finish());
}

}  // namespace
