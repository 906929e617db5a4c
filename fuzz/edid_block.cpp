// A monitor's EDID as any output below /sys may give it: blocks shorter than the base block are
// not decoded, nothing past the bytes given is read, and every text the record gets is UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "online/services/foundation/qv_json_node.h"
#include "online/services/foundation/qv_memory.h"
#include "platform/sysinfo_linux.h"
#include "sysinfo/edid.h"

static bool EdidFuzz_IsUtf8(const std::string& text) {
  std::vector<char> repaired(text.size() * 3 + 1);
  return SysInfo_MakeValidUtf8(text.data(), text.size(), repaired.data(), repaired.size()) == text.size() &&
         std::string(repaired.data()) == text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool hooked = false;
  if (!hooked) {
    qvMemory::setAllocateHook([](size_t n) { return malloc(n ? n : 1); });
    qvMemory::setDeallocateHook([](void* p) { free(p); });
    qvMemory::setReallocateHook([](void* p, size_t n) { return realloc(p, n ? n : 1); });
    hooked = true;
  }
  // A copy of exactly the input's bytes, so that a read past them is a finding.
  std::vector<uint8_t> block(data, data + size);
  qvJSONNode monitor(QV_JSON_OBJECT);
  const bool decoded = EdidDecodeBlock(block.data(), block.size(), &monitor);
  if (decoded != (size >= EDID_BLOCK_SIZE)) abort();
  if (!decoded) {
    if (monitor.getObject()->getCount() != 0) abort();
    return 0;
  }
  std::string text;
  if (EdidGetProductName(block.data(), &text) && (!EdidFuzz_IsUtf8(text) || text.size() > 13 * 3)) abort();
  EdidGetManufacturer(block.data(), &text);
  for (char c : text)
    if (c < '@' || c > '_') abort();
  uint32_t width = 0, height = 0;
  if (EdidGetPreferredResolution(block.data(), &width, &height) && (width > 4095 || height > 4095)) abort();
  if (monitor.writeText(nullptr, 0) <= 0) abort();
  return 0;
}
