// The spectator, character-scene and account rows in a running engine: the menu script the
// engine loads asks them and binds a key named by what they answered; the bindings the engine
// saves show the answers reached it.

#include <gtest/gtest.h>

#include "lui_menu_run.h"

namespace {

// F8 when every answer is the expected one: one for each of seven checks.
const char* const kMenuScript = R"(
local n = 1
TRZ.FollowNext()
if TRZ.GetFollowedClientNum() == nil and not TRZ.IsFollowing() then n = n + 1 end
if not pcall(CharacterScene.SetFOV, 180) and CharacterScene.SetFOV(90) == 90 then n = n + 1 end
if select('#', CharacterScene.CreateCharacter("bob")) == 0 and not CharacterScene.IsReady() then n = n + 1 end
Wayfarer.DoNotShowPopup(0)
if Wayfarer.ShouldShowLinkCreatePopup(0, true) and not Wayfarer.ShouldShowLinkCreatePopup(0, false)
    and Wayfarer.NumFoundNonVRXPlatforms() == 0 then n = n + 1 end
if Wayfarer.GetPlatformDescriptionString(0, 0, 2) == "Unknown" and Wayfarer.GetPlatformDescriptionString(0, 0, 4) == nil
    and not Wayfarer.HasVRXAccount(0) then n = n + 1 end
if not pcall(Wayfarer.GetAutofillData) and Wayfarer.GetAutofillData(0).Country == "us" then n = n + 1 end
local quiet = select('#', Wayfarer.DownloadNonVRXPlatforms()) + select('#', Wayfarer.StartContextSwitch())
    + select('#', Wayfarer.IntegrateCACFile()) + select('#', Wayfarer.DeleteCACFile())
if quiet == 0 and Wayfarer.NumFoundNonVRXPlatforms() == 0 then n = n + 1 end
Engine.Exec("bind F" .. n .. " +attack")
)";

TEST(EngineLuiMenuLibrariesRunTest, AMenuScriptReadsTheSpectatorSceneAndAccountRows) {
  q7test::ExpectMenuScriptBindsKey("lui_menu_libraries_run", kMenuScript, "F8");
}

}  // namespace
