/*
 * Measures the processor, memory and video cards and compares them with the values recorded in
 * archived settings. Sys_DetectSystemInfo fills the one shared record and has to run before the
 * settings are registered, because some of them take their values from it. The checks then compare
 * record and settings and may ask the user to reconfigure, returning the answer for the caller to
 * act on. Questions go through Sys_Prompt, which tests can redirect. A refused low-memory question
 * ends the process during detection.
 */
#include "core/platform/sys_info.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "platform/clock.h"
#include "platform/cpu_info.h"
#include "platform/msgbox.h"
#include "platform/thread.h"
#include "render/resources/r_shader_upload.h"

constexpr uint32_t SYS_CONFIGURED_FLAGS = DVAR_ARCHIVE | DVAR_READONLY;
constexpr int SYS_PROMPT_DEFAULT = PLAT_IDYES;
constexpr int SYS_STYLE_WARNING_YESNO = PLAT_MB_YESNO | PLAT_MB_ICONWARNING;
constexpr int SYS_STYLE_INFORMATION_YESNO = PLAT_MB_YESNO | PLAT_MB_ICONINFORMATION;
constexpr int SYS_MB_TOLERANCE = 32;
constexpr uint64_t SYS_RATE_MEASURE_US = 10000;

using SysPromptFn = int (*)(int textId, int titleId, int style, int defaultAnswer);

struct SysInfoGlobals {
  SysInfo info;
  SysPromptFn prompt;
};

static SysInfoGlobals s_sysInfo;

static int Sys_Prompt(int textId, int titleId, int style) {
  if (s_sysInfo.prompt) return s_sysInfo.prompt(textId, titleId, style, SYS_PROMPT_DEFAULT);
  return Sys_MessageBox(Sys_GetResourceString(textId), Sys_GetResourceString(titleId), style,
                        SYS_PROMPT_DEFAULT);
}

// Processor

void Sys_CopyTrimmed(char* dst, const char* src, int n) {
  // dst needs n + 1 bytes. Skipped leading spaces count towards n, so "  AB" with n = 3 gives "A";
  // trailing spaces stay.
  int first = 0;
  while (first < n && src[first] == ' ') first++;
  int length = 0;
  for (int i = first; i < n && src[i]; i++) dst[length++] = src[i];
  dst[length] = 0;
}

void Sys_NameCpu(const char* vendor, const char* brand, char* name) {
  if (brand) {
    Sys_CopyTrimmed(name, brand, SYS_CPU_NAME_CHARS);
    return;
  }
  const char* fallback = !strcmp(vendor, "GenuineIntel")   ? "Unknown Intel CPU"
                         : !strcmp(vendor, "AuthenticAMD") ? "Unknown AMD CPU"
                                                           : "Unknown CPU";
  I_strncpy(name, fallback, SYS_CPU_NAME_CHARS + 1);
}

static void Sys_PutRegister(char* text, uint32_t value) { memcpy(text, &value, 4); }

void Sys_DetectCpuNames(char* vendor, char* name) {
  PlatCpuIdResult leaf;
  char text[SYS_CPU_NAME_CHARS + 1] = {};
  Plat_CpuId(0, &leaf);
  // CPUID leaf 0 spells the vendor in the order EBX, EDX, ECX: "Genu", "ineI", "ntel".
  Sys_PutRegister(text, leaf.ebx);
  Sys_PutRegister(text + 4, leaf.edx);
  Sys_PutRegister(text + 8, leaf.ecx);
  Sys_CopyTrimmed(vendor, text, SYS_CPU_VENDOR_CHARS);
  // The brand text needs leaves 0x80000002 to 0x80000004, 16 bytes each; a processor that reports
  // a lower maximum is named after its vendor.
  if (Plat_CpuIdMaxLeaf(0x80000000) < 0x80000004) {
    Sys_NameCpu(vendor, nullptr, name);
    return;
  }
  for (uint32_t i = 0; i < 3; i++) {
    Plat_CpuId(0x80000002 + i, &leaf);
    Sys_PutRegister(text + 16 * i, leaf.eax);
    Sys_PutRegister(text + 16 * i + 4, leaf.ebx);
    Sys_PutRegister(text + 16 * i + 8, leaf.ecx);
    Sys_PutRegister(text + 16 * i + 12, leaf.edx);
  }
  Sys_NameCpu(vendor, text, name);
}

bool Sys_SupportsSSE() {
  PlatCpuIdResult leaf;
  return Plat_CpuId(1, &leaf) && (leaf.edx & (1u << 25));
}

void Sys_CountPhysicalCores(SysInfo* info) {
  // logicalCpuCount must be set already, as it stands in when the platform reports no physical
  // cores.
  info->physicalCpuCount = info->logicalCpuCount;
  int cores = Plat_CountPhysicalCores();
  if (cores > 0) info->physicalCpuCount = cores;
}

