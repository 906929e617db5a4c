/*
 * Gathers facts about the processor, memory and video adapters from CPUID, sysfs, procfs, system
 * calls and DRM driver queries. Nothing is kept between calls, so each call reads its sources
 * again. Small helpers read one line, one number or the numbered entries of a folder, and the
 * public functions build on them. For video adapters the kernel driver's name is found first,
 * because it decides how the memory size is asked for and stands in for a product name that the
 * PCI id list does not give.
 */
#include "platform/cpu_info.h"

#include <cpuid.h>
#include <dirent.h>
#include <fcntl.h>
#include <i915_drm.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <strings.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/sysinfo_linux.h"

// The result is zeroed first, so a leaf the processor does not have leaves zeros along with the
// false.
bool Plat_CpuId(uint32_t leaf, PlatCpuIdResult* out) {
  *out = PlatCpuIdResult{};
  return __get_cpuid(leaf, &out->eax, &out->ebx, &out->ecx, &out->edx) != 0;
}

// base picks the CPUID range: 0 for the standard leaves, 0x80000000 for the extended ones.
uint32_t Plat_CpuIdMaxLeaf(uint32_t base) { return __get_cpuid_max(base, nullptr); }

// The first line of a small sysfs or proc file; false when it cannot be read.
static bool Plat_ReadLine(const char* path, char* out, int size) {
  FILE* file = fopen(path, "r");
  if (!file) return false;
  bool read = fgets(out, size, file) != nullptr;
  fclose(file);
  if (!read) return false;
  // Cuts at the line end; a line longer than the buffer has none and is returned shortened.
  out[strcspn(out, "\r\n")] = 0;
  return true;
}

// Base 0 lets strtoull take both decimal text and the "0x" form. Text after the number is ignored,
// and a line without a number gives false.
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
    // Keeps "cpu12" but drops "cpufreq", "cpu" alone and "card0-DP-1". The limit of six digits
    // keeps atoi within the range of int.
    if (!*digits || strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 6) continue;
    numbers.push_back(atoi(digits));
  }
  closedir(dir);
  // readdir returns entries in no set order. Sorting the numbers rather than the names puts 2
  // before 10.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Hardware threads of one core share the same package and core numbers, so the set holds one pair
// per core: 8 CPUs with two threads per core leave 4. The package is part of the key because core
// numbers repeat between sockets. The result is 0 when no core_id can be read.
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

// Counts configured processors, which includes those that are offline, and never returns less than
// 1.
int Plat_GetProcessorCount() {
  long count = sysconf(_SC_NPROCESSORS_CONF);
  return count > 0 ? static_cast<int>(count) : 1;
}

// Each block of /proc/cpuinfo opens with its "processor" line, so current tells whose "cpu MHz"
// line is being read. A blank in the sscanf pattern also matches the tabs the kernel writes. The
// value is rounded, 2899.886 to 2900, and 0 means not found.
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

// Tries the kernel's maximum first, given in kHz (4700000 becomes 4700), then the maximum in the
// low 16 bits of EBX of CPUID leaf 0x16. The last resort, /proc/cpuinfo, gives the present clock,
// which may be below the maximum.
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
  // The first field of statm is the total size in pages: 25600 pages of 4096 bytes are 100 MiB.
  return strtoull(line, nullptr, 10) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

bool Plat_GetMemoryStatus(PlatMemoryStatus* out) {
  *out = PlatMemoryStatus{};
  struct sysinfo info;
  if (sysinfo(&info) != 0) return false;
  // sysinfo counts memory in units of mem_unit bytes; a unit of 0 is taken as single bytes.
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
  // The comparison keeps the unsigned subtraction from wrapping. If statm could not be read,
  // mapped is 0 and the whole limit is reported.
  out->availableVirtual = mapped < limit ? limit - mapped : 0;
  return true;
}

// Cuts text that is too long and always terminates it. size must be at least 1, and the two
// buffers must not overlap.
static void Plat_CopyText(char* out, int size, const char* text) {
  size_t length = strnlen(text, static_cast<size_t>(size - 1));
  memcpy(out, text, length);
  out[length] = 0;
}

