#include "platform/sysinfo_linux.h"

#include <string>

// "0x10de" as sysfs writes it, or bare digits; the digits that follow, as far as they go.
static uint32_t SysInfo_ParseHex(const char* text) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  uint64_t value = 0;
  for (;; ++text) {
    const char c = *text;
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) break;
    value = value << 4 | static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(value);
}

static uint32_t SysInfo_ReadPciAttribute(const char* root, const std::string& folder, const char* name) {
  char text[64];
  if (SysInfo_ReadText(root, (folder + "/" + name).c_str(), text, sizeof(text)) != 0) return 0;
  return SysInfo_ParseHex(text);
}

void SysInfo_ReadPciIds(const char* root, const char* deviceFolder, PciIds* out) {
  const std::string folder = deviceFolder;
  out->vendor = SysInfo_ReadPciAttribute(root, folder, "vendor");
  out->device = SysInfo_ReadPciAttribute(root, folder, "device");
  out->subsystem = SysInfo_ReadPciAttribute(root, folder, "subsystem_device") << 16 |
                   (SysInfo_ReadPciAttribute(root, folder, "subsystem_vendor") & 0xFFFF);
  out->revision = SysInfo_ReadPciAttribute(root, folder, "revision");
}
