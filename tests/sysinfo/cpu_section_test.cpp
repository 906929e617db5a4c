// The processor section: CPUID tables of each vendor against the fixture machines' topology.
#include "sysinfo/cpu_section.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sysinfo/hardware_report.h"
#include "sysinfo/survey_test_sources.h"

namespace {

using q7test::CpuidRow;
using Rows = std::vector<CpuidRow>;

// Leaf 0: the highest leaf and the vendor text, EBX EDX ECX.
CpuidRow Vendor(uint32_t max, const char (&text)[13]) {
  // The 12 letters are cut into three groups in text order, but a row lists EAX, EBX, ECX, EDX
  // while the vendor runs EBX, EDX, ECX, so the last two groups change places: "GenuineIntel"
  // gives EBX "Genu", ECX "ntel" and EDX "ineI". The parameter type takes only a literal of
  // exactly 12 characters and its terminator.
  uint32_t r[3];
  memcpy(r, text, 12);
  return {0, 0, max, r[0], r[2], r[1]};
}

// Leaves 0x80000002-4: the brand string.
Rows Brand(uint32_t maxExtended, const std::string& text) {
  // Leaf 0x80000000 names the highest extended leaf, so a table that uses Brand must not add that
  // row again. maxExtended has to reach 0x80000004 to cover the three brand leaves.
  Rows rows = {{0x80000000u, 0, maxExtended, 0, 0, 0}};
  // Zero-filled, so a short text such as "VIA Nano" is followed by zero bytes, while a text of 48
  // characters or more fills the buffer and has no terminator.
  char bytes[48] = {};
  memcpy(bytes, text.data(), std::min<size_t>(text.size(), 48));
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t r[4];
    memcpy(r, bytes + i * 16, 16);
    // The brand text runs through the registers in plain EAX, EBX, ECX, EDX order, unlike the
    // vendor text of leaf 0.
    rows.push_back({0x80000002u + i, 0, r[0], r[1], r[2], r[3]});
  }
  return rows;
}

