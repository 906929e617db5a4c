#include <cpuid.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "platform/sysinfo_linux.h"

// Undoes the shell quoting os-release allows: "..." with backslash escapes, '...' as is.
static std::string SysInfo_Unquote(const char* value, const char* end) {
  std::string out;
  if (value < end && (*value == '"' || *value == '\'')) {
    const char quote = *value++;
    for (; value < end && *value != quote; ++value) {
      if (quote == '"' && *value == '\\' && value + 1 < end) ++value;
      out += *value;
    }
    return out;
  }
  return std::string(value, end);
}

int SysInfo_ReadOsReleaseValue(const char* root, const char* key, char* out, size_t size) {
  if (size == 0) return EINVAL;
  out[0] = 0;
  char text[SYSINFO_READ_LIMIT + 1];
  size_t length = 0;
  int error = SysInfo_ReadBytes(root, "etc/os-release", text, SYSINFO_READ_LIMIT, &length);
  if (error == ENOENT) error = SysInfo_ReadBytes(root, "usr/lib/os-release", text, SYSINFO_READ_LIMIT, &length);
  if (error) return error;
  text[length] = 0;
  const size_t keyLength = strlen(key);
  for (const char* line = text; *line;) {
    const char* next = strchr(line, '\n');
    const char* end = next ? next : line + strlen(line);
    if (static_cast<size_t>(end - line) > keyLength && !strncmp(line, key, keyLength) && line[keyLength] == '=') {
      const std::string value = SysInfo_Unquote(line + keyLength + 1, end);
      return SysInfo_CopyValidText(value.data(), value.size(), out, size);
    }
    if (!next) break;
    line = next + 1;
  }
  return ENOENT;
}

int SysInfo_ReadAcpiOemId(const char* root, char* out, size_t size) {
  if (size == 0) return EINVAL;
  out[0] = 0;
  uint8_t header[36];
  size_t length = 0;
  if (int error = SysInfo_ReadBytes(root, "sys/firmware/acpi/tables/FACP", header, sizeof(header), &length))
    return error;
  if (length < 16) return EINVAL;
  char id[7];
  memcpy(id, header + 10, 6);
  id[6] = 0;
  size_t n = strnlen(id, 6);
  while (n > 0 && id[n - 1] == ' ') --n;
  return SysInfo_CopyValidText(id, n, out, size);
}

// A decimal number of a whole small file; EINVAL for anything else.
static int SysInfo_ReadNumber(const char* root, const std::string& path, uint64_t* value) {
  char text[64];
  if (int error = SysInfo_ReadText(root, path.c_str(), text, sizeof(text))) return error;
  if (text[0] < '0' || text[0] > '9') return EINVAL;
  uint64_t v = 0;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (v > (UINT64_MAX - 9) / 10) return EOVERFLOW;
    v = v * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (*p) return EINVAL;
  *value = v;
  return 0;
}

namespace {
struct SysInfoCpuScan {
  const char* root;
  // (package, core) of each logical processor that tells both.
  std::multiset<std::pair<uint64_t, uint64_t>> processors;
  int listed = 0;
};
}  // namespace

static bool SysInfo_IsCpuFolder(const char* name) {
  return !strncmp(name, "cpu", 3) && name[3] && strspn(name + 3, "0123456789") == strlen(name + 3) &&
         strlen(name + 3) <= 6;
}

static bool SysInfo_VisitCpu(const char* name, void* context) {
  auto* scan = static_cast<SysInfoCpuScan*>(context);
  if (!SysInfo_IsCpuFolder(name)) return true;
  // Past a bound that no machine reaches the list is not a processor list.
  if (++scan->listed > 65536) return false;
  const std::string folder = std::string("sys/devices/system/cpu/") + name + "/topology/";
  uint64_t package = 0, core = 0;
  if (SysInfo_ReadNumber(scan->root, folder + "physical_package_id", &package) == 0 &&
      SysInfo_ReadNumber(scan->root, folder + "core_id", &core) == 0)
    scan->processors.insert({package, core});
  return true;
}

