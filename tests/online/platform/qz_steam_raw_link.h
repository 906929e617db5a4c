#pragma once
// Another user's link to the test platform service as a bare socket: frames of a u32
// little-endian length and a JSON text, written and read by the test itself.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "online/platform/qz_steam.h"

namespace q7test {

class RawLink {
 public:
  explicit RawLink(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) m_fd = -1;
  }
  ~RawLink() {
    if (m_fd >= 0) close(m_fd);
  }
  void Send(const std::string& text) {
    const uint32_t length = static_cast<uint32_t>(text.size());
    std::string frame(reinterpret_cast<const char*>(&length), 4);
    frame += text;
    ASSERT_EQ(write(m_fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }
  // Reads until a frame holding the text arrives (the engine pumped meanwhile); "" on timeout.
  std::string WaitFor(const std::string& needle) {
    for (int tries = 0; tries < 3000; tries++) {
      while (m_buffer.size() >= 4) {
        uint32_t length = 0;
        memcpy(&length, m_buffer.data(), 4);
        if (m_buffer.size() < 4 + length) break;
        std::string frame = m_buffer.substr(4, length);
        m_buffer.erase(0, 4 + length);
        if (frame.find(needle) != std::string::npos) return frame;
      }
      pollfd p = {m_fd, POLLIN, 0};
      if (poll(&p, 1, 1) > 0) {
        char bytes[4096];
        const ssize_t got = read(m_fd, bytes, sizeof(bytes));
        if (got <= 0) return "";
        m_buffer.append(bytes, static_cast<size_t>(got));
      }
      QZSteam_RunCallbacks();
    }
    return "";
  }
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
  std::string m_buffer;
};

}  // namespace q7test
