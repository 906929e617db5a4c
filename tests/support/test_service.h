#pragma once
// One of the project's test services (tools/testpeers/<script>) for a fixture: started with
// Debian's Python, its "READY port=N" line awaited, its control port (JSON lines) at hand, and
// ended by closing its standard input.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/child_pipes.h"

namespace q7test {

class TestService {
 public:
  explicit TestService(const std::string& script) {
    const std::string path = std::string(Q7_SOURCE_DIR) + "/tools/testpeers/" + script;
    const char* const argv[] = {Q7_SYSTEM_PYTHON, path.c_str(), nullptr};
    if (!StartChild(argv, &m_pid, &m_stdin, &m_stdout)) return;
    const std::string ready = ReadLine(m_stdout, 20000);
    unsigned port = 0, control = 0, tls = 0;
    if (sscanf(ready.c_str(), "READY port=%u control=%u tls=%u", &port, &control, &tls) >= 1) {
      m_port = static_cast<uint16_t>(port);
      m_controlPort = static_cast<uint16_t>(control);
      m_tlsPort = static_cast<uint16_t>(tls);
    }
  }
  ~TestService() {
    if (m_control >= 0) close(m_control);
    if (m_stdin >= 0) close(m_stdin);
    if (m_pid > 0) {
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
    if (m_stdout >= 0) close(m_stdout);
  }
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  uint16_t port() const { return m_port; }
  // A service's second, TLS port (0 when it has none).
  uint16_t tlsPort() const { return m_tlsPort; }
  std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

  // Sends one JSON line to the control port; the service's one-line answer.
  std::string Control(const std::string& json) {
    if (m_control < 0) {
      m_control = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_port = htons(m_controlPort);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (connect(m_control, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return "";
    }
    const std::string line = json + "\n";
    if (write(m_control, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    return ReadLine(m_control, 20000);
  }

 private:
  static std::string ReadLine(int fd, int timeoutMs) {
    std::string line;
    char c;
    while (true) {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, timeoutMs) <= 0) return line;
      if (read(fd, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }

  pid_t m_pid = -1;
  int m_stdin = -1, m_stdout = -1, m_control = -1;
  uint16_t m_port = 0, m_controlPort = 0, m_tlsPort = 0;
};

}  // namespace q7test
