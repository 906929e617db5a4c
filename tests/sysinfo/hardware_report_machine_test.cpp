// The report of the machine the tests run on, field by field against the files it comes from,
// read here with the standard library.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "online/services/foundation/qv_test_support.h"
#include "sysinfo/hardware_report.h"
#include "sysinfo/system_identity.h"

namespace fs = std::filesystem;

namespace {

// Nullopt means the file could not be opened or read. An empty or blank file gives an empty string
// instead, and the checks below treat the two differently.
std::optional<std::string> ReadTrimmed(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::stringstream text;
  text << file.rdbuf();
  if (file.bad()) return std::nullopt;
  std::string s = text.str();
  while (!s.empty() && isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t start = 0;
  while (start < s.size() && isspace(static_cast<unsigned char>(s[start]))) ++start;
  return s.substr(start);
}

// A missing member gives nullopt, which keeps it apart from a member with empty text.
std::optional<std::string> StringMember(const qvJSONNode& object, const char* name) {
  const qvJSONNode* node = object.getObject()->find(name);
  if (!node) return std::nullopt;
  EXPECT_EQ(node->getType(), static_cast<uint32_t>(QV_JSON_STRING)) << name;
  return std::string(node->getText()->getBuffer());
}

// Prints the 16 digest bytes as a GUID whose first three groups are little-endian: a digest that
// begins 00 01 02 03 prints as "03020100". The last eight bytes keep their order.
std::string GuidOfMd5(const std::string& text) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(text.data(), text.size(), d, &length, EVP_md5(), nullptr), 1);
  // Room for 32 digits, 4 hyphens and the terminator, 37 bytes in all.
  char guid[40];
  snprintf(guid, sizeof(guid), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", d[3], d[2],
           d[1], d[0], d[5], d[4], d[7], d[6], d[8], d[9], d[10], d[11], d[12], d[13], d[14], d[15]);
  return guid;
}

using HardwareReportMachineTest = q7test::QvMemoryTest;

TEST_F(HardwareReportMachineTest, EachSystemFieldMatchesItsSourceOnThisMachine) {
  // The identifier is kept for the life of the process, so one from an earlier test has to go
  // before this machine's files are read.
  MachineId_Reset();
  qvJSONNode report(QV_JSON_OBJECT);
  BuildHardwareReport(&report);
  const qvJSONNode* system = report.getObject()->find("system");
  ASSERT_NE(system, nullptr);

  const std::string dmi = "/sys/class/dmi/id/";
  const std::optional<std::string> productUuid = ReadTrimmed(dmi + "product_uuid");
  const std::optional<std::string> machineId = ReadTrimmed("/etc/machine-id");
  // Product uuid first, then machine id, with nothing between them. If one cannot be read, the
  // other is hashed alone.
  const std::string joined = productUuid.value_or("") + machineId.value_or("");
  // With neither source the identifier is random, so only its presence can be checked.
  if (!joined.empty()) EXPECT_EQ(StringMember(*system, "uuid"), GuidOfMd5(joined));
  else EXPECT_TRUE(StringMember(*system, "uuid").has_value());

  const struct {
    const char* field;
    const char* key;
    // Null for a member that sits directly in "system".
    const char* object;
  } texts[] = {
      {"product_name", "model", nullptr},          {"sys_vendor", "manufacturer", nullptr},
      {"bios_vendor", "manufacturer", "bios"},     {"bios_version", "version", "bios"},
      {"bios_date", "release_date", "bios"},
  };
  const bool hasDmi = fs::is_directory(dmi);
  // The "bios" object follows the DMI folder, not its fields: it is there, perhaps empty, whenever
  // the folder is.
  EXPECT_EQ(system->getObject()->has("bios"), hasDmi);
  for (const auto& t : texts) {
    const qvJSONNode* owner = t.object ? system->getObject()->find(t.object) : system;
    if (!owner) continue;
    // Texts of plain ASCII compare as they stand; others were made valid UTF-8.
    const std::optional<std::string> source = ReadTrimmed(dmi + t.field);
    // A readable text with bytes past ASCII meets neither branch and is not compared.
    if (source && std::all_of(source->begin(), source->end(), [](char c) { return c > 0; })) {
      EXPECT_EQ(StringMember(*owner, t.key), source) << t.field;
    } else if (!source) {
      EXPECT_FALSE(StringMember(*owner, t.key).has_value()) << t.field;
    }
  }

  bool battery = false;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/sys/class/power_supply", error)) {
    const std::optional<std::string> type = ReadTrimmed(entry.path() / "type");
    const std::optional<std::string> scope = ReadTrimmed(entry.path() / "scope");
    // A battery with scope "Device" powers a peripheral and not the machine. One without a scope
    // file counts, since nullopt differs from "Device".
    if (type == "Battery" && scope != "Device") battery = true;
  }
  const qvJSONNode* hasBattery = system->getObject()->find("has_battery");
  // The folder could not be listed, so the loop did not run and battery says nothing; the report
  // must leave the member out.
  if (error) {
    EXPECT_EQ(hasBattery, nullptr);
  } else {
    ASSERT_NE(hasBattery, nullptr);
    EXPECT_STREQ(hasBattery->getText()->getBuffer(), battery ? "true" : "false");
  }

  // Without readable firmware tables (they need privileges) the memory is MemTotal's.
  bool tables = false;
  for (const auto& entry : fs::directory_iterator("/sys/firmware/dmi/entries", error))
    if (entry.path().filename().string().rfind("17-", 0) == 0) tables = std::ifstream(entry.path() / "raw").good();
  const qvJSONNode* memory = system->getObject()->find("memory_size");
  if (!tables) {
    // The loop reads the first word of each line and drops the rest, until "MemTotal:" leaves the
    // stream just before its number.
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    uint64_t kib = 0;
    while (meminfo >> name && name != "MemTotal:") meminfo.ignore(1 << 10, '\n');
    ASSERT_TRUE(meminfo >> kib);
    ASSERT_NE(memory, nullptr);
    // The kernel gives MemTotal in units of 1024 bytes.
    EXPECT_EQ(memory->getUInt64(), kib * 1024);
  } else if (memory) {
    // The modules are not added up again here. The member may be missing altogether, as it is when
    // a module's size is unknown.
    EXPECT_GT(memory->getUInt64(), 0u);
  }
  EXPECT_EQ(system->getObject()->find("virtual_machine")->getObject()->getCount(), 0u);
}

}  // namespace
