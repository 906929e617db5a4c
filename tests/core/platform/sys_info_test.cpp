/*
 * Checks how the machine's hardware is described, recorded in dvars and compared with the record
 * of an earlier run. Most fixture tests work on a made-up SysInfo and a recording prompt, so
 * thresholds, prompt numbers and answers are exact and nobody is asked anything. The dvars carry
 * state from one check to the next: a hardware change rewrites them and clears the checksum, which
 * in turn lets the settings check pass silently. The last fixture builds a small sysfs-like tree
 * on disk and lists video cards from it.
 */
#include "core/platform/sys_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/com_hardware.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/cpu_info.h"
#include "support/test_dir.h"

namespace fs = std::filesystem;

namespace {

// The arguments of one prompt call. Text and title are numbers here, so the tests compare numbers
// and not wording.
struct Prompt {
  int text;
  int title;
  int style;
  int defaultAnswer;
};

std::vector<Prompt> s_prompts;
int s_answer = 6;

// Takes the place of the real prompt: it logs the call and returns at once with whatever s_answer
// holds. A test sets s_answer before the call it wants answered.
int RecordPrompt(int text, int title, int style, int defaultAnswer) {
  s_prompts.push_back({text, title, style, defaultAnswer});
  return s_answer;
}

// Yes and No have the values of IDYES and IDNO in the Windows API.
constexpr int kYes = 6;
constexpr int kNo = 7;

// Gives each test empty dvars, an empty prompt list, the answer Yes and the same hardware record:
// 4.0 GHz configured, 16384 MB and "Card A". The thresholds below are measured against these
// values.
class SysInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before every test, but the static initializer runs once per process, so the main
    // thread is set only once.
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Dvar_Shutdown();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    s_prompts.clear();
    s_answer = kYes;
    Sys_SetSysInfoPromptForTest(RecordPrompt);
    SysInfo info{};
    info.configureGHz = 4.0;
    info.sysMB = 16384;
    info.cpuGHz = 3.5;
    info.hasSSE = 1;
    strcpy(info.gpuDescription, "Card A (0x10de, 0x13c2, 0x36791458, 0xa1, 0)");
    strcpy(info.cpuName, "Test CPU");
    Sys_SetSystemInfoForTest(info);
  }
  void TearDown() override {
    Sys_SetSysInfoPromptForTest(nullptr);
    Dvar_Shutdown();
  }
  // Puts dvars in the state an earlier run would have left. Registration comes first because the
  // lookups need the dvars to exist. The checksum 1234 is nonzero so that a later clearing to 0
  // can be seen.
  static void StoreHardware(float ghz, int mb, const char* gpu) {
    Sys_RegisterSysInfoDvars();
    Dvar_SetFloat(Dvar_FindByHash(SYS_DVAR_CONFIGURED_GHZ), ghz);
    Dvar_SetInt(Dvar_FindByHash(SYS_DVAR_CONFIGURED_MB), mb);
    Dvar_SetString(Dvar_FindByHash(SYS_DVAR_CONFIGURED_GPU), gpu);
    Dvar_SetInt(Dvar_FindByHash(SYS_DVAR_CONFIGURED_CHECKSUM), 1234);
  }
};

TEST(SysInfoText, CopyTrimmed) {
  struct Case {
    const char* src;
    int n;
    const char* expected;
  };
  const Case cases[] = {
      {"   Intel(R) Xeon", 16, "Intel(R) Xeon"},
      {"        ", 8, ""},
      {"  ab\0cd", 7, "ab"},
      {"GenuineIntelXYZ", 12, "GenuineIntel"},
      {"  abcdef", 5, "abc"},  // n counts the source characters passed, spaces included
  };
  for (const Case& c : cases) {
    char dst[64];
    // The filler makes a missing terminator visible: without one, the compared string would run on
    // into 'Z's.
    memset(dst, 'Z', sizeof(dst));
    Sys_CopyTrimmed(dst, c.src, c.n);
    EXPECT_STREQ(dst, c.expected) << c.src;
  }
}

