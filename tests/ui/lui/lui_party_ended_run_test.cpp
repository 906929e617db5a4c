// A lobby join that failed at the main menu, in a running engine: the party-ended popup opens
// with the reason in "partyend_reason", where the menu script finds it.

#include <gtest/gtest.h>

#include "lui_menu_run.h"

namespace {

const char* const kPartyEndedScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
root.m_eventHandlers.popupmenu = function(self, event)
  if event.menu == "menu_xboxlive_partyended" and Engine.GetDvarString("partyend_reason") ~= "" then
    Engine.Exec("bind F7 +attack")
  end
end
Engine.Exec("steamlobbyjoinfail PLATFORM_STEAM_JOIN_FAIL")
)";

TEST(EngineLuiPartyEndedRunTest, AFailedLobbyJoinAtTheMainMenuOpensThePartyEndedPopup) {
  q7test::ExpectMenuScriptBindsKey("lui_party_ended_run", kPartyEndedScript, "F7");
}

}  // namespace
