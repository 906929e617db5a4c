// The Friends, Groups and server-browser rows in a running engine that is offline with no
// friends, no clan and no server list: the menu script the engine loads asks them and binds a
// key named by what they answered.

#include <gtest/gtest.h>

#include "lui_menu_run.h"

namespace {

// F9 when every answer is the offline one: 1, then one for each of eight checks.
const char* const kMenuScript = R"(
local n = 1
if Friends.GetOnlineFriendsCount(0) == 0 and select(2, Friends.GetOnlineFriendsCursorPos(0, 10, 12, 0)) == 0 then n = n + 1 end
if Friends.GetRecentPlayerGamertag(0, 60) == "" and Friends.GetRecentPlayerPresence(0, 0) == "" then n = n + 1 end
if Friends.GetCobaltClanFriendsCount(0) == 0 and not Friends.CobaltClanIsMember(0) then n = n + 1 end
if Groups.GetName(0, 0) == "" and Groups.Search(0, "", false) == 1 then n = n + 1 end
if not pcall(Groups.CreateNew, 0, "team", true) and Groups.GetMembershipCount(0) == 0 then n = n + 1 end
if Lobby.GetServerCount(0) == 0 and Lobby.GetServerData(0, 0, 0) == nil then n = n + 1 end
if Friends.HasPartyGameInvite() == false and type(Friends.GetGroupPopupText()) == "string" then n = n + 1 end
if pcall(Friends.UpdatePartyDvars, 0, 200) and not Friends.IsFriendInvitable(0) then n = n + 1 end
Engine.Exec("bind F" .. n .. " +attack")
)";

TEST(EngineLuiFriendsRunTest, AMenuScriptReadsTheFriendsGroupsAndServerRowsOffline) {
  q7test::ExpectMenuScriptBindsKey("lui_friends_run", kMenuScript, "F9");
}

}  // namespace
