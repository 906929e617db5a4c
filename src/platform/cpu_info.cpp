#include "platform/cpu_info.h"

#include <cpuid.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

bool Plat_CpuId(uint32_t leaf, PlatCpuIdResult* out) {
  *out = PlatCpuIdResult{};
  return __get_cpuid(leaf, &out->eax, &out->ebx, &out->ecx, &out->edx) != 0;
}

uint32_t Plat_CpuIdMaxLeaf(uint32_t base) { return __get_cpuid_max(base, nullptr); }

// The first line of a small sysfs or proc file; false when it cannot be read.
static bool Plat_ReadLine(const char* path, char* out, int size) {
  FILE* file = fopen(path, "r");
  if (!file) return false;
  bool read = fgets(out, size, file) != nullptr;
  fclose(file);
  if (!read) return false;
  out[strcspn(out, "\r\n")] = 0;
  return true;
}

static bool Plat_ReadNumber(const char* path, uint64_t* value) {
  char line[64];
  if (!Plat_ReadLine(path, line, sizeof(line))) return false;
  char* end = nullptr;
  *value = strtoull(line, &end, 0);
  return end != line;
}

// The numbers N of the entries named prefix + N in a folder, ascending.
static std::vector<int> Plat_ListNumbered(const char* folder, const char* prefix) {
  std::vector<int> numbers;
  DIR* dir = opendir(folder);
  if (!dir) return numbers;
  size_t prefixLength = strlen(prefix);
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (strncmp(name, prefix, prefixLength) != 0) continue;
    const char* digits = name + prefixLength;
    if (!*digits || strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 6) continue;
    numbers.push_back(atoi(digits));
  }
  closedir(dir);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

int Plat_CountPhysicalCores() {
  std::set<std::pair<uint64_t, uint64_t>> cores;
  for (int cpu : Plat_ListNumbered("/sys/devices/system/cpu", "cpu")) {
    char path[128];
    uint64_t package = 0;
    uint64_t core = 0;
    snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/topology/physical_package_id", cpu);
    bool hasPackage = Plat_ReadNumber(path, &package);
    snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/topology/core_id", cpu);
    if (!Plat_ReadNumber(path, &core)) continue;
    cores.insert({hasPackage ? package : 0, core});
  }
  return static_cast<int>(cores.size());
}

int Plat_GetProcessorCount() {
  long count = sysconf(_SC_NPROCESSORS_CONF);
  return count > 0 ? static_cast<int>(count) : 1;
}

static uint32_t Plat_ProcCpuInfoMHz(int processor) {
  FILE* file = fopen("/proc/cpuinfo", "r");
  if (!file) return 0;
  char line[256];
  int current = -1;
  uint32_t mhz = 0;
  while (fgets(line, sizeof(line), file)) {
    int number = 0;
    double value = 0;
    if (sscanf(line, "processor : %d", &number) == 1) {
      current = number;
    } else if (current == processor && sscanf(line, "cpu MHz : %lf", &value) == 1) {
      mhz = static_cast<uint32_t>(value + 0.5);
      break;
    }
  }
  fclose(file);
  return mhz;
}

uint32_t Plat_GetCpuMaxMHz(int processor) {
  char path[128];
  uint64_t khz = 0;
  snprintf(path, sizeof(path), "/sys/devices/system/cpu/cpu%d/cpufreq/cpuinfo_max_freq", processor);
  if (Plat_ReadNumber(path, &khz) && khz >= 1000) return static_cast<uint32_t>(khz / 1000);
  PlatCpuIdResult leaf;
  if (Plat_CpuIdMaxLeaf(0) >= 0x16 && Plat_CpuId(0x16, &leaf) && (leaf.ebx & 0xFFFF)) {
    return leaf.ebx & 0xFFFF;
  }
  return Plat_ProcCpuInfoMHz(processor);
}

