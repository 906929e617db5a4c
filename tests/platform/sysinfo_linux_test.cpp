/*
 * Checks the readers of system facts against small file trees in place of the real /proc and /sys.
 * SysInfoTreeTest builds a tree in a temporary folder, its tests fill it with files and links, and
 * the SysInfo functions get its root as their first argument. The tables then compare error codes
 * and results, often with the output set to a wrong value beforehand, so that a function which
 * leaves it untouched is noticed. The SMBIOS cases build their entries in memory, and the fixture
 * cases read machines stored in the source tree.
 */
#include "platform/sysinfo_linux.h"
#include "platform/sysinfo_linux_devices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string FixtureRoot(const char* machine) { return std::string(Q7_SOURCE_DIR) + "/tests/data/sysinfo/" + machine; }

// A fresh tree below a temporary folder; "outside" is a file beside the root, never inside it.
// Each case runs with the kernel's resolution below the root and with the walk.
class SysInfoTreeTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // The switch outlives the test object, so it is set before any read and set back to the
    // kernel's way in TearDown.
    SysInfo_UseKernelResolve(GetParam());
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/sysinfo_test_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_base = folder;
    m_root = m_base + "/root";
    fs::create_directories(m_root);
    // The text makes an escape visible: a read that left the root would succeed with OUT where
    // ENOENT is expected.
    Write(m_base + "/outside", "OUT");
  }
  void TearDown() override {
    fs::remove_all(m_base);
    SysInfo_UseKernelResolve(true);
  }

  // Creates the missing parent folders first. Writing to a path again replaces its old bytes,
  // which lets a table reuse one file for all its rows.
  void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void File(const std::string& path, const std::string& bytes) { Write(m_root + "/" + path, bytes); }
  // The target is stored as given and need not exist, so links may dangle, loop or point above the
  // root.
  void Link(const std::string& path, const std::string& target) {
    fs::create_directories(fs::path(m_root + "/" + path).parent_path());
    fs::create_symlink(target, m_root + "/" + path);
  }
  // Returns the error code of the read. On an error the helper itself sets the text to empty, so
  // an empty text in a failing row says nothing about the buffer.
  int Text(const char* path, std::string* out, size_t size = 256) {
    std::vector<char> buffer(size);
    int error = SysInfo_ReadText(m_root.c_str(), path, buffer.data(), buffer.size());
    *out = error ? "" : buffer.data();
    return error;
  }

  std::string m_base;
  std::string m_root;
};