// Tried in this order; a file that is absent or does not list the device leads on to the next.
static const char* const s_pciIdFiles[] = {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids",
                                           "/usr/share/pci.ids"};

// The vendors whose names the recommended-settings table matches ("NVIDIA" picks its rows).
static const struct {
  uint32_t id;
  const char* name;
} s_gpuVendors[] = {{0x10de, "NVIDIA"}, {0x1002, "AMD"}, {0x8086, "Intel"}};

// Four hexadecimal digits and a blank; the name after the blanks.
static bool Plat_ParsePciIdLine(const char* line, unsigned* id, const char** name) {
  // The terminator is not a hexadecimal digit, so a short line ends the loop before anything past
  // its end is read.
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
static bool Plat_LookupPciName(const char* pciIds, uint32_t vendor, uint32_t device, char* out,
                               int size) {
  const char* const* paths = pciIds ? &pciIds : s_pciIdFiles;
  const int pathCount = pciIds ? 1 : static_cast<int>(sizeof(s_pciIdFiles) / sizeof(s_pciIdFiles[0]));
  for (int p = 0; p < pathCount; p++) {
    FILE* file = fopen(paths[p], "r");
    if (!file) continue;
    char line[512];
    bool inVendor = false;
    bool found = false;
    while (!found && fgets(line, sizeof(line), file)) {
      line[strcspn(line, "\r\n")] = 0;
      unsigned id = 0;
      const char* name = nullptr;
      if (Plat_ParsePciIdLine(line, &id, &name)) {
        // A second vendor line means that our vendor's devices have all been passed. Subsystem
        // lines start with two tabs, so they fail the parse after the first tab and are not taken
        // for devices.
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
  // Written before the file is checked, so out holds a valid string on every path.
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

// "NVIDIA " (or the other vendors' names) before the device name, unless it begins with it.
static void Plat_NameAdapter(uint32_t vendor, const char* device, char* out, int size) {
  for (const auto& v : s_gpuVendors) {
    if (v.id != vendor) continue;
    if (strncasecmp(device, v.name, strlen(v.name)) != 0) {
      // An adapter name too long for the record keeps its start.
      Plat_CopyText(out, size, v.name);
      const size_t used = strlen(out);
      // Needs room for the blank and the terminator, so the second copy gets a size of at least 1.
      if (used + 1 < static_cast<size_t>(size)) {
        out[used] = ' ';
        Plat_CopyText(out + used + 1, size - static_cast<int>(used) - 1, device);
      }
      return;
    }
    break;
  }
  // Reached when the vendor is not in the table or the device name already starts with the
  // vendor's, compared without regard to case.
  Plat_CopyText(out, size, device);
}

// The node a DRM query goes to: the card's render node, else the card itself.
static int Plat_OpenDrmNode(const char* cardFolder, const char* cardName) {
  // Render nodes are tried first because they serve queries without DRM authentication. The caller
  // closes the descriptor; -1 means that no node opened.
  char folder[512];
  snprintf(folder, sizeof(folder), "%s/device/drm", cardFolder);
  for (int render : Plat_ListNumbered(folder, "renderD")) {
    char node[64];
    snprintf(node, sizeof(node), "/dev/dri/renderD%d", render);
    int fd = open(node, O_RDWR | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  char node[128];
  snprintf(node, sizeof(node), "/dev/dri/%s", cardName);
  return open(node, O_RDWR | O_CLOEXEC);
}

// Repeats a call that a signal interrupted or the driver asked to have tried again, so callers see
// only final results.
static int Plat_DrmIoctl(int fd, unsigned long request, void* arg) {
  int result;
  do {
    result = ioctl(fd, request, arg);
  } while (result == -1 && (errno == EINTR || errno == EAGAIN));
  return result;
}

// i915: the probed sizes of its device-local memory regions (none on an integrated part).
static uint64_t Plat_I915VideoMemory(int fd) {
  drm_i915_query_item item = {};
  item.query_id = DRM_I915_QUERY_MEMORY_REGIONS;
  drm_i915_query query = {};
  query.num_items = 1;
  query.items_ptr = reinterpret_cast<uintptr_t>(&item);
  // With a length of 0 the kernel only writes back the size it needs. It reports an error of a
  // single item as a negative length while the ioctl itself succeeds, so both are checked, here
  // and after the second call.
  if (Plat_DrmIoctl(fd, DRM_IOCTL_I915_QUERY, &query) != 0 || item.length <= 0) return 0;
  std::vector<uint8_t> data(static_cast<size_t>(item.length));
  item.data_ptr = reinterpret_cast<uintptr_t>(data.data());
  if (Plat_DrmIoctl(fd, DRM_IOCTL_I915_QUERY, &query) != 0 || item.length <= 0) return 0;
  const size_t length = static_cast<size_t>(item.length);
  if (length < sizeof(drm_i915_query_memory_regions)) return 0;
  const auto* regions = reinterpret_cast<const drm_i915_query_memory_regions*>(data.data());
  // The count from the kernel is bounded by the entries that fit in the bytes received.
  const size_t fit = (length - sizeof(*regions)) / sizeof(drm_i915_memory_region_info);
  uint64_t total = 0;
  for (size_t i = 0; i < regions->num_regions && i < fit; i++) {
    if (regions->regions[i].region.memory_class == I915_MEMORY_CLASS_DEVICE)
      total += regions->regions[i].probed_size;
  }
  return total;
}

// The xe driver's memory-region query (its uAPI header is newer than the system's headers).
struct PlatXeDeviceQuery {
  // These structs mirror the kernel's binary layout, so field order and widths must not change.
  // The struct size is also encoded in the ioctl number, which the assertion below helps to
  // protect.
  uint64_t extensions;
  uint32_t query;
  uint32_t size;
  uint64_t data;
  uint64_t reserved[2];
};
struct PlatXeMemRegion {
  uint16_t memClass;
  uint16_t instance;
  uint32_t minPageSize;
  uint64_t totalSize;
  uint64_t used;
  uint64_t cpuVisibleSize;
  uint64_t cpuVisibleUsed;
  uint64_t reserved[6];
};
struct PlatXeMemRegions {
  uint32_t count;
  uint32_t pad;
};
static_assert(sizeof(PlatXeDeviceQuery) == 40 && sizeof(PlatXeMemRegion) == 88);
constexpr unsigned long PLAT_XE_IOCTL_DEVICE_QUERY =
    DRM_IOWR(DRM_COMMAND_BASE + 0x00, PlatXeDeviceQuery);
constexpr uint32_t PLAT_XE_QUERY_MEM_REGIONS = 1;
constexpr uint16_t PLAT_XE_MEM_CLASS_VRAM = 1;

static uint64_t Plat_XeVideoMemory(int fd) {
  PlatXeDeviceQuery query = {};
  query.query = PLAT_XE_QUERY_MEM_REGIONS;
  // The first call, with size 0, fetches the size; the second fills the buffer.
  if (Plat_DrmIoctl(fd, PLAT_XE_IOCTL_DEVICE_QUERY, &query) != 0 || query.size < sizeof(PlatXeMemRegions))
    return 0;
  std::vector<uint8_t> data(query.size);
  query.data = reinterpret_cast<uintptr_t>(data.data());
  if (Plat_DrmIoctl(fd, PLAT_XE_IOCTL_DEVICE_QUERY, &query) != 0) return 0;
  PlatXeMemRegions head;
  memcpy(&head, data.data(), sizeof(head));
  // For 184 bytes, (184 - 8) / 88 gives 2 regions.
  const size_t fit = (data.size() - sizeof(head)) / sizeof(PlatXeMemRegion);
  uint64_t total = 0;
  for (size_t i = 0; i < head.count && i < fit; i++) {
    PlatXeMemRegion region;
    // Copied out rather than cast, so the byte buffer needs no particular alignment.
    memcpy(&region, data.data() + sizeof(head) + i * sizeof(region), sizeof(region));
    if (region.memClass == PLAT_XE_MEM_CLASS_VRAM) total += region.totalSize;
  }
  return total;
}

// nouveau's parameter query (its header does not build as C++: a member named "class").
struct PlatNouveauGetParam {
  uint64_t param;
  uint64_t value;
};
// Has the same command number as the xe query. Numbers from DRM_COMMAND_BASE up have a meaning per
// driver, so each query may go only to a node of its own driver.
constexpr unsigned long PLAT_NOUVEAU_IOCTL_GETPARAM =
    DRM_IOWR(DRM_COMMAND_BASE + 0x00, PlatNouveauGetParam);
constexpr uint64_t PLAT_NOUVEAU_GETPARAM_FB_SIZE = 8;

static uint64_t Plat_NouveauVideoMemory(int fd) {
  PlatNouveauGetParam param = {PLAT_NOUVEAU_GETPARAM_FB_SIZE, 0};
  return Plat_DrmIoctl(fd, PLAT_NOUVEAU_IOCTL_GETPARAM, &param) == 0 ? param.value : 0;
}

// Dedicated video memory where the card's driver tells it; 0 elsewhere.
static uint64_t Plat_VideoMemory(const char* cardFolder, const char* cardName, const char* driver) {
  // amdgpu publishes the size in bytes in sysfs, so no device node has to be opened.
  if (!strcmp(driver, "amdgpu")) {
    char path[512];
    uint64_t bytes = 0;
    snprintf(path, sizeof(path), "%s/device/mem_info_vram_total", cardFolder);
    return Plat_ReadNumber(path, &bytes) ? bytes : 0;
  }
  uint64_t (*query)(int fd) = !strcmp(driver, "i915")      ? Plat_I915VideoMemory
                              : !strcmp(driver, "xe")      ? Plat_XeVideoMemory
                              : !strcmp(driver, "nouveau") ? Plat_NouveauVideoMemory
                                                           : nullptr;
  if (!query) return 0;
  int fd = Plat_OpenDrmNode(cardFolder, cardName);
  if (fd < 0) return 0;
  uint64_t bytes = query(fd);
  close(fd);
  return bytes;
}

// Returns -1 when root cannot be opened, and 0 when it can but holds no cards. Otherwise the first
// entries of out are filled in ascending card order, at most max of them.
int Plat_ListVideoAdapters(const char* root, const char* pciIds, PlatVideoAdapter* out, int max) {
  DIR* dir = opendir(root);
  if (!dir) return -1;
  closedir(dir);
  int count = 0;
  for (int card : Plat_ListNumbered(root, "card")) {
    if (count >= max) break;
    char cardName[32];
    snprintf(cardName, sizeof(cardName), "card%d", card);
    char cardFolder[384];
    snprintf(cardFolder, sizeof(cardFolder), "%s/%s", root, cardName);
    char device[400];
    snprintf(device, sizeof(device), "%s/device", cardFolder);
    PlatVideoAdapter& a = out[count];
    a = PlatVideoAdapter{};
    PciIds ids;
    SysInfo_ReadPciIds(SYSINFO_MACHINE_ROOT, device, &ids);
    a.vendorId = ids.vendor;
    a.deviceId = ids.device;
    a.subsystemId = ids.subsystem;
    a.revision = ids.revision;
    char driver[PLAT_VIDEO_NAME_SIZE];
    Plat_DriverName(device, driver, sizeof(driver));
    a.dedicatedVideoMemory = Plat_VideoMemory(cardFolder, cardName, driver);
    char product[PLAT_VIDEO_NAME_SIZE];
    if (!Plat_LookupPciName(pciIds, a.vendorId, a.deviceId, product, sizeof(product))) {
      // With no entry in the list, an Intel card driven by i915 ends up named "Intel i915".
      Plat_CopyText(product, sizeof(product), driver);
    }
    Plat_NameAdapter(a.vendorId, product, a.name, sizeof(a.name));
    count++;
  }
  return count;
}
