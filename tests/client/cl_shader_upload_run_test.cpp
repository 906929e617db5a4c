// The shader upload from the technique-set zones in a running engine: the console command loads
// the one technique-set zone of the zone folder, unloads it and writes the state file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "support/engine_process.h"
#include "support/engine_zone.h"

namespace {

constexpr int kPatienceMs = 60000;
constexpr const char* kStateFile = "players2/upshd.dat";

TEST(EngineShaderUploadRunTest, TheStartCommandUploadsTheTechniqueSetZoneAndRemembersIt) {
  q7test::TestZoneFolder folder("shader_upload_run");
  const std::string zone = q7test::BuildTestZone(folder.Dir(), "techsets_mp_probe", {{"probe.txt", "probe"}},
                                                 "rawfile probe.txt probe.txt\n");
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  struct stat st = {};
  ASSERT_EQ(stat(zone.c_str(), &st), 0);
  q7test::EngineProcess engine("shader_upload_run", {"+unattended"}, q7test::EngineStdout::kNull, {zone});
  ASSERT_TRUE(engine.Started());
  // A console line: read once the engine runs its frames.
  ASSERT_TRUE(engine.Send("uploadShadersFromFFsStart"));
  // "upsd", then one record: length 18, the name and its zero, the zone file's write time.
  std::string want = "upsd";
  const uint32_t length = 18;
  want.append(reinterpret_cast<const char*>(&length), 4);
  want.append("techsets_mp_probe", 18);
  const uint64_t time = (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                        static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
  want.append(reinterpret_cast<const char*>(&time), 8);
  EXPECT_TRUE(q7test::WaitUntil([&]() { return engine.FolderFile(kStateFile) == want; }, kPatienceMs))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
}

}  // namespace
