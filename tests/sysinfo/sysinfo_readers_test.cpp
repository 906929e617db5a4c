// The readers behind the operating-system, virtual-machine, processor and graphics sections, on
// small trees of bad and good files.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/sysinfo_linux.h"
#include "sysinfo/survey_test_sources.h"

namespace {

// Adds nothing to the shared fixture. The readers take the root as an argument, so the tests pass
// m_root themselves and use the fixture for its temporary trees.
class SysInfoReadersTest : public q7test::SurveySectionTest {};

TEST_F(SysInfoReadersTest, OsReleaseValuesAreUnquotedAndFoundByTheirWholeKey) {
  const struct {
    const char* name;
    std::string file;
    int error;
    const char* value;
  } cases[] = {
      {"double quotes", "NAME=x\nPRETTY_NAME=\"Debian 12\"\n", 0, "Debian 12"},
      {"single quotes keep backslashes", "PRETTY_NAME='A \\\"B\\\"'\n", 0, "A \\\"B\\\""},
      {"escapes", "PRETTY_NAME=\"a\\\\b\\$c\\\"d\"\n", 0, "a\\b$c\"d"},
      {"bare", "PRETTY_NAME=Plain", 0, "Plain"},
      {"unterminated", "PRETTY_NAME=\"abc", 0, "abc"},
      {"a longer key first", "PRETTY_NAME_EXTRA=no\nXPRETTY_NAME=no\nPRETTY_NAME=yes\n", 0, "yes"},
      {"not UTF-8", "PRETTY_NAME=\"caf\xe9\"\n", 0, "caf\xEF\xBF\xBD"},
      {"missing", "NAME=x\nPRETTY_NAME\n", ENOENT, ""},
  };
  for (const auto& c : cases) {
    // A new tree for each case, so a file left by the case before cannot answer for this one.
    TempRoot();
    WriteFile("etc/os-release", c.file);
    char out[256];
    // The key must match from the start of its line up to the equals sign, so PRETTY_NAME_EXTRA
    // and XPRETTY_NAME are passed over, and a line with the bare key counts as missing. Double
    // quotes resolve backslash escapes while single quotes keep them. A byte that is not UTF-8
    // turns into U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(SysInfo_ReadOsReleaseValue(m_root.c_str(), "PRETTY_NAME", out, sizeof(out)), c.error) << c.name;
    EXPECT_STREQ(out, c.value) << c.name;
  }
  // etc/ wins over usr/lib/, which stands in when etc/ has none.
  TempRoot();
  WriteFile("usr/lib/os-release", "PRETTY_NAME=lib\n");
  // Kept small on purpose: seven characters and a terminator fit, which the last check of this
  // test relies on.
  char out[8];
  EXPECT_EQ(SysInfo_ReadOsReleaseValue(m_root.c_str(), "PRETTY_NAME", out, sizeof(out)), 0);
  EXPECT_STREQ(out, "lib");
  WriteFile("etc/os-release", "PRETTY_NAME=etc\n");
  EXPECT_EQ(SysInfo_ReadOsReleaseValue(m_root.c_str(), "PRETTY_NAME", out, sizeof(out)), 0);
  EXPECT_STREQ(out, "etc");
  WriteFile("etc/os-release", "PRETTY_NAME=eight ch\n");
  // "eight ch" is eight characters and needs nine bytes. The reader reports that it does not fit
  // instead of handing back a cut name.
  EXPECT_EQ(SysInfo_ReadOsReleaseValue(m_root.c_str(), "PRETTY_NAME", out, sizeof(out)), EFBIG);
}

TEST_F(SysInfoReadersTest, TheAcpiOemIdIsSixBytesOfTheTablesHeader) {
  const struct {
    const char* name;
    // The tables contain zero bytes, so they are built with explicit lengths; a plain C string
    // would end at the first zero.
    std::string table;  // empty: no table
    int error;
    const char* id;
  } cases[] = {
      {"padded", std::string("FACP\x14\x01\0\0\x06\0VBOX  VBOXFACP", 24), 0, "VBOX"},
      {"six letters", std::string("FACP\x14\x01\0\0\x06\0VRTUALMICROSFT", 24), 0, "VRTUAL"},
      {"zero padded", std::string("FACP\x14\x01\0\0\x06\0AB\0\0\0\0XXXXXXXX", 24), 0, "AB"},
      {"shorter than its header", std::string("FACP\x14\x01\0\0\x06\0VBO", 13), EINVAL, ""},
      {"no table", "", ENOENT, ""},
  };
  for (const auto& c : cases) {
    TempRoot();
    if (!c.table.empty()) WriteFile("sys/firmware/acpi/tables/FACP", c.table);
    char out[16];
    // The id starts at byte 10, after the signature (4), length (4), revision (1) and checksum
    // (1). The 13-byte table therefore ends after three of the six letters and is refused. Padding
    // by spaces or zeros is removed. The length field in these tables says 0x114, or 276, while
    // the good ones hold 24 bytes, so the reader must not insist that the two agree.
    EXPECT_EQ(SysInfo_ReadAcpiOemId(m_root.c_str(), out, sizeof(out)), c.error) << c.name;
    EXPECT_STREQ(out, c.id) << c.name;
  }
}

TEST_F(SysInfoReadersTest, ProcessorFilesAreCheckedNumbers) {
  const struct {
    const char* name;
    const char* maxFreq;
    int error;
    uint64_t hz;
  } cases[] = {
      {"kilohertz", "3401000\n", 0, 3401000000ull},
      {"not a number", "fast\n", EINVAL, 0},
      {"trailing text", "3401000 kHz\n", EINVAL, 0},
      {"past 64 bits of hertz", "18446744073709552\n", EOVERFLOW, 0},
  };
  for (const auto& c : cases) {
    TempRoot();
    // The first processor is the lowest-numbered, not the first listed by name.
    WriteFile("sys/devices/system/cpu/cpu10/cpufreq/cpuinfo_max_freq", "1\n");
    WriteFile("sys/devices/system/cpu/cpu2/cpufreq/cpuinfo_max_freq", c.maxFreq);
    // Starts at a value no case expects, so the check below shows that a failing read sets the
    // result to zero.
    uint64_t hz = 7;
    // The file holds kilohertz: 3401000 becomes 3401000000 Hz. 18446744073709552 times 1000 is 385
    // past the largest 64-bit number and must be reported, not wrapped.
    EXPECT_EQ(SysInfo_ReadCpuMaxFrequency(m_root.c_str(), &hz), c.error) << c.name;
    EXPECT_EQ(hz, c.hz) << c.name;
  }
  // sysfs's topology wins over proc/cpuinfo's.
  TempRoot();
  WriteFile("sys/devices/system/cpu/cpu0/topology/physical_package_id", "3\n");
  WriteFile("sys/devices/system/cpu/cpu0/topology/core_id", "0\n");
  WriteFile("proc/cpuinfo",
            "processor\t: 0\nphysical id\t: 0\ncore id\t: 0\n\nprocessor\t: 1\nphysical id\t: 1\n"
            "core id\t: 0\n");
  SysInfoCpuTopology topology;
  ASSERT_EQ(SysInfo_ReadCpuTopology(m_root.c_str(), &topology), 0);
  // One package although its id is 3: ids are counted, not taken as a highest index. The cpuinfo
  // text would have given two.
  EXPECT_EQ(topology.packages, 1);
  // With the sysfs tree gone the same call has to fall back to proc/cpuinfo, whose two physical
  // ids make two packages.
  std::filesystem::remove_all(m_root + "/sys");
  ASSERT_EQ(SysInfo_ReadCpuTopology(m_root.c_str(), &topology), 0);
  EXPECT_EQ(topology.packages, 2);
}

TEST_F(SysInfoReadersTest, DrmListsAreBoundedAndKeepToTheirCard) {
  TempRoot();
  // Writing a file x below a name makes that name a folder. Besides the two cards and their
  // connectors there are names that must be skipped: a render node, a card without a number, a
  // connector without a name, and a plain file.
  for (const char* name :
       {"card1/x", "card10/x", "card1-DP-1/x", "card10-DP-1/x", "renderD128/x", "cardX/x", "card1-/x", "version"})
    WriteFile(std::string("sys/class/drm/") + name, "");
  int cards[SYSINFO_MAX_DRM_CARDS];
  int count = 0;
  ASSERT_EQ(SysInfo_ListDrmCards(m_root.c_str(), cards, SYSINFO_MAX_DRM_CARDS, &count), 0);
  EXPECT_EQ(std::vector<int>(cards, cards + count), (std::vector<int>{1, 10}));
  // Two cards do not fit a list of one. The count goes to zero, so a caller cannot mistake part of
  // the list for all of it.
  EXPECT_EQ(SysInfo_ListDrmCards(m_root.c_str(), cards, 1, &count), E2BIG);
  EXPECT_EQ(count, 0);

  char names[SYSINFO_MAX_DRM_CONNECTORS][SYSINFO_DRM_NAME_SIZE];
  // Asking for card 1 must not pick up card10-DP-1, which shares its first letters, nor the
  // nameless card1-.
  ASSERT_EQ(SysInfo_ListDrmConnectors(m_root.c_str(), 1, names, SYSINFO_MAX_DRM_CONNECTORS, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(names[0], "card1-DP-1");
  // card10-DP-1 exists already, so these make one connector more than the list holds.
  for (int i = 0; i < SYSINFO_MAX_DRM_CONNECTORS; ++i)
    WriteFile("sys/class/drm/card10-HDMI-A-" + std::to_string(i) + "/x", "");
  EXPECT_EQ(SysInfo_ListDrmConnectors(m_root.c_str(), 10, names, SYSINFO_MAX_DRM_CONNECTORS, &count), E2BIG);
  // With its card1- prefix this name is longer than a whole name slot. It gives an error of its
  // own instead of a shortened name that would match no folder.
  WriteFile("sys/class/drm/card1-" + std::string(SYSINFO_DRM_NAME_SIZE, 'D') + "/x", "");
  EXPECT_EQ(SysInfo_ListDrmConnectors(m_root.c_str(), 1, names, SYSINFO_MAX_DRM_CONNECTORS, &count), ENAMETOOLONG);
}

TEST_F(SysInfoReadersTest, DriverFilesGiveTheirValueOrAClearError) {
  const struct {
    const char* name;
    const char* uevent;
    int error;
    const char* driver;
  } uevents[] = {
      {"driver", "PCI_CLASS=30000\nDRIVER=amdgpu\n", 0, "amdgpu"},
      {"no driver", "PCI_CLASS=30000\nDRIVERS=x\n", ENOENT, ""},
      {"empty driver", "DRIVER=\n", ENOENT, ""},
  };
  for (const auto& c : uevents) {
    TempRoot();
    WriteFile("sys/class/drm/card0/device/uevent", c.uevent);
    char out[64];
    // DRIVERS= must not pass for DRIVER=, and an empty value is treated like a missing one.
    EXPECT_EQ(SysInfo_ReadDrmDriver(m_root.c_str(), 0, out, sizeof(out)), c.error) << c.name;
    EXPECT_STREQ(out, c.driver) << c.name;
  }
  const struct {
    const char* name;
    const char* levels;
    int error;
    uint32_t mhz;
  } clocks[] = {
      {"the marked level", "0: 500Mhz\n1: 1050Mhz *\n2: 2500Mhz\n", 0, 1050},
      {"nothing marked", "0: 500Mhz\n1: 1050Mhz\n", ENOENT, 0},
      {"no number", "0: fastMhz *\n", EINVAL, 0},
      {"past 32 bits", "0: 4294967296Mhz *\n", EOVERFLOW, 0},
      {"empty", "", ENOENT, 0},
  };
  for (const auto& c : clocks) {
    TempRoot();
    WriteFile("sys/class/drm/card3/device/pp_dpm_sclk", c.levels);
    uint32_t mhz = 7;
    // The current level is the one marked with a star, so 1050 is taken from the middle of three.
    // 4294967296 is 2^32, one past what the result can hold. The starting value 7 shows that
    // errors set it to zero.
    EXPECT_EQ(SysInfo_ReadAmdGpuClockMHz(m_root.c_str(), 3, &mhz), c.error) << c.name;
    EXPECT_EQ(mhz, c.mhz) << c.name;
  }
}

}  // namespace
