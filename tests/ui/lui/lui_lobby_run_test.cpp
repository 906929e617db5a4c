// The Lobby rows in a running engine with no party: the menu script the engine loads asks the
// member list, the bot settings, the costume GUIDs, the status line, the selection and the
// loadout store, and binds a key named by what they answered.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/engine_process.h"
#include "support/engine_zone.h"

namespace {

constexpr int kPatienceMs = 60000;
constexpr const char* kKeysFile = "players2/keys_mp.cfg";

// F9 when every answer is the offline one: 1, then one for each of eight checks.
const char* const kMenuScript = R"(
local n = 1
if Lobby.IsActiveMemberSlot(0) and not Lobby.IsActiveMemberSlot(1) then n = n + 1 end
if Lobby.GetCurrentMemberCount(1) == 1 and Lobby.GetCurrentMemberCount(3, 1) == 0 then n = n + 1 end
if Lobby.GetBotsDifficultyCount() == 5 and Lobby.GetBotsConnectTypeCount() == 3 then n = n + 1 end
if Lobby.GetCostumeGuidVariant(Lobby.CreateCostumeGuid("0x2", 196613)) == 3 then n = n + 1 end
if select(2, Lobby.GetPartyStatus()) == -1 and Lobby.GetMemberName(1, 1, 0) == "" then n = n + 1 end
if pcall(LobbyMember.SelectMember, 0, 1, 0, 0) and not LobbyMember.SelectedMember_IsAway() then n = n + 1 end
if not pcall(Lobby.GetMemberKDHistory, 0, 1) then n = n + 1 end
if Lobby.BroadcastLoadout({perk2 = 1}, 0) == false then n = n + 1 end
Engine.Exec("bind F" .. n .. " +attack")
)";

TEST(EngineLuiLobbyRunTest, AMenuScriptReadsTheLobbyRowsWithoutAParty) {
  std::ifstream core(std::string(Q7_SOURCE_DIR) + "/content/zones/src/ui/LUI/LUI.lua");
  const std::string coreText((std::istreambuf_iterator<char>(core)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(coreText.empty());
  q7test::TestZoneFolder folder("lui_lobby_run");
  const std::string zone = q7test::BuildTestZone(
      folder.Dir(), "ui_mp", {{"LUI.lua", coreText}, {"main.lua", kMenuScript}},
      "luafile ui/LUI/LUI.lua LUI.lua\nluafile ui/LUI/mp_menus/main.lua main.lua\n");
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_lobby_run", {"+unattended"}, q7test::EngineStdout::kNull, {zone});
  ASSERT_TRUE(engine.Started());
  EXPECT_TRUE(q7test::WaitUntil(
      [&]() { return engine.FolderFile(kKeysFile).find("bind F9 \"+attack\"") != std::string::npos; }, kPatienceMs))
      << engine.Stderr() << "\n" << engine.FolderFile(kKeysFile);
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
}

}  // namespace