TEST(SysInfoText, ProcessorNames) {
  struct Case {
    const char* vendor;
    const char* brand;
    const char* expected;
  };
  std::string padded = std::string(10, ' ') + "AMD Ryzen 9 7950X 16-Core Processor";
  // The brand is 10 blanks, 35 characters of name and 3 blanks of padding, 48 in all.
  padded.resize(48, ' ');
  const std::string spaces(48, ' ');
  const Case cases[] = {
      {"AuthenticAMD", padded.c_str(), "AMD Ryzen 9 7950X 16-Core Processor"},
      {"GenuineIntel", spaces.c_str(), ""},
      {"GenuineIntel", nullptr, "Unknown Intel CPU"},
      {"AuthenticAMD", nullptr, "Unknown AMD CPU"},
      {"HygonGenuine", nullptr, "Unknown CPU"},
  };
  for (const Case& c : cases) {
    char name[SYS_CPU_NAME_CHARS + 1];
    Sys_NameCpu(c.vendor, c.brand, name);
    // The brand keeps its trailing blanks: only leading ones go.
    std::string got(name);
    // For an all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased. The fallback names for a null brand are compared untouched.
    if (c.brand) got.erase(got.find_last_not_of(' ') + 1);
    EXPECT_EQ(got, c.expected) << c.vendor;
  }
}

TEST(SysInfoText, VideoCardDescription) {
  SysVideoAdapter adapters[2] = {
      {"GeForce GTX 970", 0x10de, 0x13c2, 0x36791458, 0xa1, 4ull << 30, 0x1000},
      {"Basic Render", 0x1414, 0x8c, 0, 0, 0, 0},
  };
  char out[2048];
  uint64_t memory = 0;
  Sys_DescribeVideoCards(adapters, 2, sizeof(out), out, &memory);
  // Cards are joined by "; ", and a zero field prints as a plain 0 without the 0x prefix.
  EXPECT_STREQ(out,
               "GeForce GTX 970 (0x10de, 0x13c2, 0x36791458, 0xa1, 0); "
               "Basic Render (0x1414, 0x8c, 0, 0, 0)");
  // The sum takes both memory fields of the first card, 4 GiB and 0x1000; the second card has zero
  // in both.
  EXPECT_EQ(memory, (4ull << 30) + 0x1000);

  adapters[0].dedicatedVideoMemory = 0x12345678;
  // The size counts the terminator: 20 bytes hold 19 characters, which cuts the text just after
  // "(0x".
  Sys_DescribeVideoCards(adapters, 1, 20, out, &memory);
  EXPECT_STREQ(out, "GeForce GTX 970 (0x");
}

TEST_F(SysInfoTest, MemorySizeInMegabytes) {
  constexpr uint64_t GiB = uint64_t{1} << 30;
  constexpr uint64_t MiB = uint64_t{1} << 20;
  struct Case {
    uint64_t total;
    int32_t mb;
  };
  // A half megabyte counts as a whole one: 6 GiB and 512 KiB is 6144.5 MB and gives 6145. Sizes
  // stop at 65536; the last row would be 2^42 MB, too large for the 32-bit result, and must reach
  // the cap instead of wrapping.
  const Case cases[] = {
      {8 * GiB, 8192},
      {8 * GiB + 1, 8192},  // single precision drops the extra byte
      {6 * GiB + 512 * 1024, 6145},
      {64 * GiB, 65536},
      {64 * GiB + MiB, 65536},
      {128 * GiB, 65536},
      {uint64_t{1} << 62, 65536},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sys_CheckMemoryStatus({1ull << 40, c.total, c.total}), c.mb) << c.total;
  }
  // The smallest total above is just over 6 GiB, past the 5 GiB below which a prompt appears.
  EXPECT_TRUE(s_prompts.empty());
}

