// The disk caches of engines run from a build's game folder: each run keeps its own, and what an
// earlier run left in the build's folder reaches none of them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

namespace fs = std::filesystem;
using q7test::EngineProcess;

constexpr int kPatienceMs = 60000;
const char* const kCacheFiles[] = {"toc0.dcache", "toc1.dcache", "data0.dcache", "data1.dcache"};
const std::string kLeftover = "left by an engine run in the build's own folder";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A build's game folder as an engine run in it leaves it: the staged files of main, and the four
// cache files of that run beside them.
class BuildFolderWithLeftovers {
 public:
  BuildFolderWithLeftovers() {
    dir_ = fs::temp_directory_path() / ("q7build_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::copy(fs::path(Q7_GAME_DIR) / "main", dir_ / "main", fs::copy_options::recursive);
    fs::create_directory_symlink(fs::path(Q7_GAME_DIR) / "zone", dir_ / "zone");
    for (const char* name : kCacheFiles) std::ofstream(dir_ / "main" / name, std::ios::binary) << kLeftover;
  }
  ~BuildFolderWithLeftovers() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  fs::path Main() const { return dir_ / "main"; }
  std::string Dir() const { return dir_.string(); }

 private:
  fs::path dir_;
};

// Two engines at once from the same build folder: each writes caches of its own in its own
// folder, as real files, and neither reads nor changes the earlier run's.
TEST(EngineDiskCacheRunTest, EachRunFromABuildsFolderKeepsItsOwnCaches) {
  const BuildFolderWithLeftovers build;
  q7test::EngineBuild from;
  from.gameDir = build.Dir();
  std::vector<std::unique_ptr<EngineProcess>> engines;
  for (const char* name : {"cache_a", "cache_b"}) {
    engines.push_back(std::make_unique<EngineProcess>(name, std::vector<std::string>{}, q7test::EngineStdout::kNull,
                                                      std::vector<std::string>{}, from));
    ASSERT_TRUE(engines.back()->Started());
  }
  for (const auto& engine : engines) {
    // The engine's start opens all four caches; a table of contents is written whole at once.
    const auto written = [&] {
      for (const char* name : {"toc0.dcache", "toc1.dcache"}) {
        const std::string toc = engine->FolderFile(std::string("main/") + name);
        if (toc.empty() || toc == kLeftover) return false;
      }
      return true;
    };
    ASSERT_TRUE(q7test::WaitUntil([&] { return written() || !engine->Running(); }, kPatienceMs) && written())
        << engine->Stderr();
    EXPECT_NE(engine->FolderFile("main/default_mp.cfg"), "") << "the staged files are the engine's to read";
  }
  for (const char* name : kCacheFiles) {
    EXPECT_TRUE(ReadAll(build.Main() / name) == kLeftover) << name << " of the build's folder was written";
  }
  for (const auto& engine : engines) EXPECT_EQ(engine->Quit(q7test::kEngineQuitPatienceMs), 0) << engine->Stderr();
}

}  // namespace
