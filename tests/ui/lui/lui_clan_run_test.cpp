// The Clan rows in a running engine without a clan service: the menu script the engine loads
// asks the clan rows and the engine's clan tables, and binds a key named by what they answered.

#include <gtest/gtest.h>

#include "lui_menu_run.h"

namespace {

// F9 when every answer is the expected one: one for each of nine checks.
const char* const kMenuScript = R"(
local n = 0
if Clan.IsEnabled() == false then n = n + 1 end
if Clan.AlreadyMember(0) == false and Clan.GetMemberCount(0) == 0 then n = n + 1 end
if Clan.GetName(0) ~= "" and Clan.GetTag(0) == "" then n = n + 1 end
if Clan.GetClanInfo(0).tag == "" and Clan.GetProposalClanLeaderName(0, 0) == "" then n = n + 1 end
if select('#', Clan.GetRemoteClanBonusByIndex(3)) == 2 then n = n + 1 end
if Clan.GetBonusTypeByIndex(0, 0) == "" and #Clan.GetIntelData(0).modifierList == 0 then n = n + 1 end
if Engine.TableLookup("mp/clanlevelinfo.csv", 0, "MAX", 2) == "CLANS_UNLOCK_ALL" then n = n + 1 end
if Engine.TableLookup("mp/clanwarsnodemappings.csv", 0, "19", 1) == "gun" then n = n + 1 end
if not pcall(Clan.GetName) and not pcall(Clan.SavePublicProfile, 0) then n = n + 1 end
Engine.Exec("bind F" .. n .. " +attack")
)";

TEST(EngineLuiClanRunTest, AMenuScriptReadsTheClanRows) {
  q7test::ExpectMenuScriptBindsKey("lui_clan_run", kMenuScript, "F9");
}

}  // namespace
