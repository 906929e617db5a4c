// One line of the mount table, and of the partition table, as a kernel or a fixture tree writes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sysinfo_linux_devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that reading past the line is caught.
  std::vector<char> line(data, data + size);
  SysInfoMount mount;
  if (SysInfo_ParseMountInfoLine(line.data(), line.size(), &mount)) {
    // Escapes only shrink a field: nothing parsed outgrows its line.
    if (mount.root.size() + mount.mountPoint.size() + mount.fsType.size() + mount.source.size() > size) __builtin_trap();
    if (mount.root.empty() || mount.mountPoint.empty() || mount.fsType.empty()) __builtin_trap();
  }
  SysInfoPartition partition;
  if (SysInfo_ParsePartitionLine(line.data(), line.size(), &partition)) {
    if (partition.name.empty() || partition.name.size() > SYSINFO_BLOCK_NAME_MAX ||
        partition.name.find('/') != std::string::npos)
      __builtin_trap();
  }
  return 0;
}
