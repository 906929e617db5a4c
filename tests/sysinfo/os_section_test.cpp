// The operating-system and virtual-machine sections on fixture trees and test processors.
#include "sysinfo/os_section.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/utsname.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_test_sources.h"

namespace {

using q7test::JsonMember;

// Sets an environment variable for one scope, putting the old value back.
class ScopedEnv {
 public:
  // A null value unsets the variable, so a case can ask for "not set" whatever the caller's
  // environment holds. The old text is copied before the change because setenv and unsetenv may
  // invalidate the pointer getenv returned.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = getenv(name);
    if (old) m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
    // The C library keeps the zone it last parsed from TZ, so it has to be told to read the
    // variable again, here and once more after the old value is back.
    tzset();
  }
  ~ScopedEnv() {
    if (m_old)
      setenv(m_name, m_old->c_str(), 1);
    else
      unsetenv(m_name);
    tzset();
  }

 private:
  // The pointer is kept, not the text, so the name must outlive the object; the tests pass
  // literals.
  const char* m_name;
  // No value means the variable was unset before, which the destructor restores differently from a
  // variable set to empty text.
  std::optional<std::string> m_old;
};

// Nothing is escaped, so this equals the JSON form only for texts without quotes, backslashes or
// control characters.
std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

class OsSectionTest : public q7test::SurveySectionTest {};

TEST_F(OsSectionTest, OnThisMachineTheFieldsAreUnameAndOsRelease) {
  UseRoot("/");
  qvJSONNode system = RunSection(AddOperatingSystem);
  std::ifstream release("/etc/os-release");
  // os-release has two standard places, and the one under /etc takes precedence.
  if (!release) release.open("/usr/lib/os-release");
  std::string line, pretty;
  // The prefix is 12 characters long, so the rest of the line is the value; a later PRETTY_NAME
  // line replaces an earlier one.
  while (std::getline(release, line))
    if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = line.substr(12);
  // Only the enclosing quotes come off. Backslash escapes inside the value stay as they are.
  if (pretty.size() >= 2 && (pretty[0] == '"' || pretty[0] == '\'')) pretty = pretty.substr(1, pretty.size() - 2);
  ASSERT_FALSE(pretty.empty()) << "this machine has no os-release";
  utsname names;
  ASSERT_EQ(uname(&names), 0);
  const qvJSONNode* os = system.getObject()->find("operating_system");
  ASSERT_NE(os, nullptr);
  EXPECT_EQ(JsonMember(*os, "manufacturer"), Quoted(names.sysname));
  EXPECT_EQ(JsonMember(*os, "product_name"), Quoted(pretty.c_str()));
  EXPECT_EQ(JsonMember(*os, "product_version"), Quoted(names.release));
  EXPECT_EQ(JsonMember(*os, "build"), Quoted(names.version));
  EXPECT_EQ(JsonMember(*os, "architecture"), "\"x86_64\"");
  // No assessment tool: no index, one notice.
  EXPECT_EQ(JsonMember(*os, "windows_experience_index"), "");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, SURVEY_LEVEL_NOTICE);
  EXPECT_EQ(records[0].context, "os_linux");
}

TEST_F(OsSectionTest, OsReleaseIsFoundQuotedAndTrimmedAndWithoutItThereIsNoSection) {
  // The laptop's etc/os-release links to usr/lib's, whose value has escaped quotes and spaces.
  UseRoot(q7test::SysInfoFixture("laptop"));
  qvJSONNode system = RunSection(AddOperatingSystem);
  ASSERT_NE(system.getObject()->find("operating_system"), nullptr);
  EXPECT_EQ(JsonMember(*system.getObject()->find("operating_system"), "product_name"),
            "\"Fedora Linux 39 \\\"Workstation\\\"\"");

  const std::string root = TempRoot("desktop");
  std::filesystem::remove(root + "/etc/os-release");
  system = RunSection(AddOperatingSystem);
  // JsonMember's empty text stands for a missing member; an empty JSON string would still show its
  // two quotes.
  EXPECT_EQ(JsonMember(system, "operating_system"), "");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, SURVEY_LEVEL_ERROR);
  // The time zone could still be read.
  qvJSONNode os(QV_JSON_OBJECT);
  EXPECT_TRUE(AddTimeZone(&os));
  EXPECT_NE(JsonMember(os, "time_zone_utc_offset_mins"), "");
}

