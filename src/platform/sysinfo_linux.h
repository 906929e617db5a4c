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
