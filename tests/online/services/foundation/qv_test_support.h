#pragma once
// The middleware tests' memory and test-service helpers: hooks over the C heap that count the
// live blocks (every test ends with none left), the bytes of a buffer as hex, and the test
// services' Python modules run as programs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "online/services/foundation/qv_byte_buffer.h"
#include "online/services/foundation/qv_memory.h"
#include "support/test_dir.h"

namespace q7test {

// Atomic: the reference-count tests release from several threads.
struct QvHookCounts {
  std::atomic<int> liveBlocks;
  std::atomic<int> allocations;
  std::atomic<int> nullFrees;
};

inline QvHookCounts& QvCounts() {
  static QvHookCounts counts;
  return counts;
}

inline void* QvCountingAllocate(size_t size) {
  QvCounts().liveBlocks++;
  QvCounts().allocations++;
  return malloc(size ? size : 1);
}

inline void QvCountingFree(void* p) {
  if (!p) {
    QvCounts().nullFrees++;
    return;
  }
  QvCounts().liveBlocks--;
  free(p);
}

inline void* QvCountingReallocate(void* p, size_t size) {
  if (!p) QvCounts().liveBlocks++;
  return realloc(p, size ? size : 1);
}

// Installs the counting hooks for the test and puts back what was there.
class QvMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_allocate = qvMemory::getAllocateHook();
    m_deallocate = qvMemory::getDeallocateHook();
    m_reallocate = qvMemory::getReallocateHook();
    QvCounts().liveBlocks = 0;
    QvCounts().allocations = 0;
    QvCounts().nullFrees = 0;
    qvMemory::setAllocateHook(QvCountingAllocate);
    qvMemory::setDeallocateHook(QvCountingFree);
    qvMemory::setReallocateHook(QvCountingReallocate);
  }
  void TearDown() override {
    EXPECT_EQ(QvCounts().liveBlocks, 0) << "middleware blocks left allocated";
    qvMemory::setAllocateHook(m_allocate);
    qvMemory::setDeallocateHook(m_deallocate);
    qvMemory::setReallocateHook(m_reallocate);
  }

 private:
  qvMemory::AllocateHook m_allocate = nullptr;
  qvMemory::DeallocateHook m_deallocate = nullptr;
  qvMemory::ReallocateHook m_reallocate = nullptr;
};

inline std::string QvHex(const void* bytes, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < count; i++) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

inline std::string QvHex(const std::vector<uint8_t>& bytes) { return QvHex(bytes.data(), bytes.size()); }

// What the buffer holds between its start and its write position.
inline std::string QvHex(const qvByteBuffer& buffer) { return QvHex(buffer.getData(), buffer.getDataSize()); }

inline std::vector<uint8_t> QvBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs a test-service module (tools/testpeers/<module>) with Debian's Python and its
// python3-cryptography, the input given on standard input; the lines it printed. Arguments are
// hex, numbers and fixed words from the tests themselves.
inline std::vector<std::string> QvRunTestPeer(const std::string& module, const std::string& args,
                                              const std::string& input = "") {
  const std::string inputPath = TestScratchDir("qv_peer_").string() + ".in";
  {
    std::ofstream in(inputPath);
    in << input;
  }
  const std::string command = std::string(Q7_SYSTEM_PYTHON) + " " + Q7_SOURCE_DIR + "/tools/testpeers/" + module +
                              " " + args + " < " + inputPath;
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  char line[8192];
  while (fgets(line, sizeof(line), pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    lines.push_back(text);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  unlink(inputPath.c_str());
  return lines;
}

}  // namespace q7test
