// The game rows in a running engine: the menu script the engine loads asks the clock, the
// scoreboard, the kill-cam table, the duration texts and the operator table, and binds a key
// named by what they answered; the bindings the engine saves show the answers reached it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/engine_process.h"
#include "support/engine_zone.h"

namespace {

constexpr int kPatienceMs = 60000;
constexpr const char* kKeysFile = "players2/keys_mp.cfg";

// F8 when every answer is the expected one: 2 teams, then one for each of six checks.
const char* const kMenuScript = R"(
local n = Game.GetNumTeams()
if Engine.GetCurrentYear() > 2000 then n = n + 1 end
if Game.GetKillCamWeaponName(215, 0, false) == "MOD_TRIGGER_HURT" then n = n + 1 end
if Engine.FormatTimeDaysHoursMinutesTight(59) == "" then n = n + 1 end
if UIExpression.sin(0, 1) ~= nil and UIExpression["dvarint(static)\1\2"] ~= nil then n = n + 1 end
if select('#', Engine.GetPlayerData(0, 0, "experience")) == 0 then n = n + 1 end
if not pcall(Engine.GetPlayerData, 0, 6, "experience") then n = n + 1 end
Engine.Exec("bind F" .. n .. " +attack")
)";

TEST(EngineLuiRowsRunTest, AMenuScriptReadsTheGameRows) {
  std::ifstream core(std::string(Q7_SOURCE_DIR) + "/content/zones/src/ui/LUI/LUI.lua");
  const std::string coreText((std::istreambuf_iterator<char>(core)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(coreText.empty());
  q7test::TestZoneFolder folder("lui_rows_run");
  const std::string zone = q7test::BuildTestZone(
      folder.Dir(), "ui_mp", {{"LUI.lua", coreText}, {"main.lua", kMenuScript}},
      "luafile ui/LUI/LUI.lua LUI.lua\nluafile ui/LUI/mp_menus/main.lua main.lua\n");
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  q7test::EngineProcess engine("lui_rows_run", {"+unattended"}, q7test::EngineStdout::kNull, {zone});
  ASSERT_TRUE(engine.Started());
  EXPECT_TRUE(q7test::WaitUntil(
      [&]() { return engine.FolderFile(kKeysFile).find("bind F8 \"+attack\"") != std::string::npos; }, kPatienceMs))
      << engine.Stderr() << "\n" << engine.FolderFile(kKeysFile);
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
}

}  // namespace
