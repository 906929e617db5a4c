// The game rows in a running engine: the menu script the engine loads asks the clock, the
// scoreboard, the kill-cam table, the duration texts, the operator table and the player's view
// (dry, no reticle zoom, no lock-on sight before any level), the weapon rows (no alternate-mode
// ammunition, no active action slot, a slot past the eight refused, no stock-count flag before
// a game, nobody talking), and binds a key
// named by what they answered; the bindings the engine saves show the answers reached it.

#include <gtest/gtest.h>

#include "lui_menu_run.h"

namespace {

// F12 when every answer is the expected one: 2 teams, then one for each of ten checks.
const char* const kMenuScript = R"(
local n = Game.GetNumTeams()
if Engine.GetCurrentYear() > 2000 then n = n + 1 end
if Game.GetKillCamWeaponName(215, 0, false) == "MOD_TRIGGER_HURT" then n = n + 1 end
if Engine.FormatTimeDaysHoursMinutesTight(59) == "" then n = n + 1 end
if UIExpression.sin(0, 1) ~= nil and UIExpression["dvarint(static)\1\2"] ~= nil then n = n + 1 end
if select('#', Engine.GetPlayerData(0, 0, "experience")) == 0 then n = n + 1 end
if not pcall(Engine.GetPlayerData, 0, 6, "experience") then n = n + 1 end
local zoomed, zoom = Game.PlayerReticleZoom()
if not Game.UnderWater() and not Game.GetJavelinActive() and not zoomed and zoom == 0 then n = n + 1 end
if select('#', Game.GetWeaponAltModeAmmo()) == 0 and Game.GetPlayerActionSlotActive(0) == false then n = n + 1 end
if not pcall(Game.GetPlayerActionSlotAmmo, 8) and not Game.IsWeaponInAltMode() then n = n + 1 end
if select('#', Game.IsStockAmmoHidden()) == 0 and Game.IsTalking(3) == false then n = n + 1 end
Engine.Exec("bind F" .. n .. " +attack")
)";

TEST(EngineLuiRowsRunTest, AMenuScriptReadsTheGameRows) {
  q7test::ExpectMenuScriptBindsKey("lui_rows_run", kMenuScript, "F12");
}

}  // namespace