TEST_F(OsSectionTest, TimeZonesGiveTheirOffsetAndTheirSummerBias) {
  // In POSIX TZ strings the sign counts westward, the reverse of the reported offset: JST-9 is 9
  // hours ahead, +540, and EST5EDT is 5 hours behind, -300. The offset is that of standard time
  // even where a summer rule exists, so the results do not depend on the day the test runs. The
  // bias is summer time less standard time: in the last row 11:00 - 10:30 = 30 minutes.
  const struct {
    const char* tz;
    const char* offset;
    const char* bias;
  } cases[] = {
      {"UTC0", "0", "0"},
      {"JST-9", "540", "0"},  // no daylight saving: bias 0
      {"IST-5:30", "330", "0"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "60", "60"},
      {"EST5EDT,M3.2.0,M11.1.0", "-300", "60"},
      {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "630", "30"},
  };
  for (const auto& c : cases) {
    ScopedEnv tz("TZ", c.tz);
    qvJSONNode os(QV_JSON_OBJECT);
    EXPECT_TRUE(AddTimeZone(&os));
    EXPECT_EQ(JsonMember(os, "time_zone_utc_offset_mins"), c.offset) << c.tz;
    EXPECT_EQ(JsonMember(os, "time_zone_utc_bias_mins"), c.bias) << c.tz;
  }
}

TEST_F(OsSectionTest, LocaleNamesAreLanguageSeparatorCountry) {
  // Codeset and modifier are dropped and the separator is the caller's. The country must be two
  // capitals or three digits as in es_419, so en_us and en_USA are refused, as is a language
  // alone.
  const struct {
    const char* posix;
    char separator;
    const char* name;  // null: none
  } cases[] = {
      {"en_US.UTF-8", '-', "en-US"}, {"de_DE@euro", '_', "de_DE"}, {"es_419.UTF-8", '-', "es-419"},
      {"fil_PH", '_', "fil_PH"},     {"C", '-', nullptr},          {"C.UTF-8", '-', nullptr},
      {"POSIX", '_', nullptr},       {"eo", '-', nullptr},         {"en_us", '-', nullptr},
      {"en_USA", '-', nullptr},      {"", '-', nullptr},           {nullptr, '-', nullptr},
  };
  for (const auto& c : cases) {
    // Starting from a non-empty text shows that a refused name clears the output instead of
    // leaving the old value in it.
    std::string out = "old";
    EXPECT_EQ(GetLocaleName(c.posix, c.separator, &out), c.name != nullptr) << (c.posix ? c.posix : "null");
    EXPECT_EQ(out, c.name ? c.name : "") << (c.posix ? c.posix : "null");
  }
}

TEST_F(OsSectionTest, LanguageAndLocaleFollowTheLocaleVariablesInOrder) {
  // LC_ALL comes first, then the category's own variable (LC_MESSAGES for language, LC_CTYPE for
  // locale), then LANG. The first one set decides even if it names no country: in the first row
  // LC_CTYPE is "C", so locale is missing although LANG holds de_DE.
  const struct {
    const char *all, *messages, *ctype, *lang;
    const char *language, *locale;
  } cases[] = {
      {nullptr, "fr_FR.UTF-8", "C", "de_DE.UTF-8", "\"fr-FR\"", ""},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "\"de-DE\"", "\"de_DE\""},
      {"pt_BR", "fr_FR", "fr_FR", "de_DE", "\"pt-BR\"", "\"pt_BR\""},
      {nullptr, nullptr, nullptr, nullptr, "", ""},
  };
  for (const auto& c : cases) {
    // All four are set or unset in every case, so the runner's own locale cannot leak in.
    ScopedEnv all("LC_ALL", c.all), messages("LC_MESSAGES", c.messages), ctype("LC_CTYPE", c.ctype),
        lang("LANG", c.lang);
    qvJSONNode os(QV_JSON_OBJECT);
    // Finding no usable name is still a success; the members are just left out.
    EXPECT_TRUE(AddLanguageAndLocale(&os));
    EXPECT_EQ(JsonMember(os, "language"), c.language);
    EXPECT_EQ(JsonMember(os, "locale"), c.locale);
  }
}

TEST_F(OsSectionTest, BootCampIsAnAppleMakerWhateverItsSpaces) {
  // The match is case-sensitive and ignores surrounding white space, and "Apple" alone is enough.
  // Without DMI the member is missing rather than false.
  const struct {
    const char* vendor;  // null: no DMI
    const char* bootcamp;
  } cases[] = {
      {"  Apple Inc.\n", "true"}, {"Apple", "true"}, {"Dell Inc.", "false"}, {"apple", "false"}, {nullptr, ""}};
  for (const auto& c : cases) {
    const std::string root = TempRoot("desktop");
    if (c.vendor)
      WriteFile("sys/devices/virtual/dmi/id/sys_vendor", c.vendor);
    else
      std::filesystem::remove_all(root + "/sys/class/dmi");
    qvJSONNode os(QV_JSON_OBJECT);
    AddBootCamp(&os);
    EXPECT_EQ(JsonMember(os, "bootcamp"), c.bootcamp) << (c.vendor ? c.vendor : "no DMI");
  }
}

