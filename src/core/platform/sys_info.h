#pragma once
// System information: the machine measured once at process start, the low-memory prompts, and
// the archived record of the hardware and the recommended-settings table that the settings
// were made for, with the prompt to reconfigure when either changed.

#include <cstdint>

constexpr int SYS_GPU_DESCRIPTION_SIZE = 2048;
constexpr int SYS_CPU_VENDOR_CHARS = 12;
constexpr int SYS_CPU_NAME_CHARS = 48;
constexpr int SYS_MAX_SYSTEM_MB = 65536;
constexpr int SYS_MAX_VIDEO_ADAPTERS = 16;

struct SysInfo {
  double cpuGHz;        // the time-stamp counter's rate
  double configureGHz;  // maximum MHz x 0.001 x physical processors
  int32_t logicalCpuCount;
  int32_t physicalCpuCount;
  int32_t sysMB;
  char gpuDescription[SYS_GPU_DESCRIPTION_SIZE];
  uint64_t videoMemory;  // of adapter 0
  uint8_t hasSSE;
  char cpuVendor[SYS_CPU_VENDOR_CHARS + 1];
  char cpuName[SYS_CPU_NAME_CHARS + 1];
};

struct SysMemoryStatus {
  uint64_t availableVirtual;
  uint64_t availablePhysical;
  uint64_t totalPhysical;
};

// One video adapter as the description lists it.
struct SysVideoAdapter {
  char name[128];
  uint32_t vendorId;
  uint32_t deviceId;
  uint32_t subsystemId;
  uint32_t revision;
  uint64_t dedicatedVideoMemory;
  uint64_t dedicatedSystemMemory;
};

// Configuration variables.
constexpr uint32_t SYS_DVAR_CONFIGURED_GHZ = 0xFA4A1830;
constexpr uint32_t SYS_DVAR_CONFIGURED_MB = 0x12CEDC73;
constexpr uint32_t SYS_DVAR_CONFIGURED_GPU = 0xC89E1B27;
constexpr uint32_t SYS_DVAR_DRIVER_VERSION = 0x2198C429;
constexpr uint32_t SYS_DVAR_CONFIGURED_CHECKSUM = 0x62D1973C;
constexpr uint32_t SYS_DVAR_HAS_SSE = 0x07DAD4C8;
constexpr uint32_t SYS_DVAR_CPU_GHZ = 0x6605DB7E;
constexpr uint32_t SYS_DVAR_CPU_NAME = 0x3EE565EC;

// Resource strings of the prompts.
constexpr int SYSINFO_STR_SETTINGS_UPDATED_TITLE = 10;
constexpr int SYSINFO_STR_SETTINGS_UPDATED_TEXT = 11;
constexpr int SYSINFO_STR_LOW_VIRTUAL_MEMORY = 12;
constexpr int SYSINFO_STR_LOW_MEMORY_TITLE = 13;
constexpr int SYSINFO_STR_HARDWARE_CHANGED = 16;
constexpr int SYSINFO_STR_LOW_RAM = 32;
constexpr int SYSINFO_STR_RECONFIGURE_TITLE = 33;

// Below these the memory prompts are asked.
constexpr uint64_t SYS_MIN_AVAILABLE_VIRTUAL = 0x8000000;
constexpr uint64_t SYS_MIN_TOTAL_PHYSICAL = uint64_t{5} << 30;

void Sys_DetectSystemInfo();
void Sys_GetSystemInfo(SysInfo* out);
// True when the player agreed to apply changed recommended settings (checksum is never 0).
bool Sys_CheckRecommendedSettingsChanged(uint32_t checksum);
// True when the hardware changed and the player agreed to reconfigure.
bool Sys_CheckHardwareChanged();
void Sys_RecordConfiguredHardware(uint32_t checksum);
void Sys_SetGraphicsDriverVersion(const char* text);

// Steps of the measurement.
void Sys_CopyTrimmed(char* dst, const char* src, int n);
void Sys_DetectCpuNames(char* vendor, char* name);
void Sys_DetectVideoCards(int size, char* out, uint64_t* videoMemory);
bool Sys_SupportsSSE();
void Sys_CountPhysicalCores(SysInfo* info);
void Sys_DetectCpuSpeed(SysInfo* info);
void Sys_GetMemoryStatus(SysMemoryStatus* out);
int32_t Sys_GetSystemMemoryMB();
void Sys_RegisterSysInfoDvars();
bool Sys_AskReconfigure();

// The rules the steps apply to what they read: the brand name from the vendor and the brand
// text (null: no extended leaves), the description of a list of adapters, and the memory
// prompts and size of a memory status (may end the process).
void Sys_NameCpu(const char* vendor, const char* brand, char* name);
void Sys_DescribeVideoCards(const SysVideoAdapter* adapters, int count, int size, char* out,
                            uint64_t* videoMemory);
int32_t Sys_CheckMemoryStatus(const SysMemoryStatus& status);

// Tests: the measured record, and the prompts' message box (text id, title id, style, default
// answer; null: the real one).
void Sys_SetSystemInfoForTest(const SysInfo& info);
void Sys_SetSysInfoPromptForTest(int (*prompt)(int textId, int titleId, int style,
                                               int defaultAnswer));