// The processor a one-bit table mask names (the lowest bit of a wider one).
static int Sys_ProcessorOfMask(uint64_t mask) { return mask ? __builtin_ctzll(mask) : 0; }

void Sys_DetectCpuSpeed(SysInfo* info) {
  int savedMode = Sys_GetAffinityMode();
  // The affinity mode is widened just for this measurement and the saved mode is put back at the
  // end.
  Sys_SetAffinityMode(SYS_AFFINITY_ALL);
  Sys_CountPhysicalCores(info);
  int tableIndex = 0;
  int processor = 0;
  if (Sys_GetThreadProcessor(THREAD_SLOT_MAIN, &tableIndex)) {
    processor = Sys_ProcessorOfMask(Sys_GetAffinityTableMask(tableIndex));
  }
  // The maximum clock times the physical cores: 3500 MHz on 8 cores give 28.0, the figure that is
  // recorded and later compared.
  info->configureGHz = Plat_GetCpuMaxMHz(processor) * 0.001 * info->physicalCpuCount;
  Sys_SetAffinityMode(savedMode);
}

// Milliseconds per counter tick of the process clock, as the clock scales it.
static double Sys_MillisecondsPerTick() {
  if (Plat_TimeCounterIsReference()) return 1000.0 / static_cast<double>(Plat_ReferenceFrequency());
  // The clock keeps its calibrated rate to itself: it is read back over a short interval.
  uint64_t counterStart = Plat_ReadTimeCounter();
  uint64_t usStart = Sys_GetTimeUs();
  // The loop ends after 10 ms of clock time, or after a tenth of a second by the reference counter
  // in case the clock does not advance.
  uint64_t referenceLimit = Plat_ReadReferenceCounter() + Plat_ReferenceFrequency() / 10;
  uint64_t usEnd = usStart;
  uint64_t counterEnd = counterStart;
  while (usEnd - usStart < SYS_RATE_MEASURE_US && Plat_ReadReferenceCounter() < referenceLimit) {
    usEnd = Sys_GetTimeUs();
    counterEnd = Plat_ReadTimeCounter();
  }
  // A result of 0 tells the caller that no rate could be measured, and the test prevents a
  // division by zero.
  if (counterEnd == counterStart || usEnd == usStart) return 0;
  // 10000 us over 30000000 ticks give about 0.000000333 ms per tick, which Sys_DetectSystemInfo
  // turns into 3.0 GHz.
  return static_cast<double>(usEnd - usStart) / static_cast<double>(counterEnd - counterStart) *
         0.001;
}

// Memory

void Sys_GetMemoryStatus(SysMemoryStatus* out) {
  PlatMemoryStatus status;
  Plat_GetMemoryStatus(&status);
  *out = {status.availableVirtual, status.availablePhysical, status.totalPhysical};
}

[[noreturn]] static void Sys_EndAtMemoryPrompt() {
  Sys_DeleteInstanceLock();
  fflush(nullptr);
  Plat_ExitProcessNow(0);
}

int32_t Sys_CheckMemoryStatus(const SysMemoryStatus& status) {
  // Each shortage has its own question, so a machine short of both is asked twice; an answer other
  // than yes ends the process.
  if (status.availableVirtual < SYS_MIN_AVAILABLE_VIRTUAL &&
      Sys_Prompt(SYSINFO_STR_LOW_VIRTUAL_MEMORY, SYSINFO_STR_LOW_MEMORY_TITLE,
                 SYS_STYLE_WARNING_YESNO) != PLAT_IDYES) {
    Sys_EndAtMemoryPrompt();
  }
  if (status.totalPhysical < SYS_MIN_TOTAL_PHYSICAL &&
      Sys_Prompt(SYSINFO_STR_LOW_RAM, SYSINFO_STR_LOW_MEMORY_TITLE, SYS_STYLE_WARNING_YESNO) !=
          PLAT_IDYES) {
    Sys_EndAtMemoryPrompt();
  }
  // In single precision, as the figure has always been computed.
  float total = static_cast<float>(status.totalPhysical);
  // Rounded up to whole megabytes: 8000000000 bytes are 7629.39 MB and give 7630, if the limit
  // allows it. The limit is applied while the value is still a float, before the conversion to an
  // integer.
  float mb = std::ceil(total * (1.0f / 1048576.0f));
  if (mb > static_cast<float>(SYS_MAX_SYSTEM_MB)) return SYS_MAX_SYSTEM_MB;
  int32_t result = static_cast<int32_t>(mb);
  if (total > static_cast<float>(result) * 1048576.0f) return SYS_MAX_SYSTEM_MB;
  return result;
}