// CPUID leaf 0x40000000's vendor text as EBX, ECX, EDX.
q7test::CpuidRow HypervisorVendor(const char (&text)[13]) {
  // The array size admits only 12 characters and the terminator, so shorter vendors must be padded
  // with explicit zeros, as KVM's is.
  uint32_t r[3];
  // The terminator is left behind. For "VMwareVMware" the registers get "VMwa", "reVM" and "ware".
  memcpy(r, text, 12);
  return {0x40000000u, 0, 0x40000001u, r[0], r[1], r[2]};
}
// Leaf 1 with bit 31 of ECX set, by which a processor says it runs under a hypervisor.
const q7test::CpuidRow kHypervisorBit = {1, 0, 0, 0, 1u << 31, 0};

TEST_F(OsSectionTest, VirtualMachinesAreToldByBoardFirmwareMakerAndHypervisor) {
  // The hypervisor bit names no platform by itself: with no vendor text and no known board, table,
  // BIOS or maker the result stays empty. A vendor text is reported without its zero padding, and
  // some vendors get a friendlier name, as "Microsoft Hv" becomes "Hyper-V".
  const struct {
    const char* name;
    const char* board;  // board_vendor; null: none
    const char* oem;    // the ACPI OEM id; null: no table
    const char* bios;   // bios_version
    const char* maker;  // sys_vendor
    std::vector<q7test::CpuidRow> cpuid;
    const char* expected;
  } cases[] = {
      {"physical", "Dell Inc.", nullptr, "1.6.4", "Dell Inc.", {}, "{}"},
      {"hypervisor bit, VMware vendor",
       "Intel Corporation",
       nullptr,
       "6.00",
       "Some Maker",
       {kHypervisorBit, HypervisorVendor("VMwareVMware")},
       "{\"platform_name\": \"VMware\"}"},
      {"KVM guest",
       "QEMU",
       "BOCHS ",
       "1.16.2",
       "QEMU",
       {kHypervisorBit, HypervisorVendor("KVMKVMKVM\0\0\0")},
       "{\"platform_name\": \"KVMKVMKVM\"}"},
      {"hypervisor bit, empty vendor", "QEMU", nullptr, "1.16.2", "QEMU", {kHypervisorBit}, "{}"},
      {"VirtualBox table",
       "Oracle Corporation",
       "VBOX  ",
       "VirtualBox",
       "innotek GmbH",
       {kHypervisorBit},
       "{\"platform_name\": \"VirtualBox\"}"},
      {"VirtualBox version text without a table",
       "Oracle Corporation",
       nullptr,
       "VBOX   - 1",
       "innotek GmbH",
       {},
       "{\"platform_name\": \"VirtualBox\"}"},
      {"Hyper-V",
       "Microsoft Corporation",
       "VRTUAL",
       "Hyper-V UEFI Release v4.1",
       "Microsoft Corporation",
       {kHypervisorBit, HypervisorVendor("Microsoft Hv")},
       "{\"platform_name\": \"Hyper-V\", \"host_product_name\": \"Windows Server\"}"},
      {"Virtual PC",
       "Microsoft Corporation",
       "A M I ",
       "080002",
       "Microsoft Corporation",
       {},
       "{\"platform_name\": \"Virtual PC\", \"host_product_name\": \"Windows\"}"},
      {"Parallels",
       "Parallels Software International Inc.",
       "PRLS  ",
       "17.1.1 (51537)",
       "Parallels",
       {},
       "{\"platform_name\": \"Parallels\", \"platform_version\": \"17.1.1 (51537)\"}"},
      {"VMware maker", "Intel Corporation", "PTLTD ", "6.00", "VMware, Inc.", {}, "{\"platform_name\": \"VMware\"}"},
  };
  for (const auto& c : cases) {
    TempRoot("desktop");
    const std::string dmi = "sys/devices/virtual/dmi/id/";
    if (c.board) WriteFile(dmi + "board_vendor", std::string(c.board) + "\n");
    WriteFile(dmi + "bios_version", std::string(c.bios) + "\n");
    WriteFile(dmi + "sys_vendor", std::string(c.maker) + "\n");
    // An ACPI table starts with a 4-byte signature, 4-byte length, revision and checksum, which
    // puts the six-character OEM id at offset 10. The explicit count of 10 is needed because the
    // header has zero bytes that would otherwise end the string; ids are padded with spaces to six
    // so that the table id after them stays in place.
    if (c.oem)
      WriteFile("sys/firmware/acpi/tables/FACP", std::string("FACP\x14\x01\0\0\x06\0", 10) + c.oem + "BXPC    ");
    // The processor's answers must be in place before the section runs.
    machine.cpuid = c.cpuid;
    qvJSONNode system = RunSection(AddVirtualMachineInfo);
    // The section is present on a physical machine too, as an empty object.
    ASSERT_NE(system.getObject()->find("virtual_machine"), nullptr) << c.name;
    EXPECT_EQ(q7test::FlatJson(*system.getObject()->find("virtual_machine")), q7test::FlatJson(c.expected)) << c.name;
    EXPECT_TRUE(records.empty()) << c.name;
  }
}

}  // namespace
