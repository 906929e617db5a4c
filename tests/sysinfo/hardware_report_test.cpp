/*
 * Builds hardware reports from fixture trees of system files and compares their identity fields,
 * and the log levels they cause, with known values. Build points the report at a root, resets the
 * machine identifier and empties the recorded levels; System calls it, then flattens the "system"
 * member into dotted paths and keeps the identity keys. Cases that damage a tree do so in a
 * temporary copy. Log sinks, test machine, root and identifier are shared by the whole process, so
 * TearDown puts them back after each test.
 */
#include "sysinfo/hardware_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "sysinfo/survey_log.h"
#include "sysinfo/system_identity.h"
#include "sysinfo/survey_test_sources.h"

namespace fs = std::filesystem;

namespace {

using Flat = std::map<std::string, std::string>;

// Points into the source tree, so tests only read below it; edits go through TempCopy.
std::string FixtureRoot(const char* machine) { return std::string(Q7_SOURCE_DIR) + "/tests/data/sysinfo/" + machine; }

// The first call has no buffer and only returns the length, without the terminator. The second
// needs one byte more for it, which pop_back then drops: the number 3 takes a buffer of 2 and
// gives a string of 1.
std::string Print(const qvJSONNode& node) {
  std::string text(static_cast<size_t>(node.writeText(nullptr, 0)) + 1, '\0');
  node.writeText(text.data(), static_cast<uint32_t>(text.size()));
  text.pop_back();
  return text;
}

// The members of "system" these tests are about; the other sections have tests of their own.
bool IsIdentityKey(const std::string& path) {
  // Everything below an object goes with its first name: "bios.version" is judged as "bios". A
  // path without a dot is taken whole.
  const std::string top = path.substr(0, path.find('.'));
  for (const char* key : {"uuid", "model", "manufacturer", "has_battery", "memory_size", "bios", "virtual_machine"})
    if (top == key) return true;
  return false;
}

// Every leaf of a tree by its dotted path, as printed; an empty object is the leaf "{}".
void Flatten(const qvJSONNode& node, const std::string& path, Flat* out) {
  const qvJSONObject* object = node.getObject();
  // Arrays and plain values are no objects, so each ends here as one leaf; an empty list is the
  // text "[]".
  if (!object || object->getCount() == 0) {
    (*out)[path] = Print(node);
    return;
  }
  for (const qvJSONObject::Entry* e = object->first(); e; e = object->next(e))
    Flatten(e->value, path.empty() ? e->name.getBuffer() : path + "." + e->name.getBuffer(), out);
}

// Null both for a missing name and for a node that is no object. Callers that dereference the
// result directly rely on the member being there.
const qvJSONNode* Member(const qvJSONNode& object, const char* name) {
  return object.getObject() ? object.getObject()->find(name) : nullptr;
}

class RecordingSink : public SurveyLogSink {
 public:
  void receive(const SurveyLogRecord& record) override {
    // Records of other contexts are dropped, so a message from another section does not disturb
    // the expected levels.
    if (record.context == "system_linux") levels.push_back(record.level);
  }
  // In order of arrival; the cases compare the sequence and not just the number.
  std::vector<int32_t> levels;
};

class HardwareReportTest : public q7test::QvMemoryTest {
 protected:
  void SetUp() override {
    QvMemoryTest::SetUp();
    // Replaces the whole list with a pointer into this fixture, so TearDown must clear it before
    // the fixture is destroyed.
    SurveyLog::get().sinks = {&m_sink};
    q7test::UseSurveyTestMachine(&m_machine);
  }
  void TearDown() override {
    SurveyLog::get().sinks.clear();
    q7test::UseSurveyTestMachine(nullptr);
    HardwareReport_SetRoot(nullptr);
    MachineId_Reset();
    if (!m_temp.empty()) fs::remove_all(m_temp);
    QvMemoryTest::TearDown();
  }
  // A report of the tree at root, as a new run of the engine would make it.
  void Build(const std::string& root, qvJSONNode* report) {
    // Kept in a member because only a pointer to the text is handed over: it stays valid for a
    // later BuildHardwareReport in the same test, until the next Build.
    m_rootText = root;
    HardwareReport_SetRoot(m_rootText.c_str());
    // Without this the identifier of the previous root would carry over into the new report.
    MachineId_Reset();
    m_sink.levels.clear();
    BuildHardwareReport(report);
  }
  Flat System(const std::string& root) {
    qvJSONNode report(QV_JSON_OBJECT);
    Build(root, &report);
    Flat flat;
    const qvJSONNode* system = Member(report, "system");
    if (system) Flatten(*system, "", &flat);
    // Removes the members of the other sections, so that whole maps can be compared without
    // listing devices.
    std::erase_if(flat, [](const auto& member) { return !IsIdentityKey(member.first); });
    return flat;
  }
  std::string TempCopy(const char* machine) {
    // One folder serves the whole test; TearDown removes it.
    if (m_temp.empty()) {
      // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
      // X's.
      char folder[] = "/tmp/hardware_report_XXXXXX";
      EXPECT_NE(mkdtemp(folder), nullptr);
      m_temp = folder;
    }
    const std::string copy = m_temp + "/" + machine;
    // Drops the copy that an earlier case damaged, so each case starts from the full fixture.
    fs::remove_all(copy);
    // Links stay links in the copy and are not replaced with their targets, so the tree keeps the
    // shape of sysfs.
    fs::copy(FixtureRoot(machine), copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    return copy;
  }

  RecordingSink m_sink;
  q7test::SurveyTestMachine m_machine;  // a processor without a hypervisor bit
  std::string m_rootText;
  std::string m_temp;
};

// The undamaged desktop, also the baseline that the failure cases change key by key. Values are
// printed JSON, so texts carry their quotes. The memory is the sum of the modules, 24 GiB or 24 *
// 1024^3 bytes.
const Flat kDesktop = {
    {"uuid", "\"3A417466-ADEE-CBA7-3515-21ECCC0ABAF9\""},
    {"model", "\"OptiPlex 7070\""},
    {"manufacturer", "\"Dell Inc.\""},
    {"has_battery", "false"},
    {"memory_size", "25769803776"},
    {"bios.manufacturer", "\"Dell Inc.\""},
    {"bios.version", "\"1.6.4\""},
    {"bios.release_date", "\"04/13/2020\""},
    {"virtual_machine", "{}"},
};

TEST_F(HardwareReportTest, EachMachineGivesItsIdentityBatteryMemoryAndBios) {
  const struct {
    const char* machine;
    Flat system;
    std::vector<int32_t> levels;
  } cases[] = {
      {"desktop", kDesktop, {}},
      // No product uuid: the machine id alone. Names trimmed, a byte that is no UTF-8 replaced
      // (the text prints its characters past ASCII as escapes),
      // a battery behind a link, MemTotal without the firmware's tables, two BIOS fields missing.
      {"laptop",
       {{"uuid", "\"7DB80EED-F64A-07E6-7F97-3379AB398955\""},
        {"model", "\"20KH006HGE\""},
        {"manufacturer", "\"LEN\\u00e9OVO\\ufffd\""},
        {"has_battery", "true"},
        {"memory_size", "16694284288"},
        {"bios.manufacturer", "\"LENOVO\""},
        {"virtual_machine", "{}"}},
       {SURVEY_LEVEL_WARNING, SURVEY_LEVEL_WARNING}},
      // A module of unknown size: no memory size at all rather than a wrong one.
      {"kvm",
       {{"uuid", "\"B34E112D-491D-CBF8-E883-CE9D86D0172C\""},
        {"model", "\"Standard PC (Q35 + ICH9, 2009)\""},
        {"manufacturer", "\"QEMU\""},
        {"has_battery", "false"},
        {"bios.manufacturer", "\"SeaBIOS\""},
        {"bios.version", "\"1.16.2-debian-1.16.2-1\""},
        {"bios.release_date", "\"04/01/2014\""},
        {"virtual_machine", "{}"}},
       {SURVEY_LEVEL_ERROR}},
  };
  for (const auto& c : cases) {
    // The maps must be equal, so a key that should be missing, such as the kvm machine's
    // memory_size, fails the case if it appears.
    EXPECT_EQ(System(FixtureRoot(c.machine)), c.system) << c.machine;
    EXPECT_EQ(m_sink.levels, c.levels) << c.machine;
  }
}

// Each case breaks one source in a copy of the desktop and lists only the keys that change. The
// others must keep their values, which shows that a failing reader does not stop the rest.
TEST_F(HardwareReportTest, EachReaderFailsAloneAndTakesOnlyItsOwnKeys) {
  using Edit = std::function<void(const std::string&)>;
  auto remove = [](std::vector<std::string> paths) -> Edit {
    // The paths are captured by value, since the edit runs long after this call has returned.
    // remove_all accepts a path that does not exist, so a mistyped one shows only as a change that
    // did not happen.
    return [paths](const std::string& root) {
      for (const auto& p : paths) fs::remove_all(root + "/" + p);
    };
  };
  const std::string dmi = "sys/devices/virtual/dmi/id/";
  // The length is given because the bytes include zeros, and a plain literal would end at the
  // first.
  const std::string unknownModule("\x11\x28\x00\x11\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF", 14);
  const struct {
    const char* name;
    Edit edit;
    // Empty can serve as the mark for a removed key because no printed value is empty: even an
    // empty text prints its two quotes.
    Flat changes;  // an empty value: the key is gone
    std::vector<int32_t> levels;
  } cases[] = {
      {"no product uuid", remove({dmi + "product_uuid"}), {{"uuid", "\"1FA43C4C-EADD-AFBA-040B-C67350393B8A\""}}, {}},
      {"no machine id", remove({"etc/machine-id"}), {{"uuid", "\"FABCBDD4-84A1-435C-8A27-8D3DF94EC43E\""}},
       {SURVEY_LEVEL_ERROR}},
      {"no model", remove({dmi + "product_name"}), {{"model", ""}}, {SURVEY_LEVEL_WARNING}},
      {"no manufacturer", remove({dmi + "sys_vendor"}), {{"manufacturer", ""}}, {SURVEY_LEVEL_WARNING}},
      {"no DMI",
       remove({"sys/class/dmi"}),
       {{"uuid", "\"1FA43C4C-EADD-AFBA-040B-C67350393B8A\""},
        {"model", ""},
        {"manufacturer", ""},
        {"bios.manufacturer", ""},
        {"bios.version", ""},
        {"bios.release_date", ""}},
       {SURVEY_LEVEL_ERROR, SURVEY_LEVEL_ERROR, SURVEY_LEVEL_ERROR}},
      {"no power-supply class", remove({"sys/class/power_supply"}), {{"has_battery", ""}}, {}},
      {"power supplies unreadable",
       [](const std::string& root) {
         fs::remove_all(root + "/sys/class/power_supply");
         // A plain file in the folder's place exists but cannot be listed, which logs an error. A
         // missing folder, in the case before, drops the key without any record.
         std::ofstream(root + "/sys/class/power_supply") << "x";
       },
       {{"has_battery", ""}},
       {SURVEY_LEVEL_ERROR}},
      {"a module of unknown size",
       [&](const std::string& root) {
         // Overwrites one of the three modules. A single unknown size removes the whole sum,
         // whereas removing all the modules gives a sum of 0.
         std::ofstream(root + "/sys/firmware/dmi/entries/17-2/raw", std::ios::binary | std::ios::trunc)
             << unknownModule;
       },
       {{"memory_size", ""}},
       {SURVEY_LEVEL_ERROR}},
      {"no memory modules",
       remove({"sys/firmware/dmi/entries/17-0", "sys/firmware/dmi/entries/17-1", "sys/firmware/dmi/entries/17-2"}),
       {{"memory_size", "0"}},
       {}},
      {"no firmware tables", remove({"sys/firmware"}), {{"memory_size", "24576000000"}}, {}},
      {"no firmware tables or meminfo", remove({"sys/firmware", "proc"}), {{"memory_size", ""}},
       {SURVEY_LEVEL_ERROR}},
      {"no BIOS version", remove({dmi + "bios_version"}), {{"bios.version", ""}}, {SURVEY_LEVEL_WARNING}},
      {"no BIOS field",
       remove({dmi + "bios_vendor", dmi + "bios_version", dmi + "bios_date"}),
       {{"bios.manufacturer", ""}, {"bios.version", ""}, {"bios.release_date", ""}, {"bios", "{}"}},
       {SURVEY_LEVEL_WARNING, SURVEY_LEVEL_WARNING, SURVEY_LEVEL_WARNING}},
  };
  for (const auto& c : cases) {
    const std::string root = TempCopy("desktop");
    c.edit(root);
    // Starting from the full baseline makes each key that the case does not list a check as well.
    // When the last BIOS field goes, the empty object becomes a leaf of its own, hence the "bios"
    // key with "{}" in that case.
    Flat expected = kDesktop;
    for (const auto& [key, value] : c.changes) {
      if (value.empty()) expected.erase(key);
      else expected[key] = value;
    }
    EXPECT_EQ(System(root), expected) << c.name;
    EXPECT_EQ(m_sink.levels, c.levels) << c.name;
  }
}

// Includes the quotes of the printed text and accepts capital digits only.
const std::regex kUuidForm("\"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\"");

TEST_F(HardwareReportTest, WithEveryReaderFailingTheHeaderARandomUuidAndTheMachineObjectRemain) {
  const std::string nowhere = "/nonexistent/hardware/root";
  qvJSONNode report(QV_JSON_OBJECT);
  Build(nowhere, &report);
  Flat flat;
  Flatten(report, "", &flat);
  // Four header members, the uuid, the empty machine object and four empty lists. The count comes
  // first because the lookups below would insert a key that is missing.
  ASSERT_EQ(flat.size(), 10u);
  EXPECT_EQ(flat["system.graphics_adapters"], "[]");
  EXPECT_EQ(flat["data_version"], "3");
  EXPECT_EQ(flat["client_version"], "\"2.3.0.0\"");
  EXPECT_TRUE(std::regex_match(flat["report_uuid"], kUuidForm));
  // 20 characters of time and the two quotes.
  EXPECT_EQ(flat["report_datetime"].size(), 22u);
  EXPECT_TRUE(std::regex_match(flat["system.uuid"], kUuidForm));
  EXPECT_EQ(flat["system.virtual_machine"], "{}");
  // The device lists are written, empty, whatever fails.
  for (const char* list : {"system.audio_adapters", "system.input_devices", "system.storage_devices"})
    EXPECT_EQ(flat[list], "[]") << list;

  // The random identifier holds for the process, and the next run draws another.
  qvJSONNode again(QV_JSON_OBJECT);
  // Called directly and not through Build, so the identifier is not reset and must repeat.
  BuildHardwareReport(&again);
  EXPECT_EQ(Print(*Member(*Member(again, "system"), "uuid")), flat["system.uuid"]);
  // Build resets the identifier, which stands in for a new run. The same report object can be used
  // again because its "system" member is replaced.
  Build(nowhere, &again);
  EXPECT_NE(Print(*Member(*Member(again, "system"), "uuid")), flat["system.uuid"]);
}

TEST_F(HardwareReportTest, TheHeaderHasItsKindsAndANewUuidAndUtcTimeInEachReport) {
  const char* saved = getenv("TZ");
  // A copy, because the pointer from getenv may no longer hold the old text after setenv.
  const std::string before = saved ? saved : "";
  // A zone nine hours ahead of UTC: local time written by mistake would fall far outside the start
  // and end taken around the reports.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  const time_t start = time(nullptr);
  qvJSONNode first(QV_JSON_OBJECT);
  qvJSONNode second(QV_JSON_OBJECT);
  Build(FixtureRoot("kvm"), &first);
  BuildHardwareReport(&second);
  const time_t end = time(nullptr);
  // Put back before the checks, since a failing ASSERT returns at once and would leave the zone
  // set for later tests. A variable that was not set is removed again, not set to an empty text.
  if (saved) setenv("TZ", before.c_str(), 1);
  else unsetenv("TZ");
  tzset();

  EXPECT_EQ(Member(first, "data_version")->getType(), static_cast<uint32_t>(QV_JSON_NUMBER));
  EXPECT_EQ(Print(*Member(first, "data_version")), "3");
  EXPECT_EQ(Member(first, "client_version")->getType(), static_cast<uint32_t>(QV_JSON_STRING));
  EXPECT_NE(Print(*Member(first, "report_uuid")), Print(*Member(second, "report_uuid")));
  // The second report was made without a reset, so the machine keeps its identifier while the
  // report gets a new one.
  EXPECT_EQ(Print(*Member(*Member(first, "system"), "uuid")), Print(*Member(*Member(second, "system"), "uuid")));

  const std::string when = Member(first, "report_datetime")->getText()->getBuffer();
  ASSERT_EQ(when.size(), 20u) << when;
  EXPECT_EQ(when.back(), 'Z');
  struct tm parts = {};
  ASSERT_NE(strptime(when.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts), nullptr) << when;
  // timegm reads the parts as UTC whatever the zone, where mktime would apply the local one.
  const time_t stamped = timegm(&parts);
  // All three times are whole seconds, so a report made within the second of start compares equal
  // and passes.
  EXPECT_GE(stamped, start);
  EXPECT_LE(stamped, end);
}

TEST_F(HardwareReportTest, MembersAlreadyInTheRootAreReplacedAndOthersKept) {
  qvJSONNode report(QV_JSON_OBJECT);
  // Both old values have the wrong kind, a text where a number and an object belong, so a merge
  // into the existing members would show.
  HardwareReport_WriteString(&report, "data_version", "three");
  HardwareReport_WriteString(&report, "system", "old");
  HardwareReport_WriteBool(&report, "caller", true);
  Build(FixtureRoot("desktop"), &report);
  Flat flat;
  Flatten(report, "", &flat);
  EXPECT_EQ(flat["data_version"], "3");
  EXPECT_EQ(flat["caller"], "true");
  EXPECT_EQ(flat["system.model"], "\"OptiPlex 7070\"");
  // "system" would be a leaf only if it were still a text or an empty object.
  EXPECT_EQ(flat.count("system"), 0u);
}

}  // namespace