// Spaces are trimmed at both ends but kept inside, and a zero byte ends the text. Each byte that
// is not part of a valid sequence becomes its own U+FFFD (EF BF BD): the two bytes of the cut
// sequence E2 82 give two marks, not one. The buffer is as large as the read limit, so a file of
// just that many bytes leaves no room for the terminator and gives EFBIG.
TEST_P(SysInfoTreeTest, TextsAreOneTrimmedLineOfValidUtf8AndNeverCut) {
  const struct {
    const char* name;
    std::string bytes;
    int error;
    const char* text;
  } cases[] = {
      {"trimmed", "  Dell  Inc.\t\n", 0, "Dell  Inc."},
      {"empty", "", 0, ""},
      {"spaces", " \n\n ", 0, ""},
      {"zero", std::string("ab\0cd", 5), 0, "ab"},
      {"latin1", "Caf\xe9", 0, "Caf\xEF\xBF\xBD"},
      {"valid", "\xC3\xA9\xF0\x9F\x98\x80", 0, "\xC3\xA9\xF0\x9F\x98\x80"},
      {"overlong", "\xC0\xAF", 0, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate", "\xED\xA0\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"beyond", "\xF4\x90\x80\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut", "ab\xE2\x82", 0, "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"page", std::string(SYSINFO_READ_LIMIT, 'x'), EFBIG, ""},
      {"larger", std::string(SYSINFO_READ_LIMIT + 1, 'x'), EFBIG, ""},
  };
  for (const auto& c : cases) File(c.name, c.bytes);
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(Text(c.name, &text, SYSINFO_READ_LIMIT), c.error) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
  // One byte short of room for the text and its terminator is refused, not cut.
  File("ten", "0123456789");
  std::string text;
  EXPECT_EQ(Text("ten", &text, 10), EFBIG);
  EXPECT_EQ(Text("ten", &text, 11), 0);
  EXPECT_EQ(text, "0123456789");
}

// A climb above the root stops at the root, as it does at the top of a real file system. So
// "upward" leads to a file named outside directly below the root, where there is none, and the
// result is ENOENT and not a special error.
TEST_P(SysInfoTreeTest, LinksAreFollowedOnlyInsideTheRoot) {
  File("inside", "IN");
  File("sys/devices/virtual/dmi/id/sys_vendor", "QEMU");
  Link("sys/class/dmi/id", "../../devices/virtual/dmi/id");
  Link("absolute", "/inside");
  Link("upward", "../../../../outside");
  Link("a/deep", "../../../outside");
  Link("loop", "loop");
  Link("toFolder", "sys/class/dmi");
  // The pipe has no writer, so an open that waits for one would hang the test. The read has to
  // come back with EINVAL instead.
  ASSERT_EQ(mkfifo((m_root + "/pipe").c_str(), 0600), 0);
  const struct {
    const char* path;
    int error;
    const char* text;
  } cases[] = {
      {"sys/class/dmi/id/sys_vendor", 0, "QEMU"},
      {"/sys/class/dmi/id/sys_vendor", 0, "QEMU"},
      {"toFolder/id/../id/sys_vendor", 0, "QEMU"},
      {"absolute", 0, "IN"},
      {"upward", ENOENT, ""},
      {"a/deep", ENOENT, ""},
      {"../outside", ENOENT, ""},
      {"../../root/../outside", ENOENT, ""},
      {"loop", ELOOP, ""},
      {"pipe", EINVAL, ""},
      {"inside/x", ENOTDIR, ""},
      {"missing", ENOENT, ""},
  };
  // The same with the root held open, as a report section holds it.
  for (const bool held : {false, true}) {
    // The optional lets one loop body run with and without a hold. It ends with each pass, before
    // TearDown removes the tree.
    std::optional<SysInfoRootHold> hold;
    if (held) hold.emplace(m_root.c_str());
    for (const auto& c : cases) {
      std::string text;
      EXPECT_EQ(Text(c.path, &text), c.error) << c.path << (held ? " held" : "");
      EXPECT_EQ(text, c.text) << c.path << (held ? " held" : "");
    }
  }
}

// The iterator's own descriptor is counted too. It is there in every count, so two counts can be
// compared but a single one is not exact.
int CountOpenDescriptors() {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// These two answers take a listing through both of its ends: stopped at the first entry, or run
// through to the last.
bool StopAtFirst(const char*, void*) { return false; }
bool KeepGoing(const char*, void*) { return true; }

TEST_P(SysInfoTreeTest, EveryPathClosesWhatItOpened) {
  File("a/b/c/file", "text");
  File("big", std::string(SYSINFO_READ_LIMIT + 10, 'x'));
  Link("loop", "loop");
  Link("a/link", "/a/b");
  const int before = CountOpenDescriptors();
  // Only the descriptor count matters here, so the results are ignored. The calls mix successes
  // with failures at different points: a missing name, a loop, a file above the limit, and a file
  // used as a folder. One descriptor left open per round would add up to 50.
  for (int i = 0; i < 50; ++i) {
    std::string text;
    char bytes[16];
    size_t length;
    Text("a/link/c/file", &text);
    Text("a/b/c/missing", &text);
    Text("loop", &text);
    Text("big", &text);
    Text("a/b/c/file/x", &text);
    SysInfo_ReadBytes(m_root.c_str(), "a/b/c/file", bytes, sizeof(bytes), &length);
    SysInfo_ListFolder(m_root.c_str(), "a/b", StopAtFirst, nullptr);
    SysInfo_ListFolder(m_root.c_str(), "a/link", KeepGoing, nullptr);
    SysInfo_ListFolder(m_root.c_str(), "big", KeepGoing, nullptr);
    uint64_t total;
    int modules;
    SysInfo_ReadMemoryModules(FixtureRoot("desktop").c_str(), &total, &modules);
    SysInfo_ReadMemoryModules(FixtureRoot("kvm").c_str(), &total, &modules);
    bool present;
    SysInfo_ReadBatteryPresent(FixtureRoot("laptop").c_str(), &present);
  }
  EXPECT_EQ(CountOpenDescriptors(), before);
}

// The limit comes from the factor 1024: 18014398509481983 is 2^54 - 1 and gives 2^64 - 1024, which
// still fits, while one kilobyte more would be 2^64. The last row does not fit 64 bits even before
// it is multiplied. The line may stand anywhere in the file, but the unit has to be kB.
TEST_P(SysInfoTreeTest, MemTotalIsReadInKilobytesAndCheckedForOverflow) {
  const struct {
    const char* meminfo;
    int error;
    uint64_t bytes;
  } cases[] = {
      {"MemTotal:       24678068 kB\nMemFree: 1 kB\n", 0, 24678068ull * 1024},
      {"MemFree:  1 kB\nMemTotal:\t2 kB\n", 0, 2048},
      {"MemFree:  1 kB\n", ENOENT, 0},
      {"MemTotal: kB\n", EINVAL, 0},
      {"MemTotal: 12 MB\n", EINVAL, 0},
      {"MemTotal: 18014398509481983 kB\n", 0, 18014398509481983ull * 1024},
      {"MemTotal: 18014398509481984 kB\n", EOVERFLOW, 0},
      {"MemTotal: 99999999999999999999 kB\n", EOVERFLOW, 0},
  };
  for (const auto& c : cases) {
    File("proc/meminfo", c.meminfo);
    // Starts at 1 so that the failing rows prove the output is set to zero.
    uint64_t bytes = 1;
    EXPECT_EQ(SysInfo_ReadMemTotal(m_root.c_str(), &bytes), c.error) << c.meminfo;
    EXPECT_EQ(bytes, c.bytes) << c.meminfo;
  }
}

// A battery whose scope is Device belongs to something attached, such as a mouse, and does not
// count. One without a scope file counts as the system's own.
TEST_P(SysInfoTreeTest, OnlyASystemBatteryCounts) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    bool present;
  } cases[] = {
      {"none", {}, false},
      {"mains", {{"AC/type", "Mains\n"}}, false},
      {"mouse", {{"hid/type", "Battery\n"}, {"hid/scope", "Device\n"}}, false},
      {"system", {{"BAT0/type", "Battery\n"}, {"BAT0/scope", "System\n"}}, true},
      {"unscoped", {{"AC/type", "Mains\n"}, {"BAT1/type", "Battery\n"}}, true},
  };
  for (const auto& c : cases) {
    // All rows share one root, so a battery left from the row before would count in the next.
    fs::remove_all(m_root + "/sys");
    fs::create_directories(m_root + "/sys/class/power_supply");
    for (const auto& [path, text] : c.files) File("sys/class/power_supply/" + path, text);
    bool present = !c.present;
    EXPECT_EQ(SysInfo_ReadBatteryPresent(m_root.c_str(), &present), 0) << c.name;
    EXPECT_EQ(present, c.present) << c.name;
  }
  // An empty folder means no battery and succeeds, as the row "none" shows. A missing folder is an
  // error, yet the output is still set to false.
  fs::remove_all(m_root + "/sys");
  bool present = true;
  EXPECT_EQ(SysInfo_ReadBatteryPresent(m_root.c_str(), &present), ENOENT);
  EXPECT_FALSE(present);
}

