// The item and store rows in a running engine without online services: the menu script the
// engine loads asks GUID texts, the overflow GUIDs, inventory and loot answers, the depth plane,
// marketing, the upsell clock and weapon facts, and binds a key named by what they answered.

#include <gtest/gtest.h>

#include "lui_menu_run.h"

namespace {

// F11 when every answer is the offline one: 1, then one for each of ten checks.
const char* const kMenuScript = R"(
local n = 1
if Engine.GetRawItemGUID("0x40000005") == "0x5" then n = n + 1 end
if Engine.DepthFromClipPlane(1) == 0.984375 and Engine.DepthFromClipPlane(7) == nil then n = n + 1 end
-- The overflow GUIDs live in the player data, which the menus have not loaded yet.
Engine.SetOverflowLootGuid(0, 1, "0x2a")
if Engine.GetOverflowLootGuid(0, 1) == "0x0" and select('#', Engine.GetOverflowLootGuid(0, 2)) == 0 then n = n + 1 end
if #Engine.Inventory_GetAllItems(0, 1000, 0) == 0 and next(Engine.Inventory_GetExpiredItemsWrapperIDs(0)) == nil then n = n + 1 end
if next(Engine.Loot_GetSupplyPackageContent()) == nil and Engine.Loot_GetUnopenedSupplyPackageCount() == 0 then n = n + 1 end
if select('#', Engine.MarketingGetMessage(0, 0, 0)) == 0 then n = n + 1 end
if Engine.GetUpsellMenuViewTime() == 0 then n = n + 1 end
if Engine.DoesWeaponSupportAttachment("no_such_gun", "acog") == false then n = n + 1 end
if Engine.MaxLocalClientCount() == 1 and Engine.SplitscreenPlayerCount() == 1 then n = n + 1 end
if not pcall(Engine.PopupClosed, 0) and pcall(Engine.PopupClosed, 0, "a;quit") then n = n + 1 end
Engine.Exec("bind F" .. n .. " +attack")
)";

TEST(EngineLuiStoreRunTest, AMenuScriptReadsTheItemAndStoreRows) {
  q7test::ExpectMenuScriptBindsKey("lui_store_run", kMenuScript, "F11");
}

}  // namespace
