// The media, progression and video-option rows in a running engine: the menu script the engine
// loads asks a sound, the video player, time played, challenges, breadcrumbs, the combat record
// and the video options, and binds a key named by how many answered as a player without player
// data would see them; the bindings the engine saves show the answers reached it.

#include <gtest/gtest.h>

#include <string>

#include "lui_menu_run.h"
#include "support/engine_process.h"
#include "support/engine_zone.h"

namespace {

constexpr int kPatienceMs = 60000;

// F8 when every answer is the expected one: one for each of eight checks.
const char* const kMenuScript = R"(
local n = 0
if Engine.PlaySound("no_such_alias") == -1 then n = n + 1 end
if Engine.IsVideoPlaying() == false and Engine.IsVideoFinished() == false then n = n + 1 end
if Engine.GetTimePlayed("no_such_mode") == "0:00:00:00:00" then n = n + 1 end
if Engine.GetChallengeState(-1, "ch_marksman") == 1 then n = n + 1 end
if Engine.GetAnyNewCACItemBreadcrumbState(-1) == false then n = n + 1 end
if select('#', Engine.GetCombatRecordWeaponStatsData(0, {"none"})) == 0 then n = n + 1 end
if type(Engine.GetRenderResolutionOptions()[1].value) == "number" then n = n + 1 end
if Engine.GetNATPort() == 3074 then n = n + 1 end
Engine.ExecWithResolve("bind F" .. n .. " +attack", function() end)
)";

TEST(EngineLuiMediaRunTest, AMenuScriptReadsTheMediaAndProgressionRows) {
  q7test::ExpectMenuScriptBindsKey("lui_media_run", kMenuScript, "F8");
}

// Answering the wrong-version warning with a refusal ends the game.
TEST(EngineLuiMediaRunTest, RefusingTheStatsResetQuitsTheEngine) {
  q7test::TestZoneFolder folder("lui_stats_refused_run");
  const std::string zone = folder.BuildMenuZone("Engine.ResetStatsCancel(0)\n");
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_stats_refused_run", {"+unattended"}, q7test::EngineStdout::kNull, {zone});
  ASSERT_TRUE(engine.Started());
  EXPECT_EQ(engine.WaitForExit(kPatienceMs), 0) << engine.Stderr();
}

}  // namespace
