// A player in a team game, an engine process of its own without a display, sees an action slot
// the game sets: the map's script gives the player's first slot night vision, the HUD script puts
// action slots 0 and 3 on the player's root, and the player's screen shows the night-vision icon
// in slot 0's square alone; once the player fires, the script empties the slot and the icon goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"
#include "support/private_game_folder.h"
#include "support/tga_shot.h"

namespace {

namespace fs = std::filesystem;

// Every half second until there is a player, then a thread on the first one that sets slot 1 to
// night vision four times a second (a spawn clears the player's slots) until the player fires;
// at the shot the slot is emptied. SetActionSlot is #33541, GetEntArray #412; arguments are
// pushed last first.
constexpr char kMapScript[] = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  ThreadCall slots 0
  Pop
  End
function slots
  CreateLocal players
  CreateLocal p
  CheckParamsEnd
look:
  PushFloat 0.5
  Wait
  PushString "classname"
  PushString "player"
  CallBuiltin2 #412
  SetLocal players
  PushLocal players
  Size
  JumpIfFalse none
  PushZero
  PushLocal players
  EvalArray
  SetLocal p
  PushLocal p
  MethodThreadCall keep 0
  Pop
  PushString "weapon_fired"
  PushLocal p
  WaitTill
  PopToFrame
  PushString ""
  PushInt 1
  PushLocal p
  CallBuiltinMethod2 #33541
  Pop
  End
none:
  Jump look
function keep
  CheckParamsEnd
  PushString "weapon_fired"
  PushSelf
  EndOn
again:
  PushString "nightvision"
  PushInt 1
  PushSelf
  CallBuiltinMethod2 #33541
  Pop
  PushFloat 0.25
  Wait
  Jump again
)";

// Action slot 0 as a square of 64 units at (300, 300) of the player's root, slot 3 (which the game
// never sets) beside it at (400, 300).
constexpr char kHudScript[] = R"(
local root = LUI.roots.UIRoot0
if root then
  local M = getmetatable(LUI.UIElement).__index
  local function slot(left, number)
    local e = ConstructLUIElement()
    M.addElementToC(root, e)
    M.setLeftRightInC(e, true, false, left, left + 64)
    M.setTopBottomInC(e, true, false, 300, 364)
    M.setupActionSlot(e, number)
  end
  slot(300, 0)
  slot(400, 3)
end
)";

// The night-vision icon's texels are red rising with the column, green with the row, and one
// blue (per level of detail) throughout: a square that shows it has that gradient across it.
bool ShowsTheIcon(const q7test::Shot& shot, double left, double top, double size, std::string* seen) {
  const auto at = [&](double fx, double fy) {
    const uint32_t x = std::min(static_cast<uint32_t>(left + size * fx), shot.width - 1);
    const uint32_t y = std::min(static_cast<uint32_t>(top + size * fy), shot.height - 1);
    return shot.At(x, y);
  };
  const uint8_t* topLeft = at(0.2, 0.2);
  const uint8_t* topRight = at(0.8, 0.2);
  const uint8_t* bottomLeft = at(0.2, 0.8);
  const uint8_t* bottomRight = at(0.8, 0.8);
  *seen = "";
  for (const uint8_t* p : {topLeft, topRight, bottomLeft, bottomRight}) {
    *seen += "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ") ";
  }
  const auto near = [](int a, int b) { return std::abs(a - b) <= 12; };
  return topRight[0] > topLeft[0] + 60 && bottomRight[0] > bottomLeft[0] + 60 && bottomLeft[1] > topLeft[1] + 60 &&
         bottomRight[1] > topRight[1] + 60 && topLeft[2] >= 0x20 && near(topLeft[2], topRight[2]) &&
         near(topLeft[2], bottomLeft[2]) && near(topLeft[2], bottomRight[2]);
}

TEST(EngineActionSlotRunTest, TheGamesNightVisionSlotShowsItsIconUntilTheGameEmptiesIt) {
  q7test::TestZoneFolder folder("action_slot");
  const std::string mapZone = folder.BuildMapScriptZone(kMapScript);
  ASSERT_FALSE(mapZone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  const std::string uiZone = folder.BuildMenuZone(kHudScript);
  ASSERT_FALSE(uiZone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmap", {}, {mapZone});
  ASSERT_NE(server, nullptr);
  q7test::PrivateGameFolder game("action_slot");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.fullPicture = true;
  q7test::EngineProcess player("action_slot_player", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                               q7test::EngineStdout::kNull, {mapZone, uiZone}, build);
  ASSERT_TRUE(player.Started());
  const fs::path path = game.Main() / "screenshots" / "slots.tga";
  q7test::Shot shot;
  std::string slot0, slot3;
  bool shown0 = false, shown3 = false;
  // Screenshots until the condition holds of the two squares or the patience runs out.
  const auto watch = [&](auto done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < until && player.Running() && server->Running()) {
      if (!q7test::RequestScreenshot(player, "slots", path)) return false;
      if (!q7test::ReadShotPixels(path, &shot)) continue;
      const double unit = shot.height / 720.0;
      shown0 = ShowsTheIcon(shot, 300 * unit, 300 * unit, 64 * unit, &slot0);
      shown3 = ShowsTheIcon(shot, 400 * unit, 300 * unit, 64 * unit, &slot3);
      if (done()) return true;
    }
    return false;
  };
  ASSERT_TRUE(watch([&] { return shown0; })) << "the night-vision icon never showed in slot 0: " << slot0
                                             << "\nplayer:\n"
                                             << player.Stderr() << "\nserver:\n"
                                             << server->Stderr();
  EXPECT_FALSE(shown3) << "the slot the game never set shows nothing: " << slot3;

  // The shot makes the game empty the slot.
  ASSERT_TRUE(player.Send("+attack"));
  const bool gone = watch([&] { return !shown0; });
  ASSERT_TRUE(player.Send("-attack"));
  EXPECT_TRUE(gone) << "the emptied slot still shows the icon: " << slot0;
  // And it stays empty: the game no longer sets it.
  for (int i = 0; i < 4 && gone; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(watch([] { return true; }));
    EXPECT_FALSE(shown0) << "screenshot " << i << " after the slot was emptied: " << slot0;
    EXPECT_FALSE(shown3) << slot3;
  }
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