// Mapped address space of the process, from /proc/self/statm (pages).
static uint64_t Plat_MappedBytes() {
  char line[128];
  if (!Plat_ReadLine("/proc/self/statm", line, sizeof(line))) return 0;
  return strtoull(line, nullptr, 10) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

bool Plat_GetMemoryStatus(PlatMemoryStatus* out) {
  *out = PlatMemoryStatus{};
  struct sysinfo info;
  if (sysinfo(&info) != 0) return false;
  uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  out->totalPhysical = static_cast<uint64_t>(info.totalram) * unit;
  out->availablePhysical = static_cast<uint64_t>(info.freeram + info.bufferram) * unit;
  // The user half of the x86-64 address space, or the process's limit when it has one.
  uint64_t limit = uint64_t{1} << 47;
  struct rlimit rl;
  if (getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < limit) {
    limit = rl.rlim_cur;
  }
  uint64_t mapped = Plat_MappedBytes();
  out->availableVirtual = mapped < limit ? limit - mapped : 0;
  return true;
}

static void Plat_CopyText(char* out, int size, const char* text) {
  size_t length = strnlen(text, static_cast<size_t>(size - 1));
  memcpy(out, text, length);
  out[length] = 0;
}

static const char* const s_pciIdFiles[] = {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids",
                                           "/usr/share/pci.ids"};

// Four hexadecimal digits and a blank; the name after the blanks.
static bool Plat_ParsePciIdLine(const char* line, unsigned* id, const char** name) {
  for (int i = 0; i < 4; i++) {
    if (!isxdigit(static_cast<unsigned char>(line[i]))) return false;
  }
  if (line[4] != ' ') return false;
  *id = static_cast<unsigned>(strtoul(std::string(line, 4).c_str(), nullptr, 16));
  *name = line + 4 + strspn(line + 4, " ");
  return true;
}

// Names from the PCI id list: a vendor line is "vvvv  Name", its devices follow as
// "\tdddd  Name".
static bool Plat_LookupPciName(uint32_t vendor, uint32_t device, char* out, int size) {
  for (const char* path : s_pciIdFiles) {
    FILE* file = fopen(path, "r");
    if (!file) continue;
    char line[512];
    bool inVendor = false;
    bool found = false;
    while (!found && fgets(line, sizeof(line), file)) {
      line[strcspn(line, "\r\n")] = 0;
      unsigned id = 0;
      const char* name = nullptr;
      if (Plat_ParsePciIdLine(line, &id, &name)) {
        if (inVendor) break;
        inVendor = id == vendor;
      } else if (inVendor && line[0] == '\t' && Plat_ParsePciIdLine(line + 1, &id, &name) &&
                 id == device) {
        Plat_CopyText(out, size, name);
        found = true;
      }
    }
    fclose(file);
    if (found) return true;
  }
  return false;
}

static void Plat_DriverName(const char* deviceFolder, char* out, int size) {
  char path[512];
  snprintf(path, sizeof(path), "%s/uevent", deviceFolder);
  FILE* file = fopen(path, "r");
  snprintf(out, static_cast<size_t>(size), "Unknown");
  if (!file) return;
  char line[256];
  while (fgets(line, sizeof(line), file)) {
    line[strcspn(line, "\r\n")] = 0;
    if (!strncmp(line, "DRIVER=", 7) && line[7]) {
      Plat_CopyText(out, size, line + 7);
      break;
    }
  }
  fclose(file);
}

static uint32_t Plat_ReadId(const char* deviceFolder, const char* name) {
  char path[512];
  uint64_t value = 0;
  snprintf(path, sizeof(path), "%s/%s", deviceFolder, name);
  return Plat_ReadNumber(path, &value) ? static_cast<uint32_t>(value) : 0;
}

int Plat_ListVideoAdapters(const char* root, PlatVideoAdapter* out, int max) {
  DIR* dir = opendir(root);
  if (!dir) return -1;
  closedir(dir);
  int count = 0;
  for (int card : Plat_ListNumbered(root, "card")) {
    if (count >= max) break;
    char device[384];
    snprintf(device, sizeof(device), "%s/card%d/device", root, card);
    PlatVideoAdapter& a = out[count];
    a = PlatVideoAdapter{};
    a.vendorId = Plat_ReadId(device, "vendor");
    a.deviceId = Plat_ReadId(device, "device");
    a.subsystemId = (Plat_ReadId(device, "subsystem_device") << 16) |
                    (Plat_ReadId(device, "subsystem_vendor") & 0xFFFF);
    a.revision = Plat_ReadId(device, "revision");
    char path[512];
    snprintf(path, sizeof(path), "%s/mem_info_vram_total", device);
    Plat_ReadNumber(path, &a.dedicatedVideoMemory);
    if (!Plat_LookupPciName(a.vendorId, a.deviceId, a.name, sizeof(a.name))) {
      Plat_DriverName(device, a.name, sizeof(a.name));
    }
    count++;
  }
  return count;
}