int32_t Sys_GetSystemMemoryMB() {
  SysMemoryStatus status;
  Sys_GetMemoryStatus(&status);
  return Sys_CheckMemoryStatus(status);
}

// Video

void Sys_DescribeVideoCards(const SysVideoAdapter* adapters, int count, int size, char* out,
                            uint64_t* videoMemory) {
  out[0] = 0;
  int position = 0;
  for (int i = 0; i < count; i++) {
    const SysVideoAdapter& a = adapters[i];
    char name[128];
    I_strncpy(name, a.name, sizeof(name));
    // The first adapter alone supplies the memory figure; with no adapters it is left unwritten.
    if (i == 0) *videoMemory = a.dedicatedVideoMemory + a.dedicatedSystemMemory;
    // Sys_CheckHardwareChanged compares this text with the archived one, so a changed format or
    // adapter order counts as new hardware.
    I_snprintfAppend(out, size, &position, "%s%s (%#x, %#x, %#x, %#x, %#x)", i ? "; " : "", name,
                     a.vendorId, a.deviceId, a.subsystemId, a.revision,
                     static_cast<uint32_t>(a.dedicatedVideoMemory));
  }
}

void Sys_DetectVideoCards(int size, char* out, uint64_t* videoMemory) {
  PlatVideoAdapter found[SYS_MAX_VIDEO_ADAPTERS];
  int count = Plat_ListVideoAdapters(PLAT_DRM_SYSFS_ROOT, nullptr, found, SYS_MAX_VIDEO_ADAPTERS);
  // A machine without graphics cards has nothing to describe either.
  if (count <= 0) {
    I_strncpy(out, "Unknown video card", size);
    return;
  }
  SysVideoAdapter adapters[SYS_MAX_VIDEO_ADAPTERS];
  for (int i = 0; i < count; i++) {
    SysVideoAdapter& a = adapters[i];
    I_strncpy(a.name, found[i].name, sizeof(a.name));
    a.vendorId = found[i].vendorId;
    a.deviceId = found[i].deviceId;
    a.subsystemId = found[i].subsystemId;
    a.revision = found[i].revision;
    a.dedicatedVideoMemory = found[i].dedicatedVideoMemory;
    a.dedicatedSystemMemory = found[i].dedicatedSystemMemory;
  }
  Sys_DescribeVideoCards(adapters, count, size, out, videoMemory);
}

// The record

void Sys_DetectSystemInfo() {
  SysInfo& info = s_sysInfo.info;
  // Reset first, so that nothing from an earlier detection remains. The processor count has to be
  // set before Sys_DetectCpuSpeed, which falls back on it.
  info = SysInfo{};
  info.logicalCpuCount = Sys_GetCpuCount();
  double msPerTick = Sys_MillisecondsPerTick();
  info.cpuGHz = msPerTick > 0 ? 1.0 / (msPerTick * 1.0 * 1000000.0) : 0;
  info.sysMB = Sys_GetSystemMemoryMB();
  Sys_DetectVideoCards(SYS_GPU_DESCRIPTION_SIZE, info.gpuDescription, &info.videoMemory);
  info.hasSSE = Sys_SupportsSSE();
  Sys_DetectCpuNames(info.cpuVendor, info.cpuName);
  Sys_DetectCpuSpeed(&info);
}

void Sys_GetSystemInfo(SysInfo* out) { *out = s_sysInfo.info; }

// Configured hardware

void Sys_RegisterSysInfoDvars() {
  const SysInfo& info = s_sysInfo.info;
  // The configured values are archived between runs, while the later ones come from the detected
  // record. Callers register before each use and then read the stored values, so they rely on
  // registration to leave an existing value alone.
  Dvar_RegisterFloat(SYS_DVAR_CONFIGURED_GHZ, "", 0, -FLT_MAX, FLT_MAX, SYS_CONFIGURED_FLAGS);
  Dvar_RegisterInt(SYS_DVAR_CONFIGURED_MB, "", 0, INT_MIN, INT_MAX, SYS_CONFIGURED_FLAGS);
  Dvar_RegisterString(SYS_DVAR_CONFIGURED_GPU, "", "", SYS_CONFIGURED_FLAGS);
  Dvar_RegisterString(SYS_DVAR_DRIVER_VERSION, "", "", SYS_CONFIGURED_FLAGS);
  Dvar_RegisterInt(SYS_DVAR_CONFIGURED_CHECKSUM, "", 0, INT_MIN, INT_MAX, SYS_CONFIGURED_FLAGS);
  Dvar_RegisterBool(SYS_DVAR_HAS_SSE, "", info.hasSSE != 0, DVAR_INIT);
  Dvar_RegisterFloat(SYS_DVAR_CPU_GHZ, "", static_cast<float>(info.cpuGHz), -FLT_MAX, FLT_MAX,
                     DVAR_INIT);
  Dvar_RegisterString(SYS_DVAR_CPU_NAME, "", info.cpuName, DVAR_INIT);
}

