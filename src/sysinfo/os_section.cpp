#include "sysinfo/os_section.h"

#include <sys/utsname.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/sysinfo_linux.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_log.h"
#include "sysinfo/survey_sources.h"
#include "sysinfo/survey_utils.h"

constexpr const char* OS_CONTEXT = "os_linux";
constexpr const char* OS_FILE = __FILE__;
constexpr size_t OS_TEXT_SIZE = 1024;

bool AddOsVersionInfo(qvJSONNode* os) {
  char pretty[OS_TEXT_SIZE];
  if (int error = SysInfo_ReadOsReleaseValue(HardwareReport_GetRoot(), "PRETTY_NAME", pretty, sizeof(pretty))) {
    LogSurveyError(SURVEY_LEVEL_ERROR, OS_CONTEXT, OS_FILE, __LINE__, Win32Error(static_cast<uint32_t>(error)));
    return false;
  }
  utsname names;
  if (uname(&names) != 0) {
    LogSurveyError(SURVEY_LEVEL_ERROR, OS_CONTEXT, OS_FILE, __LINE__, Win32Error(static_cast<uint32_t>(errno)));
    return false;
  }
  char valid[sizeof(names.version) * 3 + 1];
  auto write = [&](const char* key, const char* text) {
    SysInfo_MakeValidUtf8(text, strnlen(text, sizeof(names.version)), valid, sizeof(valid));
    HardwareReport_WriteString(os, key, valid);
  };
  write("manufacturer", names.sysname);
  HardwareReport_WriteString(os, "product_name", TrimLeft(TrimRight(pretty)).c_str());
  write("product_version", names.release);
  write("build", names.version);
  HardwareReport_WriteString(os, "architecture", "x86_64");
  return true;
}

bool AddTimeZone(qvJSONNode* os) {
  tzset();
  // The standard and the summer offsets (seconds east of UTC) met over the coming year.
  long standard = -timezone;
  long summer = standard;
  bool haveStandard = false, haveSummer = false;
  const time_t now = time(nullptr);
  for (int month = 0; month < 12 && daylight; ++month) {
    const time_t t = now + static_cast<time_t>(month) * 31 * 86400;
    tm local;
    if (!localtime_r(&t, &local)) continue;
    if (local.tm_isdst > 0 && !haveSummer) summer = local.tm_gmtoff, haveSummer = true;
    if (local.tm_isdst == 0 && !haveStandard) standard = local.tm_gmtoff, haveStandard = true;
  }
  if (!haveSummer) summer = standard;
  HardwareReport_WriteInt64(os, "time_zone_utc_offset_mins", standard / 60);
  HardwareReport_WriteInt64(os, "time_zone_utc_bias_mins", (summer - standard) / 60);
  return true;
}

bool GetLocaleName(const char* posixName, char separator, std::string* out) {
  out->clear();
  if (!posixName) return false;
  const char* p = posixName;
  std::string language, country;
  while (islower(static_cast<unsigned char>(*p)) && language.size() < 8) language += *p++;
  if (language.size() < 2 || language.size() > 3 || *p != '_') return false;
  ++p;
  while (isalnum(static_cast<unsigned char>(*p)) && country.size() < 8) country += *p++;
  if (*p && *p != '.' && *p != '@') return false;
  const bool letters = country.size() == 2 && isupper(static_cast<unsigned char>(country[0])) &&
                       isupper(static_cast<unsigned char>(country[1]));
  const bool region = country.size() == 3 && strspn(country.c_str(), "0123456789") == 3;
  if (!letters && !region) return false;
  *out = language + separator + country;
  return true;
}

// The locale a category takes, by POSIX's order: LC_ALL, the category's own variable, LANG.
static const char* Os_LocaleOf(const char* category) {
  for (const char* name : {"LC_ALL", category, "LANG"}) {
    const char* value = getenv(name);
    if (value && *value) return value;
  }
  return nullptr;
}

bool AddLanguageAndLocale(qvJSONNode* os) {
  std::string name;
  if (GetLocaleName(Os_LocaleOf("LC_MESSAGES"), '-', &name)) HardwareReport_WriteString(os, "language", name.c_str());
  if (GetLocaleName(Os_LocaleOf("LC_CTYPE"), '_', &name)) HardwareReport_WriteString(os, "locale", name.c_str());
  return true;
}