// Rows keep the order of the parts and duplicates stay, so each leaf and subleaf should come from
// one part only.
Rows Join(std::initializer_list<Rows> parts) {
  Rows out;
  for (const Rows& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Feeds the section from two sides: a CPUID table in machine.cpuid and a file tree chosen with
// UseRoot. A test sets both before it runs the section, because the counts can come from either.
class CpuSectionTest : public q7test::SurveySectionTest {
 protected:
  // The first processor object, flattened; the package count beside it.
  std::map<std::string, std::string> Processor(const Rows& cpuid, size_t* packages = nullptr) {
    machine.cpuid = cpuid;
    qvJSONNode system = RunSection(AddProcessors);
    const qvJSONNode* list = system.getObject()->find("processors");
    // Written before the early return, so a missing or empty list reports 0 packages instead of
    // leaving the caller's value as it was.
    if (packages) *packages = list && list->getArray() ? list->getArray()->getCount() : 0;
    // An empty map makes each expected member show up as "absent" in the failure text, where
    // reading element 0 of an empty list could not.
    if (!list || !list->getArray() || list->getArray()->getCount() == 0) return {};
    return q7test::FlatJson(*list->getArray()->get(0));
  }
};

// Bit 29 of EDX in leaf 0x80000001, long mode. It decides the architecture for Intel and AMD: set
// gives "x86_64", and the CmpLegacy case leaves it clear and expects "x86".
const uint32_t kLongMode = 1u << 29;

TEST_F(CpuSectionTest, EachVendorsLeavesGiveItsFamilyModelAndCounts) {
  // The tree's 4 threads and 2 cores differ from the 16 and 8 in the full Intel table, so the
  // numbers in a result show whether CPUID or the kernel supplied them.
  UseRoot(q7test::SysInfoFixture("desktop"));  // one package, 2 cores, 4 threads, 4.7 GHz
  // Leaf 4 holds 7 in its top six bits, one less than the core count, so 8 cores are expected.
  // Leaf 11 holds 2 and 12, and neither number may appear: its presence only lets the counts of
  // leaves 1 and 4 be used, as the case without it falls back to the kernel's 4 and 2. The brand
  // text has spaces at both ends to check the trimming.
  const Rows intel = Join({{Vendor(0x16, "GenuineIntel"),
                            // family 6, model 0x9E, stepping 10; 16 logical processors
                            {1, 0, 0x000906EA, 16u << 16, (1u << 0) | (1u << 20), (1u << 0) | (1u << 28)},
                            {11, 0, 0, 2, 0, 0},
                            {11, 1, 0, 12, 0, 0},
                            {4, 0, (7u << 26) | 1, 0, 0, 0},
                            {7, 0, 0, (1u << 5) | (1u << 3), 1, 0},
                            {0x80000001u, 0, 0, 0, 1, kLongMode}},
                           Brand(0x80000008u, "       Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz  ")});
  // Shared by the cases that differ only in extended leaves. Leaf 0x80000008 holds the count less
  // one in ECX, so 0x0F means 16. With TOPOEXT, leaf 0x8000001E holds 1 in bits 8 to 15 of EBX,
  // two threads a core, and 16 / 2 leaves 8 cores.
  const Rows amdBase = {Vendor(0xD, "AuthenticAMD"),
                        // family 0xF + 0x0A = 25, model 0x1 | 0x20 = 33; 16 logical processors
                        {1, 0, 0x00A20F12, 16u << 16, 0, 1u << 28}};
  const struct {
    const char* name;
    Rows cpuid;
    // Values are compared as printed JSON, so texts carry their quotes. Flag lists run from low
    // bit to high, one register after the other: in leaf 1 ECX bits 0 and 20 give "SSE3" and
    // "SSE4.2" before EDX bits 0 and 28 give "FPU" and "HTT".
    std::map<std::string, std::string> expected;  // members that must hold these values
    std::vector<std::string> absent;
  } cases[] = {
      {"Intel with leaves 11 and 4: leaf 1's threads, leaf 4's cores",
       intel,
       {{"manufacturer", "\"GenuineIntel\""},
        {"family", "6"},
        {"model", "158"},
        {"stepping", "10"},
        {"thread_count", "16"},
        {"core_count", "8"},
        {"feature_flags[0]", "\"SSE3\""},
        {"feature_flags[1]", "\"SSE4.2\""},
        {"feature_flags[2]", "\"FPU\""},
        {"feature_flags[3]", "\"HTT\""},
        {"structured_extended_feature_flags[0]", "\"BMI1\""},
        {"structured_extended_feature_flags[1]", "\"AVX2\""},
        {"structured_extended_feature_flags[2]", "\"PREFETCHWT1\""},
        {"extended_feature_flags[0]", "\"LAHF\""},
        {"extended_feature_flags[1]", "\"EM64T\""},
        {"architecture", "\"x86_64\""},
        {"product_name", "\"Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\""},
        {"max_frequency_hz", "4700000000"}},
       {}},
      {"Intel without leaf 11: the kernel's counts",
       {Vendor(4, "GenuineIntel"), {1, 0, 0x000306A9, 8u << 16, 0, 1u << 28}, {4, 0, (3u << 26) | 1, 0, 0, 0}},
       {{"thread_count", "4"}, {"core_count", "2"}},
       {"architecture", "product_name"}},
      {"AMD with 16 cores in leaf 0x80000008",
       Join({amdBase, {{0x80000000u, 0, 0x80000008u, 0, 0, 0}, {0x80000008u, 0, 0, 0, 0x0F, 0}}}),
       {{"manufacturer", "\"AuthenticAMD\""},
        {"family", "25"},
        {"model", "33"},
        {"core_count", "16"},
        {"thread_count", "16"}},
       {}},
      {"AMD with TOPOEXT: two threads a core",
       Join({amdBase,
             {{0x80000000u, 0, 0x8000001Eu, 0, 0, 0},
              {0x80000001u, 0, 0, 0, 1u << 22, kLongMode},
              {0x80000008u, 0, 0, 0, 0x0F, 0},
              {0x8000001Eu, 0, 0, 1u << 8, 0, 0}}}),
       {{"core_count", "8"}, {"thread_count", "16"}, {"architecture", "\"x86_64\""}},
       {}},
      {"AMD without HTT: a null thread count",
       {Vendor(0xD, "AuthenticAMD"),
        {1, 0, 0x00A20F12, 16u << 16, 0, 0},
        {0x80000000u, 0, 0x80000008u, 0, 0, 0},
        {0x80000008u, 0, 0, 0, 0x0F, 0}},
       {{"core_count", "16"}, {"thread_count", "null"}},
       {}},
      {"AMD with CmpLegacy: cores are the threads",
       Join({amdBase, {{0x80000000u, 0, 0x80000001u, 0, 0, 0}, {0x80000001u, 0, 0, 0, 1u << 1, 0}}}),
       {{"core_count", "16"}, {"thread_count", "16"}, {"architecture", "\"x86\""}},
       {}},
      {"an unknown vendor: extended leaves and name only",
       Join({{Vendor(0xD, "CentaurHauls"), {1, 0, 0x000006F2, 0, 1, 1}, {0x80000001u, 0, 0, 0, 1, kLongMode}},
             Brand(0x80000004u, "VIA Nano")}),
       {{"manufacturer", "\"unknown\""},
        {"extended_feature_flags[0]", "\"LAHF\""},
        {"product_name", "\"VIA Nano\""},
        {"thread_count", "4"},
        {"core_count", "2"}},
       {"family", "model", "stepping", "features_edx", "feature_flags", "architecture"}},
  };
  for (const auto& c : cases) {
    size_t packages = 0;
    const auto cpu = Processor(c.cpuid, &packages);
    EXPECT_EQ(packages, 1u) << c.name;
    for (const auto& [key, value] : c.expected) {
      auto it = cpu.find(key);
      // Looked up with find, so a missing key fails with the word "absent" and is not inserted as
      // an empty value.
      EXPECT_TRUE(it != cpu.end() && it->second == value)
          << c.name << ": " << key << " is " << (it == cpu.end() ? "absent" : it->second) << ", not " << value;
    }
    for (const auto& key : c.absent) {
      // List entries are flattened to names like "feature_flags[0]", so the part from the bracket
      // on is cut and one name forbids the whole list. A name without a bracket is compared whole,
      // since substr then runs to its end.
      for (const auto& [member, value] : cpu) EXPECT_NE(member.substr(0, member.find('[')), key) << c.name;
    }
  }
}

TEST_F(CpuSectionTest, EachPackageGetsAnEqualObjectAndTheKernelsListsStandInForEachOther) {
  // Only leaf 0 and a vendor without count rules of its own, so thread and core counts can come
  // from nowhere but the machine's files.
  const Rows unknown = {Vendor(1, "CentaurHauls")};
  const struct {
    const char* machine;
    size_t packages;
    const char* threads;
    const char* cores;
  } cases[] = {
      {"kvm", 2, "1", "1"},     // two sockets of one core, from sysfs
      {"laptop", 1, "8", "4"},  // no sysfs topology: proc/cpuinfo
      {"desktop", 1, "4", "2"},
  };
  for (const auto& c : cases) {
    UseRoot(q7test::SysInfoFixture(c.machine));
    machine.cpuid = unknown;
    qvJSONNode system = RunSection(AddProcessors);
    const qvJSONNode* list = system.getObject()->find("processors");
    // The list is dereferenced below, so these two checks end the test, and with it the remaining
    // machines, when it is missing or has the wrong length.
    ASSERT_TRUE(list && list->getArray()) << c.machine;
    ASSERT_EQ(list->getArray()->getCount(), c.packages) << c.machine;
    const auto first = q7test::FlatJson(*list->getArray()->get(0));
    // Whole objects are compared, so a member that numbers or names its package would fail here.
    for (uint32_t i = 1; i < c.packages; ++i) EXPECT_EQ(q7test::FlatJson(*list->getArray()->get(i)), first);
    EXPECT_EQ(first.at("thread_count"), c.threads) << c.machine;
    EXPECT_EQ(first.at("core_count"), c.cores) << c.machine;
    // Only the desktop has cpufreq.
    EXPECT_EQ(first.count("max_frequency_hz"), std::string(c.machine) == "desktop" ? 1u : 0u) << c.machine;
  }
}

TEST_F(CpuSectionTest, WithoutAnyTopologyThereIsNoSectionAndAnErrorRecord) {
  // The tree is changed below, so the test works on TempRoot's folder and not on the fixture that
  // other tests read.
  const std::string root = TempRoot("desktop");
  std::filesystem::remove_all(root + "/sys/devices/system/cpu");
  machine.cpuid = {Vendor(1, "GenuineIntel")};
  qvJSONNode system = RunSection(AddProcessors);
  EXPECT_EQ(q7test::JsonMember(system, "processors"), "");
  // Ends the test unless there is exactly one record, since the next lines read records[0].
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, SURVEY_LEVEL_ERROR);
  EXPECT_EQ(records[0].context, "cpu_linux");

  // A processor list whose folders say nothing of their topology is no topology either.
  WriteFile("sys/devices/system/cpu/cpu0/online", "1\n");
  // Names a processor and its vendor but has no "physical id", "siblings" or "cpu cores" line, so
  // neither list can supply a topology.
  WriteFile("proc/cpuinfo", "processor\t: 0\nvendor_id\t: GenuineIntel\n\n");
  system = RunSection(AddProcessors);
  EXPECT_EQ(q7test::JsonMember(system, "processors"), "");
}

TEST_F(CpuSectionTest, TheProcessorThisMachineRunsOnIsDescribed) {
  // The machine's own CPUID against its own /proc/cpuinfo vendor.
  q7test::UseSurveyTestMachine(nullptr);
  // With the root at "/" the section reads the real files, so CPUID and /proc/cpuinfo describe the
  // same processor.
  UseRoot("/");
  qvJSONNode system = RunSection(AddProcessors);
  const qvJSONNode* list = system.getObject()->find("processors");
  ASSERT_TRUE(list && list->getArray() && list->getArray()->getCount() >= 1);
  const auto cpu = q7test::FlatJson(*list->getArray()->get(0));
  std::ifstream info("/proc/cpuinfo");
  std::string line, vendor;
  // Stops at the first vendor_id line and skips the colon and the space after it: "vendor_id :
  // AuthenticAMD" gives "AuthenticAMD". Where the file has no such line the vendor stays empty and
  // "unknown" is expected.
  while (vendor.empty() && std::getline(info, line))
    if (line.rfind("vendor_id", 0) == 0) vendor = line.substr(line.find(':') + 2);
  const std::string expected = vendor == "GenuineIntel" || vendor == "AuthenticAMD" ? vendor : "unknown";
  EXPECT_EQ(cpu.at("manufacturer"), "\"" + expected + "\"");
  // The real count is not known here, so only zero is ruled out. A null passes, as AMD processors
  // without HTT report one.
  EXPECT_NE(cpu.at("thread_count"), "0");
}

}  // namespace
