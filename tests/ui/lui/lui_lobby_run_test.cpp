// The Lobby rows in a running engine with no party: the menu script the engine loads asks the
// member list, the bot settings, the costume GUIDs, the status line, the selection (and the
// settings it publishes), the loadout store, the search text and the hostable count under its
// capacity settings, and binds a key named by what they answered.

#include <gtest/gtest.h>

#include "lui_menu_run.h"

namespace {

// F12 when every answer is the offline one: 1, then one for each of eleven checks.
const char* const kMenuScript = R"(
local n = 1
local published = Engine.GetDvarBool("party_playervisible")
if Lobby.IsActiveMemberSlot(0) and not Lobby.IsActiveMemberSlot(1) then n = n + 1 end
if Lobby.GetCurrentMemberCount(1) == 1 and Lobby.GetCurrentMemberCount(3, 1) == 0 then n = n + 1 end
if Lobby.GetBotsDifficultyCount() == 5 and Lobby.GetBotsConnectTypeCount() == 3 then n = n + 1 end
if Lobby.GetCostumeGuidVariant(Lobby.CreateCostumeGuid("0x2", 196613)) == 3 then n = n + 1 end
if select(2, Lobby.GetPartyStatus()) == -1 and Lobby.GetMemberName(1, 1, 0) == "" then n = n + 1 end
if pcall(LobbyMember.SelectMember, 0, 1, 0, 0) and not LobbyMember.SelectedMember_IsAway() then n = n + 1 end
-- The party registers the menus' settings at start; the selection writes them: the local
-- player offline has no id.
if published == false and Engine.GetDvarBool("party_playervisible") == false and
   Engine.GetDvarBool("party_selectedIsLocal") == false and Engine.GetDvarInt("party_selectedIndex") == 0 then
  n = n + 1
end
if not pcall(Lobby.GetMemberKDHistory, 0, 1) then n = n + 1 end
if Lobby.BroadcastLoadout({perk2 = 1}, 0) == false then n = n + 1 end
if Lobby.GetSearchStatus() == "" then n = n + 1 end
-- Above every capacity setting this machine hosts two.
local hostable = Lobby.HowManyPlayersCanWeHost()
if hostable >= 2 and math.abs(Engine.GetDvarFloat("0xB14054DA") - 5.7) < 0.001 then
  Engine.SetDvarFloat("0xB14054DA", 1000)
  if Lobby.HowManyPlayersCanWeHost() == 2 then n = n + 1 end
end
Engine.Exec("bind F" .. n .. " +attack")
)";

TEST(EngineLuiLobbyRunTest, AMenuScriptReadsTheLobbyRowsWithoutAParty) {
  q7test::ExpectMenuScriptBindsKey("lui_lobby_run", kMenuScript, "F12");
}

}  // namespace