bool AddExperienceIndex(qvJSONNode*) {
  // No assessment tool rates Linux machines: the same notice as a system without one.
  SurveyLog::get().write(SURVEY_LEVEL_NOTICE, OS_CONTEXT, OS_FILE, __LINE__, "no system assessment");
  return true;
}

bool AddBootCamp(qvJSONNode* os) {
  char vendor[OS_TEXT_SIZE];
  if (SysInfo_ReadDmiField(HardwareReport_GetRoot(), "sys_vendor", vendor, sizeof(vendor)) != 0) return false;
  HardwareReport_WriteBool(os, "bootcamp", StartsWith(TrimLeft(TrimRight(vendor)), "Apple"));
  return true;
}

bool AddOperatingSystem(qvJSONNode* system) {
  qvJSONNode os(QV_JSON_OBJECT);
  if (!AddOsVersionInfo(&os)) return false;
  AddTimeZone(&os);
  AddLanguageAndLocale(&os);
  AddExperienceIndex(&os);
  AddBootCamp(&os);
  HardwareReport_WriteMember(system, "operating_system", os);
  return true;
}

bool GetHypervisorPresent() {
  uint32_t r[4];
  HardwareReport_GetSources().cpuId(1, 0, r);
  return (r[2] >> 31) & 1;
}

void GetHypervisorVendor(std::string* out) {
  out->clear();
  if (!GetHypervisorPresent()) return;
  uint32_t r[4];
  HardwareReport_GetSources().cpuId(0x40000000u, 0, r);
  char text[13];
  memcpy(text, &r[1], 4);
  memcpy(text + 4, &r[2], 4);
  memcpy(text + 8, &r[3], 4);
  text[12] = 0;
  char valid[12 * 3 + 1];
  SysInfo_MakeValidUtf8(text, strlen(text), valid, sizeof(valid));
  out->assign(valid);
}

static std::string Os_ReadDmi(const char* field) {
  char text[OS_TEXT_SIZE];
  return SysInfo_ReadDmiField(HardwareReport_GetRoot(), field, text, sizeof(text)) == 0 ? text : "";
}

bool ReadBiosVersion(std::string* out) {
  *out = Os_ReadDmi("bios_version");
  return !out->empty();
}

bool AddVirtualMachineInfo(qvJSONNode* system) {
  const std::string board = Os_ReadDmi("board_vendor");
  const std::string maker = Os_ReadDmi("sys_vendor");
  // The firmware's own maker tag, as the ACPI tables carry it; else its version text.
  char oem[64];
  std::string bios;
  if (SysInfo_ReadAcpiOemId(HardwareReport_GetRoot(), oem, sizeof(oem)) == 0 && oem[0])
    bios = oem;
  else
    ReadBiosVersion(&bios);
  qvJSONNode vm(QV_JSON_OBJECT);
  if (board == "Microsoft Corporation") {
    const bool hyperV = bios.find("VRTUAL") != std::string::npos;
    HardwareReport_WriteString(&vm, "platform_name", hyperV ? "Hyper-V" : "Virtual PC");
    HardwareReport_WriteString(&vm, "host_product_name", hyperV ? "Windows Server" : "Windows");
  } else if (bios.find("VBOX") != std::string::npos) {
    HardwareReport_WriteString(&vm, "platform_name", "VirtualBox");
  } else if (bios.find("PRLS") != std::string::npos) {
    HardwareReport_WriteString(&vm, "platform_name", "Parallels");
    std::string version;
    if (ReadBiosVersion(&version)) HardwareReport_WriteString(&vm, "platform_version", version.c_str());
  } else if (maker.find("VMware") != std::string::npos) {
    HardwareReport_WriteString(&vm, "platform_name", "VMware");
  } else if (GetHypervisorPresent()) {
    std::string vendor;
    GetHypervisorVendor(&vendor);
    if (!vendor.empty())
      HardwareReport_WriteString(&vm, "platform_name", vendor == "VMwareVMware" ? "VMware" : vendor.c_str());
  }
  HardwareReport_WriteMember(system, "virtual_machine", vm);
  return true;
}