TEST_F(SysInfoTest, LowMemoryPrompts) {
  constexpr uint64_t GiB = uint64_t{1} << 30;
  struct Case {
    uint64_t availableVirtual;
    uint64_t total;
    std::vector<int> texts;
  };
  // Both limits are exclusive: exactly 0x8000000 bytes of address space and exactly 5 GiB pass,
  // one byte less asks. When both are low there are two prompts, 12 before 32.
  const Case cases[] = {
      {0x8000000, 5 * GiB, {}},
      {0x8000000 - 1, 5 * GiB, {12}},
      {1ull << 40, 5 * GiB - 1, {32}},
      {0, 4 * GiB, {12, 32}},
  };
  for (const Case& c : cases) {
    s_prompts.clear();
    Sys_CheckMemoryStatus({c.availableVirtual, 0, c.total});
    // An ASSERT, because the loop below indexes s_prompts by the expected count.
    ASSERT_EQ(s_prompts.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); i++) {
      EXPECT_EQ(s_prompts[i].text, c.texts[i]);
      EXPECT_EQ(s_prompts[i].title, 13);
      EXPECT_EQ(s_prompts[i].style, 0x34);
      EXPECT_EQ(s_prompts[i].defaultAnswer, 6);
    }
  }
  // Answering No ends the process with code 0, so each call runs in a child. The first is low only
  // in address space, the second only in memory, so each prompt is shown to end it alone.
  s_answer = kNo;
  EXPECT_EXIT(Sys_CheckMemoryStatus({0, 0, 8 * GiB}), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(Sys_CheckMemoryStatus({1ull << 40, 0, GiB}), ::testing::ExitedWithCode(0), "");
}

TEST_F(SysInfoTest, RegistrationTakesTheRecordsInformation) {
  Sys_RegisterSysInfoDvars();
  struct Case {
    uint32_t hash;
    uint32_t flags;
  };
  const Case cases[] = {
      {SYS_DVAR_CONFIGURED_GHZ, 0x801}, {SYS_DVAR_CONFIGURED_MB, 0x801},
      {SYS_DVAR_CONFIGURED_GPU, 0x801}, {SYS_DVAR_DRIVER_VERSION, 0x801},
      {SYS_DVAR_CONFIGURED_CHECKSUM, 0x801}, {SYS_DVAR_HAS_SSE, 0x2000},
      {SYS_DVAR_CPU_GHZ, 0x2000},       {SYS_DVAR_CPU_NAME, 0x2000},
  };
  for (const Case& c : cases) {
    const Dvar* dvar = Dvar_FindByHash(c.hash);
    ASSERT_NE(dvar, nullptr) << std::hex << c.hash;
    // Only the listed bits are required; a dvar may carry others as well.
    EXPECT_EQ(dvar->flags & c.flags, c.flags) << std::hex << c.hash;
  }
  EXPECT_TRUE(Dvar_GetBoolByHash(SYS_DVAR_HAS_SSE));
  EXPECT_EQ(Dvar_GetFloatByHash(SYS_DVAR_CPU_GHZ), 3.5f);
  EXPECT_STREQ(Dvar_GetStringByHash(SYS_DVAR_CPU_NAME), "Test CPU");
  EXPECT_EQ(Dvar_GetIntByHash(SYS_DVAR_CONFIGURED_CHECKSUM), 0);
  // Registering again keeps the values.
  Dvar_SetInt(Dvar_FindByHash(SYS_DVAR_CONFIGURED_MB), 77);
  // 77 differs from the record's 16384, so a second registration that reset the value would show.
  Sys_RegisterSysInfoDvars();
  EXPECT_EQ(Dvar_GetIntByHash(SYS_DVAR_CONFIGURED_MB), 77);
}

TEST_F(SysInfoTest, RecommendedSettingsChecksum) {
  struct Case {
    int32_t stored;
    uint32_t checksum;
    int answer;
    bool asked;
    bool result;
  };
  // A stored 0 means nothing is recorded yet. Otherwise a mismatch asks, and the result is true
  // only for Yes. The last row compares bit patterns: -5 as a signed int is the same 32 bits as
  // 0xFFFFFFFB.
  const Case cases[] = {
      {0, 0xCAFE, kYes, false, false},      // the first run records silently
      {0xCAFE, 0xCAFE, kYes, false, false}, {0xCAFE, 0xBEEF, kYes, true, true},
      {0xCAFE, 0xBEEF, kNo, true, false},   {-5, 0xFFFFFFFB, kYes, false, false},
  };
  for (const Case& c : cases) {
    Dvar_Shutdown();
    Sys_RegisterSysInfoDvars();
    Dvar_SetInt(Dvar_FindByHash(SYS_DVAR_CONFIGURED_CHECKSUM), c.stored);
    s_prompts.clear();
    s_answer = c.answer;
    EXPECT_EQ(Sys_CheckRecommendedSettingsChanged(c.checksum), c.result) << c.stored;
    ASSERT_EQ(s_prompts.size(), c.asked ? 1u : 0u) << c.stored;
    if (c.asked) {
      EXPECT_EQ(s_prompts[0].text, 11);
      EXPECT_EQ(s_prompts[0].title, 10);
      EXPECT_EQ(s_prompts[0].style, 0x44);
    }
    // The new checksum is stored even after No: 0xBEEF replaces 0xCAFE, so the same settings would
    // match next time and not ask again.
    EXPECT_EQ(static_cast<uint32_t>(Dvar_GetIntByHash(SYS_DVAR_CONFIGURED_CHECKSUM)), c.checksum);
  }
}

