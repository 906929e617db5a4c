#pragma once
// Facts of the machine for the hardware survey, read from /proc, /sys and /etc below a root:
// "/" for this machine, a fixture tree in tests. Every reader returns 0 or an errno value and
// closes what it opened on every path. Paths are resolved one component at a time, and a
// symbolic link (sysfs is full of them) is followed only as far as the root: ".." and absolute
// targets never leave it.

#include <cstddef>
#include <cstdint>

constexpr const char* SYSINFO_MACHINE_ROOT = "/";
// The most bytes any one file gives: sysfs attributes fit a page.
constexpr size_t SYSINFO_READ_LIMIT = 4096;
// Links followed in one path before the read fails with ELOOP.
constexpr int SYSINFO_MAX_LINKS = 40;
// Folders deep one path may go.
constexpr int SYSINFO_MAX_DEPTH = 64;
// Memory-device entries one machine may have.
constexpr size_t SYSINFO_MAX_MEMORY_ENTRIES = 1024;

// The kernel resolves paths below the root in one call where it can (openat2); otherwise, or
// after false here (tests run both), they are walked a component at a time.
void SysInfo_UseKernelResolve(bool use);

// Holds root open while it lives, for the many reads of one report section on this thread:
// readers given the same root resolve below the held descriptor instead of opening the root for
// each path. Holds nest (the outermost one serves); without openat2 the walk opens the root as
// before.
struct SysInfoRootHold {
  explicit SysInfoRootHold(const char* root);
  ~SysInfoRootHold();
  SysInfoRootHold(const SysInfoRootHold&) = delete;
  SysInfoRootHold& operator=(const SysInfoRootHold&) = delete;
  bool owner = false;
};

// The first bytes of a file, at most min(size, SYSINFO_READ_LIMIT); length gets how many.
int SysInfo_ReadBytes(const char* root, const char* path, void* out, size_t size, size_t* length);
// A text file as one line of text: cut at its first zero byte, white space trimmed at both ends,
// every byte sequence that is not UTF-8 replaced by U+FFFD. EFBIG when the text (or the file,
// beyond SYSINFO_READ_LIMIT) does not fit size - 1 bytes: nothing is cut silently.
int SysInfo_ReadText(const char* root, const char* path, char* out, size_t size);
// Calls visit with each name of a folder but "." and ".."; stops early when it returns false.
int SysInfo_ListFolder(const char* root, const char* path, bool (*visit)(const char* name, void* context),
                       void* context);

// Repairs a text of length bytes in place into out (at least length * 3 + 1 bytes when every
// byte may be bad): the bytes of valid UTF-8 stay, each bad one becomes U+FFFD. The length made.
size_t SysInfo_MakeValidUtf8(const char* text, size_t length, char* out, size_t size);
// The text of length bytes, repaired as above, into out; EFBIG when it does not fit.
int SysInfo_CopyValidText(const char* text, size_t length, char* out, size_t size);

// The installation's identifier, "/etc/machine-id".
int SysInfo_ReadMachineId(const char* root, char* out, size_t size);
// One field of the firmware's identity ("product_uuid", "product_name", "sys_vendor",
// "bios_vendor", "bios_version", "bios_date"). ENOENT for every field when the machine has no
// DMI (SysInfo_HasDmi tells it apart from one field missing).
int SysInfo_ReadDmiField(const char* root, const char* field, char* out, size_t size);
int SysInfo_HasDmi(const char* root);
// Whether a power supply of the system (not of a device such as a mouse) is a battery.
int SysInfo_ReadBatteryPresent(const char* root, bool* present);
// The physical memory the kernel manages, MemTotal of /proc/meminfo, in bytes.
int SysInfo_ReadMemTotal(const char* root, uint64_t* bytes);

// What a memory-device entry of the firmware's tables (type 17) says of its size.
enum SysInfoModuleSize {
  SYSINFO_MODULE_SIZED,      // a module of that many bytes
  SYSINFO_MODULE_EMPTY,      // an empty slot
  SYSINFO_MODULE_UNKNOWN,    // a module whose size the firmware does not know
  SYSINFO_MODULE_MALFORMED,  // not a type-17 entry, or shorter than its fields
};
SysInfoModuleSize SysInfo_ParseMemoryDevice(const uint8_t* entry, size_t length, uint64_t* bytes);

