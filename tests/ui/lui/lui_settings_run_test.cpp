// The settings rows in a running engine: the menu script the engine loads asks the match rules,
// the number texts, the controllers, the text clean-up, the keyboard's key names and the build text, and binds a
// key named by what they answered through a command with a resolve; the bindings the engine
// saves show the answers reached it.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"
#include "support/engine_zone.h"

namespace {

constexpr int kPatienceMs = 60000;
constexpr const char* kKeysFile = "players2/keys_mp.cfg";

// F8 when every answer is the expected one: one for each of eight checks.
const char* const kMenuScript = R"(
local n = 0
if MatchRules.GetSavedModeMax() == 10 then n = n + 1 end
if select('#', MatchRules.SaveDataToPlayer(10)) == 0 then n = n + 1 end
if Engine.InsertNumericDelimiters("1234567") == "1,234,567" then n = n + 1 end
if Engine.GetMaxControllerCount() == 1 then n = n + 1 end
if Engine.StripTextLocs("a\30b\31c") == "abc" then n = n + 1 end
if Engine.GetBinding("+melee", true) == "E" then n = n + 1 end
if Engine.Localize("\31shown") == "\31shown" then n = n + 1 end
if string.find(Engine.GetBuildNumber(), "^1%.4%.%d+%.%d+%-%d+%.%d+$") then n = n + 1 end
Engine.ExecWithResolve("bind F" .. n .. " +melee", function() end)
)";

TEST(EngineLuiSettingsRunTest, AMenuScriptReadsTheSettingsRows) {
  q7test::TestZoneFolder folder("lui_settings_run");
  const std::string zone = folder.BuildMenuZone(kMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_settings_run", {"+unattended"}, q7test::EngineStdout::kNull, {zone});
  ASSERT_TRUE(engine.Started());
  EXPECT_TRUE(q7test::WaitUntil(
      [&]() { return engine.FolderFile(kKeysFile).find("bind F8 \"+melee\"") != std::string::npos; }, kPatienceMs))
      << engine.Stderr() << "\n" << engine.FolderFile(kKeysFile);
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
}

}  // namespace