static void SysInfo_CountTopology(const std::multiset<std::pair<uint64_t, uint64_t>>& processors,
                                  SysInfoCpuTopology* out) {
  std::set<uint64_t> packages;
  std::set<uint64_t> cores;
  const uint64_t first = processors.begin()->first;
  int threads = 0;
  for (const auto& p : processors) {
    packages.insert(p.first);
    if (p.first != first) continue;
    cores.insert(p.second);
    ++threads;
  }
  out->packages = static_cast<int>(packages.size());
  out->cores = static_cast<int>(cores.size());
  out->threads = threads;
}

// "physical id" and "core id" of each processor paragraph of proc/cpuinfo.
static int SysInfo_ReadCpuInfoTopology(const char* root, SysInfoCpuTopology* out) {
  // Large machines write far more than a page; the first page's processors stand for the rest.
  char text[SYSINFO_READ_LIMIT + 1];
  size_t length = 0;
  if (int error = SysInfo_ReadBytes(root, "proc/cpuinfo", text, SYSINFO_READ_LIMIT, &length)) return error;
  text[length] = 0;
  std::multiset<std::pair<uint64_t, uint64_t>> processors;
  long package = -1, core = -1;
  auto flush = [&]() {
    if (package >= 0 && core >= 0) processors.insert({static_cast<uint64_t>(package), static_cast<uint64_t>(core)});
    package = core = -1;
  };
  for (const char* line = text; *line;) {
    const char* next = strchr(line, '\n');
    if (!strncmp(line, "processor", 9)) flush();
    const char* colon = strchr(line, ':');
    if (colon && (!next || colon < next)) {
      long value = strtol(colon + 1, nullptr, 10);
      if (!strncmp(line, "physical id", 11) && value >= 0)
        package = value;
      else if (!strncmp(line, "core id", 7) && value >= 0)
        core = value;
    }
    if (!next) break;
    line = next + 1;
  }
  flush();
  if (processors.empty()) return ENOENT;
  SysInfo_CountTopology(processors, out);
  return 0;
}

int SysInfo_ReadCpuTopology(const char* root, SysInfoCpuTopology* out) {
  *out = SysInfoCpuTopology{};
  SysInfoCpuScan scan{root, {}, 0};
  int error = SysInfo_ListFolder(root, "sys/devices/system/cpu", SysInfo_VisitCpu, &scan);
  if (!error && !scan.processors.empty()) {
    SysInfo_CountTopology(scan.processors, out);
    return 0;
  }
  return SysInfo_ReadCpuInfoTopology(root, out);
}

namespace {
struct SysInfoFirstCpu {
  long first = -1;
};
}  // namespace

static bool SysInfo_VisitFirstCpu(const char* name, void* context) {
  auto* scan = static_cast<SysInfoFirstCpu*>(context);
  if (!SysInfo_IsCpuFolder(name)) return true;
  long number = strtol(name + 3, nullptr, 10);
  if (scan->first < 0 || number < scan->first) scan->first = number;
  return true;
}

int SysInfo_ReadCpuMaxFrequency(const char* root, uint64_t* hz) {
  *hz = 0;
  SysInfoFirstCpu scan;
  if (int error = SysInfo_ListFolder(root, "sys/devices/system/cpu", SysInfo_VisitFirstCpu, &scan)) return error;
  if (scan.first < 0) return ENOENT;
  uint64_t khz = 0;
  const std::string path = "sys/devices/system/cpu/cpu" + std::to_string(scan.first) + "/cpufreq/cpuinfo_max_freq";
  if (int error = SysInfo_ReadNumber(root, path, &khz)) return error;
  if (khz > UINT64_MAX / 1000) return EOVERFLOW;
  *hz = khz * 1000;
  return 0;
}

void SysInfo_CpuId(uint32_t leaf, uint32_t subleaf, uint32_t out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0;
  if (static_cast<uint32_t>(__get_cpuid_max(leaf & 0x80000000u, nullptr)) < leaf) return;
  __cpuid_count(leaf, subleaf, out[0], out[1], out[2], out[3]);
}