// The memory modules of the firmware's tables (sys/firmware/dmi/entries/17-N/raw): their sizes
// summed into total, the modules counted (empty slots are not modules). ENOENT or EACCES when the
// tables cannot be read (the caller then takes MemTotal); EINVAL when a module has no size or
// its entry is malformed; E2BIG past SYSINFO_MAX_MEMORY_ENTRIES entries; EOVERFLOW when the sum
// does not fit 64 bits.
int SysInfo_ReadMemoryModules(const char* root, uint64_t* total, int* modules);

// A PCI device's identifiers: vendor, device, subsystem (its device in the high 16 bits, its
// vendor in the low 16) and revision, from the device's sysfs attributes. Each is 0 when its
// attribute is absent or holds no hexadecimal number; one past 32 bits is 0xFFFFFFFF.
struct PciIds {
  uint32_t vendor;
  uint32_t device;
  uint32_t subsystem;
  uint32_t revision;
};
// The device's folder below the root, for example "sys/bus/pci/devices/0000:01:00.0".
void SysInfo_ReadPciIds(const char* root, const char* deviceFolder, PciIds* out);

// One value of the system's os-release file (etc/os-release, else usr/lib/os-release), its
// quotes and escapes undone. ENOENT when neither file exists or the key is not in it.
int SysInfo_ReadOsReleaseValue(const char* root, const char* key, char* out, size_t size);
// The OEM id of the firmware's ACPI FACP table (bytes 10-15 of its header), trimmed. The table
// needs privileges on most systems (EACCES).
int SysInfo_ReadAcpiOemId(const char* root, char* out, size_t size);

// The processors of one machine as the kernel arranges them: packages (sockets), and the cores
// and logical processors of the first package.
struct SysInfoCpuTopology {
  int packages;
  int cores;
  int threads;
};
// From sys/devices/system/cpu/cpuN/topology, else from proc/cpuinfo. ENOENT when neither says.
int SysInfo_ReadCpuTopology(const char* root, SysInfoCpuTopology* out);
// The highest clock of the first processor in hertz, from its cpufreq cpuinfo_max_freq.
int SysInfo_ReadCpuMaxFrequency(const char* root, uint64_t* hz);
// CPUID of a leaf and sub-leaf; zeros beyond the processor's highest leaf of that range.
void SysInfo_CpuId(uint32_t leaf, uint32_t subleaf, uint32_t out[4]);

// DRM cards and their outputs below sys/class/drm.
constexpr int SYSINFO_MAX_DRM_CARDS = 16;
constexpr int SYSINFO_MAX_DRM_CONNECTORS = 32;
constexpr size_t SYSINFO_DRM_NAME_SIZE = 64;
// The card numbers in ascending order, at most max (E2BIG past it).
int SysInfo_ListDrmCards(const char* root, int* cards, int max, int* count);
// The card's kernel driver: DRIVER= of its device's uevent.
int SysInfo_ReadDrmDriver(const char* root, int card, char* out, size_t size);
// One KEY=value of the card's device's uevent ("DRIVER", "PCI_SLOT_NAME").
int SysInfo_ReadDrmUevent(const char* root, int card, const char* key, char* out, size_t size);
// The card's outputs ("card0-eDP-1") in name order, at most max (E2BIG past it).
int SysInfo_ListDrmConnectors(const char* root, int card, char (*names)[SYSINFO_DRM_NAME_SIZE], int max,
                              int* count);
// Whether the output's status is "connected".
int SysInfo_ReadConnectorConnected(const char* root, const char* connector, bool* connected);
// The first bytes of the output's EDID, at most size; length gets how many.
int SysInfo_ReadConnectorEdid(const char* root, const char* connector, uint8_t* out, size_t size, size_t* length);
// amdgpu's current engine clock (the line of pp_dpm_sclk marked "*") in MHz.
int SysInfo_ReadAmdGpuClockMHz(const char* root, int card, uint32_t* mhz);

// What the Vulkan driver says of one GPU.
struct SysInfoVulkanDevice {
  uint32_t vendor;
  uint32_t device;
  int type;  // a VkPhysicalDeviceType
  bool geometryShader;
  bool tessellationShader;
  bool logicOp;
};
// The physical devices of the process's Vulkan instance, at most max; 0 without Vulkan.
int SysInfo_ListVulkanDevices(SysInfoVulkanDevice* out, int max);

// One monitor of the desktop as SDL sees it.
struct SysInfoDisplay {
  char name[128];
  int32_t x, y, width, height;
  bool primary;
  uint32_t pixelWidth, pixelHeight;
  uint32_t dpi;
  uint32_t bitsPerPixel;
  uint32_t refreshRate;
};
// The desktop's monitors in SDL's order (the primary first), at most max; 0 with no display.
int SysInfo_ListDisplays(SysInfoDisplay* out, int max);