static void Sys_SetChecksum(uint32_t checksum) {
  // Stored as a signed number and cast back on reading, so 0xFFFFFFFF is held as -1. A value of 0
  // stands for no recorded checksum.
  Dvar_SetInt(Dvar_FindByHash(SYS_DVAR_CONFIGURED_CHECKSUM), static_cast<int32_t>(checksum));
}

static void Sys_RecordHardware() {
  const SysInfo& info = s_sysInfo.info;
  Dvar_SetFloat(Dvar_FindByHash(SYS_DVAR_CONFIGURED_GHZ), static_cast<float>(info.configureGHz));
  Dvar_SetInt(Dvar_FindByHash(SYS_DVAR_CONFIGURED_MB), info.sysMB);
  Dvar_SetString(Dvar_FindByHash(SYS_DVAR_CONFIGURED_GPU), info.gpuDescription);
}

bool Sys_CheckRecommendedSettingsChanged(uint32_t checksum) {
  Sys_RegisterSysInfoDvars();
  bool answer = false;
  uint32_t stored = static_cast<uint32_t>(Dvar_GetIntByHash(SYS_DVAR_CONFIGURED_CHECKSUM));
  if (stored != 0 && stored != checksum) {
    // The new checksum is stored below whatever the answer, so a change is asked about once.
    answer = Sys_Prompt(SYSINFO_STR_SETTINGS_UPDATED_TEXT, SYSINFO_STR_SETTINGS_UPDATED_TITLE,
                        SYS_STYLE_INFORMATION_YESNO) == PLAT_IDYES;
  }
  // The first run records the table silently.
  if (stored != checksum) Sys_SetChecksum(checksum);
  return answer;
}

bool Sys_AskReconfigure() {
  Sys_RegisterSysInfoDvars();
  // Recorded before the answer: after a no the same hardware is not asked about again.
  Sys_RecordHardware();
  // With 0 stored, the next Sys_CheckRecommendedSettingsChanged counts as a first run and does not
  // ask a second question.
  Sys_SetChecksum(0);
  return Sys_Prompt(SYSINFO_STR_HARDWARE_CHANGED, SYSINFO_STR_RECONFIGURE_TITLE,
                    SYS_STYLE_INFORMATION_YESNO) == PLAT_IDYES;
}

bool Sys_CheckHardwareChanged() {
  Sys_RegisterSysInfoDvars();
  const SysInfo& info = s_sysInfo.info;
  // A change of card also discards the shader upload state, which the speed and memory checks
  // leave alone. The first difference found ends the checks with a single question.
  if (strcmp(Dvar_GetStringByHash(SYS_DVAR_CONFIGURED_GPU), info.gpuDescription) != 0) {
    R_DeleteShaderUploadState();
    return Sys_AskReconfigure();
  }
  double stored = Dvar_GetFloatByHash(SYS_DVAR_CONFIGURED_GHZ);
  const double above = 1.1f;
  const double below = 0.9f;
  // A tenth either way is tolerated: with 28.0 detected, stored values from about 25.2 to 30.8
  // pass.
  if (stored > info.configureGHz * above || info.configureGHz * below > stored) {
    return Sys_AskReconfigure();
  }
  int storedMB = Dvar_GetIntByHash(SYS_DVAR_CONFIGURED_MB);
  // A difference of up to 32 MB passes, both ends included: 16384 detected accepts 16352 to 16416.
  if (storedMB > info.sysMB + SYS_MB_TOLERANCE || storedMB < info.sysMB - SYS_MB_TOLERANCE) {
    return Sys_AskReconfigure();
  }
  return false;
}

// Makes the current machine the accepted one without asking, so both checks then find no
// difference for the same hardware and checksum.
void Sys_RecordConfiguredHardware(uint32_t checksum) {
  Sys_RegisterSysInfoDvars();
  Sys_RecordHardware();
  Sys_SetChecksum(checksum);
}

void Sys_SetGraphicsDriverVersion(const char* text) {
  Sys_RegisterSysInfoDvars();
  // An unchanged version keeps the shader upload state; a new one is recorded and discards it.
  if (strcmp(Dvar_GetStringByHash(SYS_DVAR_DRIVER_VERSION), text) == 0) return;
  Dvar_SetString(Dvar_FindByHash(SYS_DVAR_DRIVER_VERSION), text);
  R_DeleteShaderUploadState();
}

// Tests

void Sys_SetSystemInfoForTest(const SysInfo& info) { s_sysInfo.info = info; }

void Sys_SetSysInfoPromptForTest(SysPromptFn prompt) { s_sysInfo.prompt = prompt; }