TEST_F(SysInfoTest, HardwareChangeThresholds) {
  const char* gpu = "Card A (0x10de, 0x13c2, 0x36791458, 0xa1, 0)";
  // The bounds in the precision of the check: 4.0 x the single-precision 1.1 and 0.9.
  const float upper = static_cast<float>(4.0 * static_cast<double>(1.1f));
  const float lower = static_cast<float>(4.0 * static_cast<double>(0.9f));
  // Multiplying by 4 only changes the exponent, so the bound is exact in single precision. Without
  // that, nextafter might not give the first value outside the range.
  ASSERT_EQ(static_cast<double>(upper), 4.0 * static_cast<double>(1.1f));
  struct Case {
    float ghz;
    int mb;
    const char* gpu;
    bool changed;
  };
  // The bounds belong to the unchanged range: 32 MB either way passes, 33 does not. The card text
  // must match exactly, so a difference in case, or an empty stored text, counts as a change.
  const Case cases[] = {
      {4.0f, 16384, gpu, false},
      {upper, 16384, gpu, false},
      {std::nextafter(upper, 10.0f), 16384, gpu, true},
      {lower, 16384, gpu, false},
      {std::nextafter(lower, 0.0f), 16384, gpu, true},
      {4.0f, 16384 + 32, gpu, false},
      {4.0f, 16384 + 33, gpu, true},
      {4.0f, 16384 - 32, gpu, false},
      {4.0f, 16384 - 33, gpu, true},
      {4.0f, 16384, "card a (0x10de, 0x13c2, 0x36791458, 0xa1, 0)", true},
      {4.0f, 16384, "", true},
  };
  for (const Case& c : cases) {
    Dvar_Shutdown();
    StoreHardware(c.ghz, c.mb, c.gpu);
    s_prompts.clear();
    EXPECT_EQ(Sys_CheckHardwareChanged(), c.changed) << c.ghz << " " << c.mb << " " << c.gpu;
    ASSERT_EQ(s_prompts.size(), c.changed ? 1u : 0u);
    if (!c.changed) continue;
    EXPECT_EQ(s_prompts[0].text, 16);
    EXPECT_EQ(s_prompts[0].title, 33);
    EXPECT_EQ(s_prompts[0].style, 0x44);
    // The hardware is recorded and the checksum cleared before the answer.
    EXPECT_EQ(Dvar_GetFloatByHash(SYS_DVAR_CONFIGURED_GHZ), 4.0f);
    EXPECT_EQ(Dvar_GetIntByHash(SYS_DVAR_CONFIGURED_MB), 16384);
    EXPECT_STREQ(Dvar_GetStringByHash(SYS_DVAR_CONFIGURED_GPU), gpu);
    EXPECT_EQ(Dvar_GetIntByHash(SYS_DVAR_CONFIGURED_CHECKSUM), 0);
  }
}

TEST_F(SysInfoTest, ADeclinedReconfigureIsNotAskedAgain) {
  // All three stored values differ from the record, yet they lead to one prompt only. The check
  // stores the current hardware before it asks, so the second call finds a match despite the No.
  StoreHardware(2.0f, 8192, "Old card");
  s_answer = kNo;
  EXPECT_FALSE(Sys_CheckHardwareChanged());
  EXPECT_EQ(s_prompts.size(), 1u);
  EXPECT_FALSE(Sys_CheckHardwareChanged());
  EXPECT_EQ(s_prompts.size(), 1u);
  // The cleared checksum lets the next table check record silently.
  EXPECT_FALSE(Sys_CheckRecommendedSettingsChanged(99));
  // Had the checksum stayed at 1234, 99 would have been a mismatch and raised another prompt.
  EXPECT_EQ(s_prompts.size(), 1u);
}

