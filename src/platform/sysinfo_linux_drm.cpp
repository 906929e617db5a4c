#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sysinfo_linux.h"

namespace {
struct SysInfoCardScan {
  std::vector<int> cards;
};
struct SysInfoConnectorScan {
  std::string prefix;
  std::vector<std::string> names;
};
}  // namespace

static bool SysInfo_VisitCard(const char* name, void* context) {
  if (strncmp(name, "card", 4) != 0) return true;
  const char* digits = name + 4;
  if (!*digits || strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 6) return true;
  static_cast<SysInfoCardScan*>(context)->cards.push_back(atoi(digits));
  return true;
}

int SysInfo_ListDrmCards(const char* root, int* cards, int max, int* count) {
  *count = 0;
  SysInfoCardScan scan;
  if (int error = SysInfo_ListFolder(root, "sys/class/drm", SysInfo_VisitCard, &scan)) return error;
  std::sort(scan.cards.begin(), scan.cards.end());
  if (scan.cards.size() > static_cast<size_t>(max)) return E2BIG;
  std::copy(scan.cards.begin(), scan.cards.end(), cards);
  *count = static_cast<int>(scan.cards.size());
  return 0;
}

int SysInfo_ReadDrmDriver(const char* root, int card, char* out, size_t size) {
  return SysInfo_ReadDrmUevent(root, card, "DRIVER", out, size);
}

int SysInfo_ReadDrmUevent(const char* root, int card, const char* key, char* out, size_t size) {
  if (size == 0) return EINVAL;
  out[0] = 0;
  char text[SYSINFO_READ_LIMIT + 1];
  size_t length = 0;
  const std::string path = "sys/class/drm/card" + std::to_string(card) + "/device/uevent";
  if (int error = SysInfo_ReadBytes(root, path.c_str(), text, SYSINFO_READ_LIMIT, &length)) return error;
  text[length] = 0;
  for (const char* line = text; *line;) {
    const char* next = strchr(line, '\n');
    const size_t lineLength = next ? static_cast<size_t>(next - line) : strlen(line);
    const size_t keyLength = strlen(key);
    if (lineLength > keyLength + 1 && !strncmp(line, key, keyLength) && line[keyLength] == '=') {
      return SysInfo_CopyValidText(line + keyLength + 1, lineLength - keyLength - 1, out, size);
    }
    if (!next) break;
    line = next + 1;
  }
  return ENOENT;
}

static bool SysInfo_VisitConnector(const char* name, void* context) {
  auto* scan = static_cast<SysInfoConnectorScan*>(context);
  if (strncmp(name, scan->prefix.c_str(), scan->prefix.size()) == 0 && name[scan->prefix.size()])
    scan->names.push_back(name);
  return true;
}

int SysInfo_ListDrmConnectors(const char* root, int card, char (*names)[SYSINFO_DRM_NAME_SIZE], int max, int* count) {
  *count = 0;
  SysInfoConnectorScan scan;
  scan.prefix = "card" + std::to_string(card) + "-";
  if (int error = SysInfo_ListFolder(root, "sys/class/drm", SysInfo_VisitConnector, &scan)) return error;
  std::sort(scan.names.begin(), scan.names.end());
  if (scan.names.size() > static_cast<size_t>(max)) return E2BIG;
  for (const std::string& name : scan.names)
    if (name.size() >= SYSINFO_DRM_NAME_SIZE) return ENAMETOOLONG;
  for (size_t i = 0; i < scan.names.size(); ++i) memcpy(names[i], scan.names[i].c_str(), scan.names[i].size() + 1);
  *count = static_cast<int>(scan.names.size());
  return 0;
}

int SysInfo_ReadConnectorConnected(const char* root, const char* connector, bool* connected) {
  *connected = false;
  char status[64];
  const std::string path = std::string("sys/class/drm/") + connector + "/status";
  if (int error = SysInfo_ReadText(root, path.c_str(), status, sizeof(status))) return error;
  *connected = strcmp(status, "connected") == 0;
  return 0;
}

int SysInfo_ReadConnectorEdid(const char* root, const char* connector, uint8_t* out, size_t size, size_t* length) {
  const std::string path = std::string("sys/class/drm/") + connector + "/edid";
  return SysInfo_ReadBytes(root, path.c_str(), out, size, length);
}

int SysInfo_ReadAmdGpuClockMHz(const char* root, int card, uint32_t* mhz) {
  *mhz = 0;
  char text[SYSINFO_READ_LIMIT + 1];
  size_t length = 0;
  const std::string path = "sys/class/drm/card" + std::to_string(card) + "/device/pp_dpm_sclk";
  if (int error = SysInfo_ReadBytes(root, path.c_str(), text, SYSINFO_READ_LIMIT, &length)) return error;
  text[length] = 0;
  // Lines "1: 1000Mhz *": the level, its clock, a star on the one in use.
  for (char* line = text; *line;) {
    char* next = strchr(line, '\n');
    if (next) *next = 0;
    const char* colon = strchr(line, ':');
    if (colon && strchr(colon, '*')) {
      const char* p = colon + 1;
      while (*p == ' ') ++p;
      if (*p < '0' || *p > '9') return EINVAL;
      uint64_t value = 0;
      for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > UINT32_MAX) return EOVERFLOW;
      }
      *mhz = static_cast<uint32_t>(value);
      return 0;
    }
    if (!next) break;
    line = next + 1;
  }
  return ENOENT;
}