// A memory-device entry of length bytes with the size word and the extended size.
std::vector<uint8_t> MemoryDevice(uint16_t size, uint32_t extended = 0, uint8_t length = 0x28, uint8_t type = 17) {
  // At least 0x20 bytes are made, so the writes up to 0x1F stay inside even when the declared
  // length is shorter. In such entries the length byte alone says that a field is absent.
  std::vector<uint8_t> entry(length < 0x20 ? 0x20 : length, 0);
  entry[0] = type;
  entry[1] = length;
  // The size word is stored lowest byte first: 8192 is 0x2000 and becomes 00 20.
  entry[0x0C] = static_cast<uint8_t>(size);
  entry[0x0D] = static_cast<uint8_t>(size >> 8);
  for (int i = 0; i < 4; ++i) entry[0x1C + i] = static_cast<uint8_t>(extended >> (8 * i));
  return entry;
}

// The size word counts megabytes, or kilobytes when its top bit is set: 0x8000 | 512 is 512 KiB.
// 0x7FFF sends the reader to the extended size, in megabytes with the top bit ignored, so
// 0x80000000 | 32768 is 32 GiB. A length of 0x0E just covers the size word at 0x0C and 0x0D, so
// 0x0D is too short. The length 0x1B ends before the extended size, which matters only when the
// size word asks for it.
TEST(SmbiosMemoryDeviceTest, SizeComesFromTheSizeWordOrTheExtendedSize) {
  const struct {
    const char* name;
    std::vector<uint8_t> entry;
    SysInfoModuleSize kind;
    uint64_t bytes;
  } cases[] = {
      {"megabytes", MemoryDevice(8192), SYSINFO_MODULE_SIZED, 8ull << 30},
      {"kilobytes", MemoryDevice(0x8000 | 512), SYSINFO_MODULE_SIZED, 512ull << 10},
      {"extended", MemoryDevice(0x7FFF, 65536), SYSINFO_MODULE_SIZED, 64ull << 30},
      {"extended top bit", MemoryDevice(0x7FFF, 0x80000000u | 32768), SYSINFO_MODULE_SIZED, 32ull << 30},
      {"largest", MemoryDevice(0x7FFF, 0x7FFFFFFF), SYSINFO_MODULE_SIZED, 0x7FFFFFFFull << 20},
      {"empty slot", MemoryDevice(0), SYSINFO_MODULE_EMPTY, 0},
      {"zero kilobytes", MemoryDevice(0x8000), SYSINFO_MODULE_EMPTY, 0},
      {"unknown", MemoryDevice(0xFFFF), SYSINFO_MODULE_UNKNOWN, 0},
      {"extended zero", MemoryDevice(0x7FFF, 0), SYSINFO_MODULE_UNKNOWN, 0},
      {"extended without room", MemoryDevice(0x7FFF, 4096, 0x1B), SYSINFO_MODULE_MALFORMED, 0},
      {"shortest", MemoryDevice(4096, 0, 0x0E), SYSINFO_MODULE_SIZED, 4ull << 30},
      {"too short", MemoryDevice(4096, 0, 0x0D), SYSINFO_MODULE_MALFORMED, 0},
      {"other type", MemoryDevice(4096, 0, 0x28, 16), SYSINFO_MODULE_MALFORMED, 0},
  };
  for (const auto& c : cases) {
    uint64_t bytes = 1;
    EXPECT_EQ(SysInfo_ParseMemoryDevice(c.entry.data(), c.entry.size(), &bytes), c.kind) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
  // The entry's own length beyond the bytes there is refused before any field is read.
  std::vector<uint8_t> entry = MemoryDevice(4096, 0, 0x28);
  uint64_t bytes = 1;
  EXPECT_EQ(SysInfo_ParseMemoryDevice(entry.data(), 0x27, &bytes), SYSINFO_MODULE_MALFORMED);
  // One byte holds the type but not the length, so the size passed in has to be checked before the
  // length byte is read.
  EXPECT_EQ(SysInfo_ParseMemoryDevice(entry.data(), 1, &bytes), SYSINFO_MODULE_MALFORMED);
  EXPECT_EQ(SysInfo_ParseMemoryDevice(entry.data(), 0, &bytes), SYSINFO_MODULE_MALFORMED);
}

TEST(SysInfoFixtureTest, MemoryModulesOfEachMachine) {
  const struct {
    const char* machine;
    int error;
    uint64_t total;
    int modules;
  } cases[] = {
      // 8 GiB, an empty slot and 16 GiB through the extended size; the type-16 entry is not a module.
      {"desktop", 0, 24ull << 30, 2},
      {"laptop", ENOENT, 0, 0},
      {"kvm", EINVAL, 0, 0},
  };
  for (const auto& c : cases) {
    // Neither start value is a valid result for a failing machine, so those rows prove that both
    // outputs are cleared.
    uint64_t total = 1;
    int modules = -1;
    EXPECT_EQ(SysInfo_ReadMemoryModules(FixtureRoot(c.machine).c_str(), &total, &modules), c.error) << c.machine;
    EXPECT_EQ(total, c.total) << c.machine;
    EXPECT_EQ(modules, c.modules) << c.machine;
  }
}

// Every entry has the largest size that can be stated, just under 2^51 bytes, so a full set also
// gives the largest sum the total has to hold. Exactly SYSINFO_MAX_MEMORY_ENTRIES entries are
// accepted.
TEST_P(SysInfoTreeTest, AMachineOfMoreModulesThanTheLimitIsRefused) {
  std::vector<uint8_t> entry = MemoryDevice(0x7FFF, 0x7FFFFFFF);
  const std::string bytes(entry.begin(), entry.end());
  for (size_t i = 0; i < SYSINFO_MAX_MEMORY_ENTRIES; ++i) File("sys/firmware/dmi/entries/17-" + std::to_string(i) + "/raw", bytes);
  uint64_t total = 0;
  int modules = 0;
  EXPECT_EQ(SysInfo_ReadMemoryModules(m_root.c_str(), &total, &modules), 0);
  EXPECT_EQ(total, SYSINFO_MAX_MEMORY_ENTRIES * (0x7FFFFFFFull << 20));
  EXPECT_EQ(modules, static_cast<int>(SYSINFO_MAX_MEMORY_ENTRIES));
  // Numbering starts at 0, so this name adds one entry beyond the limit. The answer is then E2BIG
  // with a total of zero, not the sum of the entries that fit.
  File("sys/firmware/dmi/entries/17-" + std::to_string(SYSINFO_MAX_MEMORY_ENTRIES) + "/raw", bytes);
  EXPECT_EQ(SysInfo_ReadMemoryModules(m_root.c_str(), &total, &modules), E2BIG);
  EXPECT_EQ(total, 0u);
}

// The subsystem joins two files, the device in the upper 16 bits and the vendor in the lower:
// 0x0598 and 0x1028 give 0x05981028.
TEST_P(SysInfoTreeTest, PciIdsComeFromTheDevicesAttributes) {
  const std::string gpu = "sys/devices/pci0000:00/0000:00:02.0";
  File(gpu + "/vendor", "0x8086\n");
  File(gpu + "/device", "0x0412\n");
  File(gpu + "/subsystem_vendor", "0x1028\n");
  File(gpu + "/subsystem_device", "0x0598\n");
  File(gpu + "/revision", "0x06\n");
  Link("sys/bus/pci/devices/0000:00:02.0", "../../../devices/pci0000:00/0000:00:02.0");
  const std::string odd = "sys/devices/odd";
  // The 0x prefix may be missing. A number above 32 bits becomes 0xFFFFFFFF and is not cut to its
  // low bits, while text that is no number, or a missing file, gives 0.
  File(odd + "/vendor", "10DE");
  File(odd + "/device", "0x123456789\n");
  File(odd + "/revision", "none\n");
  const struct {
    std::string folder;
    PciIds ids;
  } cases[] = {
      {"sys/bus/pci/devices/0000:00:02.0", {0x8086, 0x412, 0x5981028, 6}},
      {odd, {0x10DE, 0xFFFFFFFF, 0, 0}},
      {"sys/devices/missing", {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    PciIds ids = {1, 1, 1, 1};
    SysInfo_ReadPciIds(m_root.c_str(), c.folder.c_str(), &ids);
    EXPECT_EQ(ids.vendor, c.ids.vendor) << c.folder;
    EXPECT_EQ(ids.device, c.ids.device) << c.folder;
    EXPECT_EQ(ids.subsystem, c.ids.subsystem) << c.folder;
    EXPECT_EQ(ids.revision, c.ids.revision) << c.folder;
  }
}

TEST_P(SysInfoTreeTest, AHeldRootServesOnlyItsOwnReadsAndIsClosedWithItsHold) {
  File("name", "first");
  const std::string other = m_base + "/other";
  Write(other + "/name", "second");
  // Taken before the first hold, so the comparison after the outer block covers the descriptors of
  // both holds.
  const int before = CountOpenDescriptors();
  {
    const SysInfoRootHold outer(m_root.c_str());
    {
      // An inner hold of another root leaves the outer one serving; each root reads its own.
      const SysInfoRootHold inner(other.c_str());
      char text[64];
      ASSERT_EQ(SysInfo_ReadText(other.c_str(), "name", text, sizeof(text)), 0);
      EXPECT_STREQ(text, "second");
      ASSERT_EQ(SysInfo_ReadText(m_root.c_str(), "name", text, sizeof(text)), 0);
      EXPECT_STREQ(text, "first");
    }
    // The inner hold's end does not close the outer one's root.
    std::string text;
    ASSERT_EQ(Text("name", &text), 0);
    EXPECT_EQ(text, "first");
  }
  EXPECT_EQ(CountOpenDescriptors(), before);
  // A root that cannot be opened is not held: its reads fail as they would without the hold.
  const std::string missing = m_base + "/missing";
  const SysInfoRootHold hold(missing.c_str());
  char text[64];
  EXPECT_EQ(SysInfo_ReadText(missing.c_str(), "name", text, sizeof(text)), ENOENT);
  // The failed hold is still alive here and must not disturb reads of another root.
  ASSERT_EQ(SysInfo_ReadText(other.c_str(), "name", text, sizeof(text)), 0);
  EXPECT_STREQ(text, "second");
}

// The leaf is the last part of the link's stored text, so the target need not exist. A slash at
// the end is passed over, and a target of ".." has no leaf. Plain files, missing names and names
// that would leave the folder give an empty text, not an error for the whole call.
TEST_P(SysInfoTreeTest, LinkLeavesAreReadWithoutFollowingTheLinks) {
  Link("sys/dev/block/8:1", "../../devices/pci/block/sda/sda1");
  Link("sys/dev/block/8:2", "/elsewhere/sda2/");
  Link("sys/dev/block/up", "..");
  Link("sys/dev/block/dangling", "nothing/here/dm-0");
  File("sys/dev/block/plain", "8:3");
  File("sys/dev/sda9", "");
  const struct {
    const char* name;
    const char* leaf;
  } cases[] = {
      {"8:1", "sda1"}, {"8:2", "sda2"},  {"dangling", "dm-0"}, {"up", ""}, {"plain", ""},
      {"missing", ""}, {"../sda9", ""},  {"..", ""},            {"", ""},
  };
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.name);
  std::vector<std::string> leaves;
  ASSERT_EQ(SysInfo_ReadLinkLeaves(m_root.c_str(), "sys/dev/block", names, &leaves), 0);
  ASSERT_EQ(leaves.size(), names.size());
  // Leaves stand at the same index as their names, so a failed name has to keep its place as an
  // empty text.
  for (size_t i = 0; i < names.size(); i++) EXPECT_EQ(leaves[i], cases[i].leaf) << cases[i].name;
  // The folder itself resolves below the root like every path.
  Link("escape", "../..");
  // The list still holds the leaves of the call before. A folder that cannot be opened has to
  // replace them with one empty text per name.
  EXPECT_EQ(SysInfo_ReadLinkLeaves(m_root.c_str(), "sys/dev/none", names, &leaves), ENOENT);
  EXPECT_EQ(leaves, std::vector<std::string>(names.size()));
  // The link stops at the root, which has no folder named root inside it, so the path fails before
  // it reaches outside.
  EXPECT_EQ(SysInfo_ReadLinkLeaves(m_root.c_str(), "escape/root/../outside", names, &leaves), ENOENT);
}

// The result is relative to the root and has no leading slash, so the root itself is the empty
// text. Only the error code tells that apart from a failure.
TEST_P(SysInfoTreeTest, PathsResolveToWhereTheirLinksLeadBelowTheRoot) {
  File("sys/devices/pci0000:00/0000:00:1f.3/sound/card0/number", "0");
  Link("sys/class/sound/card0", "../../devices/pci0000:00/0000:00:1f.3/sound/card0");
  // The target counts from the folder where the link really lies, not from sys/class/sound,
  // through which the path came. Three steps up from card0 reach pci0000:00, and the name then
  // leads back down to the device.
  Link("sys/devices/pci0000:00/0000:00:1f.3/sound/card0/device", "../../../0000:00:1f.3");
  Link("sys/class/sound/card1", "/sys/devices/usb1");
  File("sys/devices/usb1/number", "1");
  Link("sys/class/sound/up", "../../../../..");
  Link("sys/class/sound/gone", "../../devices/none");
  const struct {
    const char* path;
    int error;
    const char* resolved;
  } cases[] = {
      {"sys/class/sound/card0/device", 0, "sys/devices/pci0000:00/0000:00:1f.3"},
      {"sys/class/sound/card0/number", 0, "sys/devices/pci0000:00/0000:00:1f.3/sound/card0/number"},
      // An absolute target and a climb past the top both stay below the root.
      {"sys/class/sound/card1", 0, "sys/devices/usb1"},
      {"sys/class/sound/up", 0, ""},
      {"sys/class/sound/up/sys/class/sound/card1", 0, "sys/devices/usb1"},
      {"sys/class/sound/gone", ENOENT, ""},
      {"sys/class/sound/card9", ENOENT, ""},
  };
  for (const auto& c : cases) {
    // The old text shows that the output is replaced on failure as well.
    std::string resolved = "stale";
    EXPECT_EQ(SysInfo_ResolvePath(m_root.c_str(), c.path, &resolved), c.error) << c.path;
    EXPECT_EQ(resolved, c.resolved) << c.path;
  }
}

TEST_P(SysInfoTreeTest, FileSystemSpaceIsOfThePathBelowTheRootAndOpensNothing) {
  File("mnt/data/file", "x");
  Link("mnt/up", "../../../..");
  Link("mnt/inside", "/mnt/data");
  ASSERT_EQ(mkfifo((m_root + "/mnt/pipe").c_str(), 0600), 0);
  struct statvfs expected;
  // The whole tree is expected to lie on one file system, so the root's own figures serve for
  // every path that succeeds.
  ASSERT_EQ(statvfs(m_root.c_str(), &expected), 0);
  const struct {
    const char* path;
    int error;
  } cases[] = {
      {"/mnt/data", 0}, {"mnt/data/file", 0}, {"mnt/inside", 0}, {"mnt/up", 0},
      // A pipe is not opened, so nothing waits for a writer.
      {"mnt/pipe", 0},  {"mnt/none", ENOENT}, {"mnt/up/../outside", ENOENT},
  };
  for (const auto& c : cases) {
    SysInfoFileSystemSpace space = {};
    ASSERT_EQ(SysInfo_StatFileSystem(m_root.c_str(), c.path, &space), c.error) << c.path;
    if (c.error) continue;
    EXPECT_EQ(space.serial, static_cast<uint64_t>(expected.f_fsid)) << c.path;
    // f_blocks counts in units of f_frsize. f_bsize may differ from it and would then give a wrong
    // total.
    EXPECT_EQ(space.totalBytes, static_cast<uint64_t>(expected.f_blocks) * expected.f_frsize) << c.path;
  }
}

// Runs each TEST_P once per way of resolving paths, and the names end in Kernel or Walk to show
// which one failed. Without this the TEST_P cases would not run at all.
INSTANTIATE_TEST_SUITE_P(Resolve, SysInfoTreeTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Kernel" : "Walk"; });

}  // namespace