TEST_F(SysInfoTest, RecordConfiguredHardwareAndDriverVersion) {
  // Nothing was registered in this test, so this call has to work from empty dvars. The checksum
  // exceeds the signed range and is stored as a negative int, hence the cast when it is read back.
  Sys_RecordConfiguredHardware(0xDEADBEEF);
  EXPECT_EQ(Dvar_GetFloatByHash(SYS_DVAR_CONFIGURED_GHZ), 4.0f);
  EXPECT_EQ(Dvar_GetIntByHash(SYS_DVAR_CONFIGURED_MB), 16384);
  EXPECT_STREQ(Dvar_GetStringByHash(SYS_DVAR_CONFIGURED_GPU),
               "Card A (0x10de, 0x13c2, 0x36791458, 0xa1, 0)");
  EXPECT_EQ(static_cast<uint32_t>(Dvar_GetIntByHash(SYS_DVAR_CONFIGURED_CHECKSUM)), 0xDEADBEEFu);
  EXPECT_FALSE(Sys_CheckHardwareChanged());

  Sys_SetGraphicsDriverVersion("531.18");
  EXPECT_STREQ(Dvar_GetStringByHash(SYS_DVAR_DRIVER_VERSION), "531.18");
  Sys_SetGraphicsDriverVersion("531.18");
  EXPECT_STREQ(Dvar_GetStringByHash(SYS_DVAR_DRIVER_VERSION), "531.18");
  EXPECT_TRUE(s_prompts.empty());
}

TEST_F(SysInfoTest, MeasuresThisMachine) {
  // Replaces the fixture's made-up record with real measurements. The values differ between
  // machines, so most checks below are only bounds.
  Sys_DetectSystemInfo();
  SysInfo info;
  Sys_GetSystemInfo(&info);
  EXPECT_EQ(strlen(info.cpuVendor), 12u);
  EXPECT_GT(strlen(info.cpuName), 0u);
  EXPECT_TRUE(info.hasSSE) << "every x86-64 processor has SSE";
  EXPECT_EQ(info.logicalCpuCount, Sys_GetCpuCount());
  EXPECT_GE(info.physicalCpuCount, 1);
  EXPECT_GT(info.sysMB, 0);
  EXPECT_LE(info.sysMB, 65536);
  EXPECT_GT(info.cpuGHz, 0.0);
  EXPECT_GT(strlen(info.gpuDescription), 0u);
  EXPECT_GE(info.configureGHz, 0.0);
}

// Builds a scratch folder laid out like the sysfs folder of DRM cards. It is removed before it is
// created, so files left by an interrupted run cannot appear as extra cards.
class SysInfoDrmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = TestScratchDir("q7_sys_info_drm_");
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void Write(const std::string& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // listing reads it.
    std::ofstream(root_ / relative) << text;
  }
  fs::path root_;
};

