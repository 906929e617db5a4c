#include "platform/sysinfo_linux.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Memory-device entry: type 17; its formatted length at byte 1; the size word at 12 (0 an empty
// slot, 0xFFFF unknown, 0x7FFF "see the extended size", bit 15 kilobytes rather than
// megabytes); the extended size at 28, in megabytes (bits 0 to 30).
constexpr uint8_t SMBIOS_TYPE_MEMORY_DEVICE = 17;
constexpr size_t SMBIOS_MEMORY_SIZE_OFFSET = 0x0C;
constexpr size_t SMBIOS_MEMORY_EXTENDED_OFFSET = 0x1C;
constexpr uint16_t SMBIOS_MEMORY_SIZE_UNKNOWN = 0xFFFF;
constexpr uint16_t SMBIOS_MEMORY_SIZE_EXTENDED = 0x7FFF;
constexpr uint16_t SMBIOS_MEMORY_SIZE_IN_KB = 0x8000;

static uint32_t SysInfo_Read16(const uint8_t* p) { return p[0] | p[1] << 8; }
static uint32_t SysInfo_Read32(const uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

SysInfoModuleSize SysInfo_ParseMemoryDevice(const uint8_t* entry, size_t length, uint64_t* bytes) {
  *bytes = 0;
  if (length < 2 || entry[0] != SMBIOS_TYPE_MEMORY_DEVICE) return SYSINFO_MODULE_MALFORMED;
  const size_t formatted = entry[1];
  if (formatted > length || formatted < SMBIOS_MEMORY_SIZE_OFFSET + 2) return SYSINFO_MODULE_MALFORMED;
  const uint32_t size = SysInfo_Read16(entry + SMBIOS_MEMORY_SIZE_OFFSET);
  if (size == 0) return SYSINFO_MODULE_EMPTY;
  if (size == SMBIOS_MEMORY_SIZE_UNKNOWN) return SYSINFO_MODULE_UNKNOWN;
  if (size == SMBIOS_MEMORY_SIZE_EXTENDED) {
    if (formatted < SMBIOS_MEMORY_EXTENDED_OFFSET + 4) return SYSINFO_MODULE_MALFORMED;
    const uint64_t megabytes = SysInfo_Read32(entry + SMBIOS_MEMORY_EXTENDED_OFFSET) & 0x7FFFFFFFu;
    if (megabytes == 0) return SYSINFO_MODULE_UNKNOWN;
    *bytes = megabytes << 20;
    return SYSINFO_MODULE_SIZED;
  }
  const uint64_t units = size & ~SMBIOS_MEMORY_SIZE_IN_KB;
  if (units == 0) return SYSINFO_MODULE_EMPTY;
  *bytes = (size & SMBIOS_MEMORY_SIZE_IN_KB) ? units << 10 : units << 20;
  return SYSINFO_MODULE_SIZED;
}

namespace {
struct SysInfoEntryScan {
  std::vector<int> numbers;
  bool tooMany = false;
};
}  // namespace

// The instance numbers N of the "17-N" entries.
static bool SysInfo_VisitEntry(const char* name, void* context) {
  auto* scan = static_cast<SysInfoEntryScan*>(context);
  if (strncmp(name, "17-", 3) != 0) return true;
  const char* digits = name + 3;
  size_t count = strspn(digits, "0123456789");
  if (count == 0 || count > 6 || digits[count]) return true;
  if (scan->numbers.size() == SYSINFO_MAX_MEMORY_ENTRIES) {
    scan->tooMany = true;
    return false;
  }
  scan->numbers.push_back(atoi(digits));
  return true;
}

int SysInfo_ReadMemoryModules(const char* root, uint64_t* total, int* modules) {
  *total = 0;
  *modules = 0;
  SysInfoEntryScan scan;
  if (int error = SysInfo_ListFolder(root, "sys/firmware/dmi/entries", SysInfo_VisitEntry, &scan)) return error;
  if (scan.tooMany) return E2BIG;
  uint64_t sum = 0;
  int count = 0;
  for (int number : scan.numbers) {
    uint8_t raw[SYSINFO_READ_LIMIT];
    size_t length = 0;
    std::string path = "sys/firmware/dmi/entries/17-" + std::to_string(number) + "/raw";
    if (int error = SysInfo_ReadBytes(root, path.c_str(), raw, sizeof(raw), &length)) return error;
    uint64_t bytes = 0;
    switch (SysInfo_ParseMemoryDevice(raw, length, &bytes)) {
      case SYSINFO_MODULE_EMPTY:
        continue;
      case SYSINFO_MODULE_UNKNOWN:
      case SYSINFO_MODULE_MALFORMED:
        return EINVAL;
      case SYSINFO_MODULE_SIZED:
        break;
    }
    if (bytes > UINT64_MAX - sum) return EOVERFLOW;
    sum += bytes;
    ++count;
  }
  *total = sum;
  *modules = count;
  return 0;
}
