// The reload and low-ammo prompt: which text a clip, stock, hand state, counter style and second
// hand choose, and the pulse of its colour.

#include <gtest/gtest.h>

#include "cg_weapon_panel_fixture.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "render/resources/r_font.h"

namespace {

// Draws the prompt through the general owner-draw call and reads it back from the command list, so
// a test sets Ps() and then compares one string. Prompt returns the whole line with its colour;
// Key cuts out the text alone, for tests that only ask which message was chosen.
class ReloadPromptTest : public q7test::WeaponPanelTest {
 protected:
  // The prompt's text line, "" when nothing is drawn.
  std::string Prompt() {
    static FontHandle font{"test", 24, nullptr};
    const float white[4] = {1, 1, 1, 1};
    CgOwnerDrawItem item = Item(320, 300, 100, 20, white);
    item.font = &font;
    // Draws pile up in the command list, so without this a hidden prompt would return the line of
    // an earlier call.
    ClearDrawn();
    CG_OwnerDrawItem(0, &item, CG_OWNERDRAW_RELOAD_PROMPT);
    const std::vector<std::string> lines = Drawn();
    return lines.empty() ? "" : lines.back();
  }
  static std::string Key(const std::string& line) {
    // The text lies between the first and the last space, since the colour bytes hold none. "text
    // PLATFORM_RELOAD 255,255,255,255" has them at 4 and 20, which gives 15 characters from 5. An
    // empty line has no space to find and is caught before substr.
    const size_t first = line.find(' '), last = line.rfind(' ');
    return line.empty() ? "" : line.substr(first + 1, last - first - 1);
  }
};

TEST_F(ReloadPromptTest, ThePromptFollowsClipStockHandsStyleAndSecondHand) {
  struct Case {
    const char* what;
    int clipSize;
    int right, left, stock;
    uint32_t rightState, leftState;
    uint32_t style;
    bool akimbo;
    const char* key;  // "" none
  };
  // AddGun sets the low-ammo fraction to 0.2, so 5 rounds of 30 (0.17) are low and 20 (0.67) are
  // not. Each hand has its own state: with akimbo the right hand may be busy in state 10 while the
  // left still asks for a reload.
  const Case cases[] = {
      {"low clip with stock: reload", 30, 5, 0, 90, 0, 0, AMMO_COUNTER_MEDIUM, false, "PLATFORM_RELOAD"},
      {"low clip, no stock: low ammo", 30, 5, 0, 0, 0, 0, AMMO_COUNTER_MEDIUM, false, "PLATFORM_LOW_AMMO_NO_RELOAD"},
      {"empty, no stock: no ammo", 30, 0, 0, 0, 0, 0, AMMO_COUNTER_MEDIUM, false, "WEAPON_NO_AMMO"},
      {"a clip that is not low", 30, 20, 0, 90, 0, 0, AMMO_COUNTER_MEDIUM, false, ""},
      {"reloading (state 9)", 30, 5, 0, 90, 9, 0, AMMO_COUNTER_MEDIUM, false, ""},
      {"reloading (state 13)", 30, 5, 0, 90, 13, 0, AMMO_COUNTER_MEDIUM, false, ""},
      {"state 14 is not a reload", 30, 5, 0, 90, 14, 0, AMMO_COUNTER_MEDIUM, false, "PLATFORM_RELOAD"},
      {"states 17 to 24 hide it too", 30, 5, 0, 90, 20, 0, AMMO_COUNTER_MEDIUM, false, ""},
      {"counter style 0 never prompts", 30, 0, 0, 0, 0, 0, AMMO_COUNTER_NONE, false, ""},
      {"a one-round clip never asks to reload", 1, 0, 0, 3, 0, 0, AMMO_COUNTER_ROCKET, false, ""},
      {"a one-round clip warns of no ammo", 1, 0, 0, 0, 0, 0, AMMO_COUNTER_ROCKET, false, "WEAPON_NO_AMMO"},
      {"akimbo: the left hand low while the right reloads", 30, 30, 2, 90, 10, 0, AMMO_COUNTER_MEDIUM, true,
       "PLATFORM_RELOAD"},
      {"akimbo: both hands reloading", 30, 2, 2, 90, 10, 11, AMMO_COUNTER_MEDIUM, true, ""},
      {"one hand: the left clip is not looked at", 30, 30, 2, 90, 0, 0, AMMO_COUNTER_MEDIUM, false, ""},
      {"akimbo: rounds in either hand count as loaded", 30, 0, 3, 0, 10, 0, AMMO_COUNTER_MEDIUM, true,
       "PLATFORM_LOW_AMMO_NO_RELOAD"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WeaponValue w = AddGun(("q7_prompt" + std::to_string(n++) + "_mp").c_str(), c.clipSize, c.style);
    // Drops the weapon, records and hand states of the row before, which Give alone would not.
    Ps() = PlayerState{};
    Give(0, w, c.right, c.stock, c.left);
    Ps().weaponRecords[0].dualWield = c.akimbo ? 1 : 0;
    Ps().weapon = w;
    Ps().hands[0].weaponState = c.rightState;
    Ps().hands[1].weaponState = c.leftState;
    EXPECT_EQ(Key(Prompt()), c.key);
  }
}

TEST_F(ReloadPromptTest, APlayerOnTheGamepadIsToldTheGamepadReloadKey) {
  const WeaponValue w = AddGun("q7_prompt_pad_mp", 30, AMMO_COUNTER_MEDIUM);
  Ps() = PlayerState{};
  Give(0, w, 5, 90);
  Ps().weapon = w;
  GamerProfile* profile = GamerProfile_Get(CL_GetLocalClientControllerIndex(0));
  // The flag sits in the controller's profile, outside Ps(). EXPECT_EQ carries on after a failure,
  // so the reset to 0 below is reached either way.
  profile->gpadEnabled = 1;
  EXPECT_EQ(Key(Prompt()), "PLATFORM_RELOAD_GAMEPAD");
  profile->gpadEnabled = 0;
  EXPECT_EQ(Key(Prompt()), "PLATFORM_RELOAD");
}

TEST_F(ReloadPromptTest, ThePlayersStateHidesThePrompt) {
  const WeaponValue w = AddGun("q7_prompt_state_mp", 30, AMMO_COUNTER_MEDIUM);
  struct Case {
    const char* what;
    uint8_t pmType;
    int32_t eFlags;
    uint32_t weapFlags;
    bool shown;
  };
  // The first row shows the prompt with 2 of 30 rounds and 90 in stock. Each later row changes one
  // field of it, so that field alone must hide the prompt.
  const Case cases[] = {
      {"playing", 0, 0, 0, true},         {"pm type 5", 5, 0, 0, false},
      {"pm type 7", 7, 0, 0, false},      {"on a turret (0x800)", 0, 0x800, 0, false},
      {"entity flag 0x200000", 0, 0x200000, 0, false}, {"weapon flag 0x2", 0, 0, 0x2, false},
      {"weapon flag 0x400000", 0, 0, 0x400000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ps() = PlayerState{};
    Give(0, w, 2, 90);
    Ps().weapon = w;
    Ps().pm_type = c.pmType;
    Ps().eFlags = c.eFlags;
    Ps().weapFlags = c.weapFlags;
    EXPECT_EQ(!Prompt().empty(), c.shown);
  }
  Ps().weapon = 0;
  EXPECT_TRUE(Prompt().empty()) << "no current weapon";
}

TEST_F(ReloadPromptTest, WithAPulseRateOf0TheColourStaysPartWayFromAToB) {
  const WeaponValue w = AddGun("q7_prompt_pulse_mp", 30, AMMO_COUNTER_MEDIUM);
  Give(0, w, 2, 90);
  Ps().weapon = w;
  Dvar* rate = Dvar_FindByHash(Dvar_HashName("cg_reloadPromptPulseRate"));
  ASSERT_NE(rate, nullptr);
  Dvar_SetFloat(rate, 0.0f);
  // A + (B - A) * (minimum + h) with minimum 0 and h = 0.75, whatever the time.
  const float expected[4] = {0.7f + 0.3f * 0.75f, 0.7f + 0.3f * 0.75f, 0.7f + 0.3f * 0.75f, 0.8f + 0.2f * 0.75f};
  // The expected colour is 0.925 for red, green and blue and 0.95 for alpha; at a rate of 0 the
  // time must drop out, hence moments far apart.
  for (int32_t now : {0, 123, 98765}) {
    cgameGlob[0].time = now;
    const std::string line = Prompt();
    // The colour follows the last space. For an empty line npos + 1 wraps to 0, so the check fails
    // on "" instead of throwing.
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), ColorBytes(expected)) << now;
  }
  // The setting outlives the test; left at 0 it would hold the pulse still for later ones.
  Dvar_SetFloat(rate, 2.3f);
}

}  // namespace
