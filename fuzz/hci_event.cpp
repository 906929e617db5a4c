// One packet a Bluetooth controller sends up an HCI socket, read as the answer to each command the
// survey sends.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/sysinfo_linux_devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that reading past the packet is caught.
  std::vector<uint8_t> packet(data, data + size);
  for (uint16_t opcode : {SYSINFO_HCI_READ_LOCAL_VERSION, SYSINFO_HCI_READ_LOCAL_FEATURES,
                          SYSINFO_HCI_READ_LOCAL_EXT_FEATURES}) {
    SysInfo_IsHciCommandRefused(packet.data(), packet.size(), opcode);
    const uint8_t* params = nullptr;
    size_t count = 0;
    if (!SysInfo_ParseHciCommandComplete(packet.data(), packet.size(), opcode, &params, &count)) continue;
    if (params < packet.data() || params + count > packet.data() + packet.size()) __builtin_trap();
    SysInfoHciVersion version;
    uint64_t features = 0;
    SysInfo_ParseHciVersion(params, count, &version);
    SysInfo_ParseHciFeatures(params, count, &features);
    SysInfo_ParseHciExtendedFeatures(params, count, 1, &features);
  }
  return 0;
}
