// The community rows in a running engine: the menu script the engine loads asks the patch
// progress, the disk cache's start-up guard, the social groups and the leaderboard, and binds
// a key named by what they answered; the bindings the engine saves show the answers reached it.

#include <gtest/gtest.h>

#include "lui_menu_run.h"

namespace {

// F9 when every one of the nine checks holds: offline the patch manifest question stays open
// with nothing to download, no online service takes a request and no leaderboard has rows.
const char* const kMenuScript = R"(
local n = 0
if not Patch.PatchComplete() then n = n + 1 end
if Patch.PatchSize() == 0 and Patch.PatchDownloadedSize() == 0 then n = n + 1 end
if not Patch.PatchNeedsRestart() and not Patch.PatchFailed() then n = n + 1 end
DCache.ClearStartupCount()
if not DCache.IsStartupDisabled() then n = n + 1 end
if not pcall(DCache.ClearDCache, 2) then n = n + 1 end
if SocialGroups.JoinGroup(0, "123abc") == false then n = n + 1 end
if SocialGroups.GetGroupID(0) == "" and SocialGroups.GetGroupCount() == 0 then n = n + 1 end
Leaderboards.Open("lb_none", "TRK_WEEKLY")
if Leaderboards.GetPlayerCount() == 0 and Leaderboards.GetOffset(0) == 0 then n = n + 1 end
if Leaderboards.GetValue(0, 0, 0) == "" and not Leaderboards.IsUpdating() then n = n + 1 end
Engine.Exec("bind F" .. n .. " +attack")
)";

TEST(EngineLuiCommunityRowsRunTest, AMenuScriptReadsTheCommunityRows) {
  q7test::ExpectMenuScriptBindsKey("lui_community_run", kMenuScript, "F9");
}

}  // namespace
