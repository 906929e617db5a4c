// The player commands a bot's changed buttons are told as, to the scripts that asked for them
// with the player-command notify, as a human's key presses would be.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "bgame/bg_pmove.h"
#include "core/config/cmd_action.h"
#include "game/g_script_level_fixture.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"

namespace {

class BotNotifyTest : public ServerLevelTest {};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    out.push_back(text.substr(start, end - start));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(BotNotifyTest, ChangedButtonsAreToldOnceAsPlayerCommands) {
  const struct {
    const char* function;
    const char* command;
  } told[] = {{"a", "+attack"}, {"b", "-attack"}, {"c", "+frag"}, {"d", "-frag"}, {"e", "+smoke"},
              {"f", "+usereload"}, {"g", "+stance"}, {"h", "+goStand"}, {"i", "+melee_zoom"}};
  std::string source;
  for (const auto& t : told) source += Listener(t.function, t.function, t.command);
  StartWith(source, {"a", "b", "c", "d", "e", "f", "g", "h", "i"});
  GameEntity* ent = Connected(2, "Bot");
  for (const auto& t : told) {
    Listen(t.function, ent);
    Cmd_AddActionNotify(2, t.command, SL_GetString(t.function, 0));
  }
  BotBrain brain{};
  brain.ent = ent;
  brain.ps = &ent->client->ps;
  const struct {
    const char* what;
    uint32_t buttons;
    uint32_t moveFlags;  // the player's stance as the movement left it
    const char* printed;
  } steps[] = {
      {"attack pressed", BUTTON_ATTACK, 0, "+attack\n"},
      {"attack held", BUTTON_ATTACK, 0, ""},
      {"attack released", 0, 0, "-attack\n"},
      {"nothing held", 0, 0, ""},
      {"lethal and tactical", 0x4000 | 0x8000, 0, "+frag\n+smoke\n"},
      {"lethal let go, use-reload", 0x8000 | 0x20, 0, "-frag\n+usereload\n"},
      {"crouch asked while standing", 0x8000 | 0x20 | BUTTON_CROUCH, 0, "+stance\n"},
      {"crouched and still asking", 0x8000 | 0x20 | BUTTON_CROUCH, PMF_DUCKED, ""},
      {"crouched, asking to stand", 0x8000 | 0x20, PMF_DUCKED, "+goStand\n+stance\n"},
      {"standing, jumping and meleeing", 0x8000 | 0x20 | BUTTON_JUMP | BUTTON_MELEE, 0, "+goStand\n+melee_zoom\n"},
      {"melee held", 0x8000 | 0x20 | BUTTON_MELEE, 0, ""},
  };
  size_t seen = Printed().size();
  for (const auto& s : steps) {
    brain.ps->moveFlags = s.moveFlags;
    UserCmd cmd{};
    cmd.buttons = s.buttons;
    SV_BotNotifyButtons(&brain, &cmd);
    Scr_RunCurrentThreads();
    // The listeners print the commands they were told; the order in which the woken threads
    // run is the scheduler's.
    const std::vector<std::string> printed = Lines(Printed().substr(seen));
    seen = Printed().size();
    EXPECT_EQ(printed, Lines(s.printed)) << s.what;
  }
  Cmd_ClearActionNotifies();
}

}  // namespace