// Cards in number order, each named by its vendor and then its device line of the PCI id
// list (its driver without one), so that the "NVIDIA" rows of the recommended settings find
// an NVIDIA card; video memory from the sysfs of the driver that keeps it there.
TEST_F(SysInfoDrmTest, CardsInNumberOrderNamedByVendorAndDevice) {
  Write("pci.ids",
        "# vendors, then their devices\n"
        "10de  NVIDIA Corporation\n"
        "\t13c2  GM204 [GeForce GTX 970]\n"
        "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
        "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
        "8086  Intel Corporation\n"
        "\t4680  AlderLake-S GT1\n"
        "\t56a0  Intel Arc A770\n");
  Write("card0/device/vendor", "0x8086\n");
  Write("card0/device/device", "0x4680\n");
  Write("card0/device/uevent", "DRIVER=i915\n");
  // A connector entry, like renderD128 below, lies beside the cards but is not one: the count
  // stays at 6.
  Write("card0-HDMI-A-1/status", "connected\n");
  Write("card1/device/vendor", "0x1002\n");
  Write("card1/device/device", "0x73bf\n");
  // The subsystem id packs the device into the high 16 bits and the vendor into the low 16: 0xe438
  // and 0x1da2 give 0xe4381da2. Cards without these files report 0.
  Write("card1/device/subsystem_vendor", "0x1da2\n");
  Write("card1/device/subsystem_device", "0xe438\n");
  Write("card1/device/revision", "0xc1\n");
  Write("card1/device/mem_info_vram_total", "17163091968\n");
  Write("card1/device/uevent", "PCI_ID=1002:73BF\nDRIVER=amdgpu\n");
  Write("card2/device/vendor", "0x10de\n");
  Write("card2/device/device", "0x13c2\n");
  Write("card2/device/uevent", "DRIVER=nvidia\n");
  // A memory file beside a driver that does not keep it there is not taken for one.
  Write("card2/device/mem_info_vram_total", "999\n");
  Write("card3/device/vendor", "0x10de\n");
  // This device is missing from the list, so the name is the vendor's short name followed by the
  // driver.
  Write("card3/device/device", "0x1c82\n");
  Write("card3/device/uevent", "DRIVER=nouveau\n");
  Write("card4/device/vendor", "0x8086\n");
  Write("card4/device/device", "0x56a0\n");
  Write("card4/device/uevent", "DRIVER=xe\n");
  // Not even the vendor is in the list here, which leaves the driver name alone.
  Write("card5/device/vendor", "0x1af4\n");
  Write("card5/device/device", "0x1050\n");
  Write("card5/device/uevent", "DRIVER=virtio-pci\n");
  Write("renderD128/dev", "226:128\n");
  const std::string pciIds = (root_ / "pci.ids").string();
  PlatVideoAdapter adapters[8];
  const int count = Plat_ListVideoAdapters(root_.c_str(), pciIds.c_str(), adapters, 8);
  ASSERT_EQ(count, 6);
  const struct {
    const char* name;
    uint32_t vendor, device, subsystem, revision;
    uint64_t memory;
    bool nvidia;
  } expected[] = {
      {"Intel AlderLake-S GT1", 0x8086, 0x4680, 0, 0, 0, false},
      {"AMD Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]", 0x1002, 0x73bf, 0xe4381da2u, 0xc1,
       17163091968ull, false},
      {"NVIDIA GM204 [GeForce GTX 970]", 0x10de, 0x13c2, 0, 0, 0, true},
      {"NVIDIA nouveau", 0x10de, 0x1c82, 0, 0, 0, true},
      {"Intel Arc A770", 0x8086, 0x56a0, 0, 0, 0, false},
      {"virtio-pci", 0x1af4, 0x1050, 0, 0, 0, false},
  };
  for (int i = 0; i < count; i++) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(adapters[i].name, expected[i].name);
    EXPECT_EQ(adapters[i].vendorId, expected[i].vendor);
    EXPECT_EQ(adapters[i].deviceId, expected[i].device);
    EXPECT_EQ(adapters[i].subsystemId, expected[i].subsystem);
    EXPECT_EQ(adapters[i].revision, expected[i].revision);
    // The DRM queries of i915, xe and nouveau find no device node here.
    EXPECT_EQ(adapters[i].dedicatedVideoMemory, expected[i].memory);
    // The pattern has to match through the vendor at the front of the name, even where the rest is
    // only a driver.
    EXPECT_EQ(Com_MatchGpuPattern("NVIDIA", adapters[i].name), expected[i].nvidia);
  }
  EXPECT_EQ(Plat_ListVideoAdapters(root_.c_str(), pciIds.c_str(), adapters, 1), 1) << "at most max";
}

TEST_F(SysInfoDrmTest, NoDrmFolderAndNoCards) {
  PlatVideoAdapter adapters[2];
  // A folder that cannot be found gives -1, while one without cards gives 0. Both calls pass a
  // null id list path.
  EXPECT_EQ(Plat_ListVideoAdapters((root_ / "missing").c_str(), nullptr, adapters, 2), -1);
  EXPECT_EQ(Plat_ListVideoAdapters(root_.c_str(), nullptr, adapters, 2), 0);
}

}  // namespace
