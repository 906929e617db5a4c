// One line of the mount table, and of the partition table, as a kernel or a fixture tree writes it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sysinfo_linux_devices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copies, so that reading or writing past the line is caught; each parser decodes
  // its own in place.
  std::vector<char> line(data, data + size);
  const auto inLine = [&line](std::string_view field) {
    return field.empty() || (field.data() >= line.data() && field.data() + field.size() <= line.data() + line.size());
  };
  SysInfoMount mount;
  if (SysInfo_ParseMountInfoLine(line.data(), line.size(), &mount)) {
    // Escapes only shrink a field: nothing parsed outgrows its line or leaves it.
    if (mount.root.size() + mount.mountPoint.size() + mount.fsType.size() + mount.source.size() > size) __builtin_trap();
    if (mount.root.empty() || mount.mountPoint.empty() || mount.fsType.empty()) __builtin_trap();
    if (!inLine(mount.root) || !inLine(mount.mountPoint) || !inLine(mount.fsType) || !inLine(mount.source))
      __builtin_trap();
  }
  line.assign(data, data + size);
  SysInfoPartition partition;
  if (SysInfo_ParsePartitionLine(line.data(), line.size(), &partition)) {
    if (!inLine(partition.name)) __builtin_trap();
    if (partition.name.empty() || partition.name.size() > SYSINFO_BLOCK_NAME_MAX ||
        partition.name.find('/') != std::string_view::npos)
      __builtin_trap();
  }
  return 0;
}
