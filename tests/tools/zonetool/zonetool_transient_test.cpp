// "zonetool transient" as a user runs it: the zone files of each category and the asset list the
// engine reads, and manifests it refuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_dir.h"
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs the zonetool binary through the shell against small manifests and checks its exit status,
// its messages and the bytes it writes. The fixture gives each test a scratch directory holding
// one raw file and a zone manifest, gun_a.txt, that the transient manifests refer to. Tests write
// a transient manifest, call Run, then either decode out.asslist with ListReader or search the
// captured output. ListReader keeps a cursor, so its calls must follow the order of the fields in
// the file.
const std::string kTool = std::string(Q7_GAME_DIR) + "/../zonetool";

class ZoneToolTransientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = TestScratchDir("q7_zonetool_tr_");
    // Clears whatever an earlier run left under the same path, so old output cannot satisfy the
    // existence checks.
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    Write("src/a.cfg", "set a 1\n");
    Write("gun_a.txt", "rawfile weapons/gun_a.cfg src/a.cfg\n");
  }
  void TearDown() override { fs::remove_all(dir); }

  // The temporary stream closes at the end of the statement, so the text is on disk before Run
  // starts the tool. An existing file is truncated.
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

  // Returns the exit code, or -1 if the command did not exit normally; out receives stdout and
  // stderr together, since refusal messages may go to either.
  int Run(const std::string& manifest, std::string* out) {
    const std::string log = (dir / "log.txt").string();
    const std::string args = "transient " + (dir / manifest).string() + " -o " + dir.string() + " --list " +
                             (dir / "out.asslist").string();
    const int status = std::system((kTool + " " + args + " > " + log + " 2>&1").c_str());
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir;
};

struct ListReader {
  std::string bytes;
  size_t at = 1;  // byte 0 is not read
  // Copies four bytes in host order; memcpy is needed because the cursor starts at 1 and follows
  // variable-length names, so it is often unaligned.
  uint32_t U32() {
    uint32_t v = 0;
    memcpy(&v, bytes.data() + at, 4);
    at += 4;
    return v;
  }
  uint8_t U8() { return static_cast<uint8_t>(bytes[at++]); }
  // Reads up to the NUL and steps past it: "mp_worldweap" has 12 characters, so the cursor moves
  // 13.
  std::string Name() {
    std::string s(bytes.c_str() + at);
    at += s.size() + 1;
    return s;
  }
};

}  // namespace

TEST_F(ZoneToolTransientTest, WritesEachFileAndAListOfCategoriesFilesAndModelHashes) {
  Write("tr.txt",
        "# weapons\n"
        "category mp_worldweap\n"
        "file tr_gun_a gun_a.txt\n"
        "model gun_a_world\n"
        "category mp_viewweap 200000\n"
        "file tr_view_a gun_a.txt\n"
        "model gun_a_view\n"
        "model gun_a_world\n");
  std::string out;
  ASSERT_EQ(Run("tr.txt", &out), 0) << out;
  EXPECT_TRUE(fs::exists(dir / "tr_gun_a.ff"));
  EXPECT_TRUE(fs::exists(dir / "tr_view_a.ff"));
  std::ifstream in(dir / "out.asslist", std::ios::binary);
  ListReader list;
  list.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ASSERT_EQ(list.U32(), 2u);

  EXPECT_EQ(list.Name(), "mp_worldweap");
  const uint32_t slot = list.U32();
  ASSERT_EQ(list.U32(), 1u);
  const uint32_t size = list.U32();
  EXPECT_GT(size, 0u);
  EXPECT_EQ(size % 4096, 0u);  // whole 4 KiB blocks
  // This category gives no slot size, so the slot is that of its only file.
  EXPECT_EQ(slot, size);
  EXPECT_EQ(list.Name(), "tr_gun_a");
  ASSERT_EQ(list.U8(), 1);
  EXPECT_EQ(list.U32(), 0xDBF21E2Eu);  // "gun_a_world", seed 7

  EXPECT_EQ(list.Name(), "mp_viewweap");
  EXPECT_EQ(list.U32(), 200000u);  // the size given is larger than the file's
  ASSERT_EQ(list.U32(), 1u);
  // Both files are built from gun_a.txt, so their sizes match.
  EXPECT_EQ(list.U32(), size);
  EXPECT_EQ(list.Name(), "tr_view_a");
  ASSERT_EQ(list.U8(), 2);
  EXPECT_EQ(list.U32(), 0xF574970Du);  // "gun_a_view"
  EXPECT_EQ(list.U32(), 0xDBF21E2Eu);
  // The cursor must end exactly at the end of the data, which catches trailing bytes or a
  // miscounted field.
  EXPECT_EQ(list.at, list.bytes.size());
}

TEST_F(ZoneToolTransientTest, RefusesManifestsTheEngineCouldNotUse) {
  const struct {
    const char* manifest;
    const char* message;
  } cases[] = {
      {"file tr_a gun_a.txt\n", "a file before any category"},
      {"category mp_worldweap\nmodel m\n", "a model before any file"},
      {"category mp_worldweap\nfile tr_a_name_that_is_far_too_long_for_it gun_a.txt\n", "too long"},
      {"category mp_worldweap big\n", "expected a slot size"},
      {"weapon x\n", "expected \"category\", \"file\" or \"model\""},
      {"category mp_worldweap\nfile tr_a missing.txt\n", "cannot read manifest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.manifest);
    Write("bad.txt", c.manifest);
    std::string out;
    EXPECT_EQ(Run("bad.txt", &out), 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
  }
}
