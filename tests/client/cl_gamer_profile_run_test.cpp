// A player's profile settings across two starts of the engine: what the profile commands set
// is written to the settings file when the menus ask for a save, read back on the next start,
// and kept when a later save changes something else. A damaged file from the player's folder
// neither stops the engine nor survives the next save.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"

namespace {

constexpr const char* kCommonFile = "players2/settings_c.zip.q7";
constexpr int kPatienceMs = 60000;  // a start under the sanitizers on a loaded machine

// The settings file's header, then the first entry: invertedPitch (id 0), a bool.
const std::string kHeader("SEMV\x18\0\0\0\x01\0\0\0", 12);
bool InvertedPitchIs(const std::string& file, char value) {
  return file.size() > 15 && file.compare(0, 12, kHeader) == 0 && file.compare(12, 3, std::string("\0\x02", 2) + value) == 0;
}
// rumble: id 20, a bool.
bool RumbleIs(const std::string& file, char value) {
  return file.find(std::string("\x14\x02", 2) + value) != std::string::npos;
}

TEST(EngineGamerProfileRunTest, SettingsAreSavedAndReadBackOnTheNextStart) {
  std::string saved;
  {
    q7test::EngineProcess engine("profile_first", {"+unattended"});
    ASSERT_TRUE(engine.Started());
    engine.Send("profile_toggleInvertedPitch");
    engine.Send("updateGamerProfile");
    ASSERT_TRUE(q7test::WaitUntil([&]() { return InvertedPitchIs(engine.FolderFile(kCommonFile), 1); }, kPatienceMs))
        << engine.Stderr();
    EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
    saved = engine.FolderFile(kCommonFile);
  }
  EXPECT_TRUE(RumbleIs(saved, 1));

  q7test::EngineProcess engine("profile_second", {"+unattended"}, q7test::EngineStdout::kNull, {}, {},
                               {{kCommonFile, saved}});
  ASSERT_TRUE(engine.Started());
  engine.Send("profile_toggleRumble 0");
  engine.Send("updateGamerProfile");
  ASSERT_TRUE(q7test::WaitUntil([&]() { return RumbleIs(engine.FolderFile(kCommonFile), 0); }, kPatienceMs))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
  EXPECT_TRUE(InvertedPitchIs(engine.FolderFile(kCommonFile), 1)) << "read back from the first start";
}

TEST(EngineGamerProfileRunTest, ADamagedFileIsReplacedByTheNextSave) {
  // A version the engine does not know, and an entry whose text runs past the file's end.
  const std::string damaged = std::string("SEMV\x17\0\0\0\x01\0\0\0", 12) + std::string("\x16\x06\0\0\x20\0abc", 9);
  q7test::EngineProcess engine("profile_damaged", {"+unattended"}, q7test::EngineStdout::kNull, {}, {},
                               {{kCommonFile, damaged}});
  ASSERT_TRUE(engine.Started());
  engine.Send("profile_toggleInvertedPitch");
  engine.Send("updateGamerProfile");
  ASSERT_TRUE(q7test::WaitUntil([&]() { return InvertedPitchIs(engine.FolderFile(kCommonFile), 1); }, kPatienceMs))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
}

}  // namespace
