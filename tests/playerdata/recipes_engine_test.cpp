// Saved recipes in running engines: a menu saves the rules into a slot, and the next engine on
// the player's files finds the slot filled, while a history file with a changed byte reads as
// unreadable and is left as it was. The first menu also reads the default costume that the
// start-up took from the content's costume tables (the one default shirt, no gender model).

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"
#include "support/engine_zone.h"

namespace {

constexpr int kPatienceMs = 60000;
constexpr const char* kKeysFile = "players2/keys_mp.cfg";
constexpr const char* kSaveFile = "players2/recipes/cmr_save";
constexpr const char* kHistoryFile = "players2/recipes/cmr_history";

// F4 when the three answers are the expected ones.
const char* const kSaveScript = R"(
local n = 1
local costume = Lobby.GenerateRandomCostume()
if costume.shirt == 1 and costume.gender == 0 and costume.head == 0 then n = n + 1 end
if MatchRules.SaveDataToPlayer(3) == true then n = n + 1 end
if type(MatchRules.GetMetaData("save", 3, "timestamp")) == "number" then n = n + 1 end
Engine.Exec("bind F" .. n .. " +attack")
)";

// F5 when slot 3 came back from the file, its neighbours are empty and the altered history is
// refused.
const char* const kReloadScript = R"(
local n = 1
if type(MatchRules.GetMetaData("save", 3, "timestamp")) == "number" then n = n + 1 end
if MatchRules.GetMetaData("save", 2, "timestamp") == "" then n = n + 1 end
if MatchRules.GetMetaData("history", 0, "timestamp") == nil then n = n + 1 end
MatchRules.SaveDataToHistory()
MatchRules.LoadDataFromPlayer(3)
if type(MatchRules.GetMetaData("save", 3, "timestamp")) == "number" then n = n + 1 end
Engine.Exec("bind F" .. n .. " +attack")
)";

// Runs the menu script in an engine on the files and waits for the key it binds.
void RunMenu(const char* name, const char* script, const char* key,
             const std::vector<std::pair<std::string, std::string>>& files, std::string* saved, std::string* history) {
  q7test::TestZoneFolder folder(name);
  const std::string zone = folder.BuildMenuZone(script);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine(name, {"+unattended"}, q7test::EngineStdout::kNull, {zone}, {}, files);
  ASSERT_TRUE(engine.Started());
  const std::string binding = std::string("bind ") + key + " \"+attack\"";
  EXPECT_TRUE(q7test::WaitUntil(
      [&]() { return engine.FolderFile(kKeysFile).find(binding) != std::string::npos; }, kPatienceMs))
      << engine.Stderr() << "\n" << engine.FolderFile(kKeysFile);
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
  *saved = engine.FolderFile(kSaveFile);
  *history = engine.FolderFile(kHistoryFile);
}

TEST(EngineRecipesTest, ASavedRecipeIsThereAfterARestart) {
  std::string saved, history;
  RunMenu("recipes_save", kSaveScript, "F4", {}, &saved, &history);
  ASSERT_GT(saved.size(), 8u);

  // A history whose last byte was changed after its checksum was taken.
  std::string altered = saved;
  altered.back() ^= 1;
  std::string reloaded, kept;
  RunMenu("recipes_reload", kReloadScript, "F5", {{kSaveFile, saved}, {kHistoryFile, altered}}, &reloaded, &kept);
  EXPECT_EQ(reloaded, saved) << "loading writes nothing";
  EXPECT_EQ(kept, altered) << "an unreadable history is not overwritten";
}

}  // namespace
