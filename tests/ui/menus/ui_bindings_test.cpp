// The texts of the keys bound to commands: one or two keys, none, a command's alternatives, the
// gamepad's buttons for a player on the gamepad, and texts cut at their buffers.

#include "ui/menus/ui_bindings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cgame/cg_globals.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_input_fixture.h"
#include "core/config/localize.h"
#include "client/cl_local.h"

namespace {

// Binds keys with bind commands, asks for the text of a command's keys and compares it with exact
// strings. A small translation source supplies the words around the key names. The first fixture
// tests the key texts of single commands, through Binding_GetKeyText and the two UI calls beside
// it; the second builds on it and sets the client game's running flag, connection state and time
// for the intro clocks. Bindings, the gamepad setting and the client game are globals, so the
// TearDown methods put them back, the derived part before its base.
const char* English(const char* key) {
  if (!strcmp(key, "KEY_UNBOUND")) return "Unbound";
  if (!strcmp(key, "KEY_OR")) return "or";
  if (!strcmp(key, "KEY_BUTTON_A")) return "A Button";
  return nullptr;
}

class KeyBindingTextTest : public cltest::ClientInputTest {
 protected:
  void SetUp() override {
    ClientInputTest::SetUp();
    Loc_ResetForTest();
    Loc_RegisterDvars();
    Loc_SetTranslationSourceForTest(English);
    Profile()->gpadEnabled = 0;
  }
  void TearDown() override {
    Profile()->gpadEnabled = 0;
    Loc_SetTranslationSourceForTest(nullptr);
    // Keys bound by one test would otherwise join the texts of the next, turning an expected "F"
    // into "F or G".
    CL_ClearAllBindings();
    ClientInputTest::TearDown();
  }
  static GamerProfile* Profile() { return GamerProfile_Get(CL_GetLocalClientControllerIndex(0)); }
  // The number of keys named in the text goes to count when the caller passes it: 2 for "F or G",
  // 0 for "Unbound".
  static std::string Text(const char* command, int single = 0, int* count = nullptr) {
    char out[256];
    const int n = Binding_GetKeyText(0, command, out, sizeof(out), single);
    if (count) *count = n;
    return out;
  }
};

TEST_F(KeyBindingTextTest, TheKeysOfACommandOrElseOfItsFirstAlternativeWithKeys) {
  Exec("bind f +activate");
  Exec("bind g +activate");
  Exec("bind h +melee_zoom");
  Exec("bind j +sprint_zoom");
  Exec("bind k +breath_sprint");
  struct Case {
    const char* command;
    int single;
    const char* text;
    int count;
  };
  // K is expected for +sprint although J is bound to +sprint_zoom, and the count is 1: one
  // alternative is taken, and the keys of two are not joined.
  const Case cases[] = {
      {"+activate", 0, "F or G", 2},
      {"+activate", 1, "F", 1},
      {"+frag", 0, "Unbound", 0},
      {"+melee", 0, "H", 1},          // "+melee_breath" has no key, "+melee_zoom" has
      {"+changezoom", 0, "H", 1},     // the first alternative with keys wins
      {"+holdbreath", 0, "K", 1},     // past the unbound "+melee_breath"
      {"+sprint", 0, "K", 1},
      {"+melee_breath", 0, "Unbound", 0},  // alternatives are not followed back
      {"+nosuchcommand", 0, "Unbound", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.single ? " single" : ""));
    // Starts at a number no row expects, so a count left unwritten fails even where 0 is right.
    int count = -1;
    EXPECT_EQ(Text(c.command, c.single, &count), c.text);
    EXPECT_EQ(count, c.count);
  }
  char out[256];
  EXPECT_TRUE(UI_GetKeyBindingText(0, "+activate", out, sizeof(out)));
  EXPECT_STREQ(out, "F or G");
  EXPECT_FALSE(UI_GetKeyBindingText(0, "+frag", out, sizeof(out)));
  EXPECT_STREQ(out, "Unbound");
  UI_GetKeyBindingTextAlt(0, "+activate", out, sizeof(out));
  EXPECT_STREQ(out, "F");
}

TEST_F(KeyBindingTextTest, OnTheGamepadUseAndReloadShareTheirButtonAndKeysDoNotCount) {
  Exec("bind f +activate");
  Exec("bind BUTTON_X +usereload");
  Exec("bind r +reload");
  Profile()->gpadEnabled = 1;
  char glyph[2][CL_KEY_DISPLAY_NAME_SIZE];
  // The button's name is fetched instead of written out, so the checks hold whatever BUTTON_X is
  // shown as; both commands must then give it although F and R are bound too.
  ASSERT_EQ(CL_GetGamepadKeyBindingNames(0, "+usereload", glyph), 1);
  EXPECT_EQ(Text("+activate"), glyph[0]);
  EXPECT_EQ(Text("+reload"), glyph[0]);
  Exec("bind h +melee");
  EXPECT_EQ(Text("+melee"), "Unbound") << "a keyboard key is no button";
  Profile()->gpadEnabled = 0;
  EXPECT_EQ(Text("+activate"), "F");
  EXPECT_EQ(Text("+reload"), "R");
}

TEST_F(KeyBindingTextTest, TextsAreCutAtTheirBuffer) {
  Exec("bind f +activate");
  Exec("bind g +activate");
  char out[4];
  memset(out, 'x', sizeof(out));
  // "F or G" needs seven bytes, so four keep three characters and the terminator, while the result
  // still counts both keys found.
  EXPECT_EQ(Binding_GetKeyText(0, "+activate", out, sizeof(out), 0), 2);
  EXPECT_STREQ(out, "F o");
  EXPECT_EQ(Binding_GetKeyText(0, "+activate", out, 0, 0), 0) << "no room: nothing written";
}

// Its Text hides the inherited one: it takes a comma-separated spec instead of one command and
// gives no key count.
class CommandKeyTextTest : public KeyBindingTextTest {
 protected:
  void TearDown() override {
    StopClientGame();
    KeyBindingTextTest::TearDown();
  }
  // The client game running at the time, connected.
  static void RunClientGame(int32_t timeMs) {
    g_clCGameTime[0].cgameRunning = 1;
    g_clLocal[0].connectionState = CA_CONNECTED;
    cgameGlob[0].time = timeMs;
  }
  static void StopClientGame() {
    g_clCGameTime[0].cgameRunning = 0;
    g_clLocal[0].connectionState = 0;
    cgameGlob[0].time = 0;
  }
  static std::string Text(const char* spec) {
    char out[256];
    memset(out, '#', sizeof(out));
    UI_GetCommandKeyText(0, spec, out, sizeof(out));
    return out;
  }
};

TEST_F(CommandKeyTextTest, TheFirstCommandWithAKeyOrElseAnIntroClockOrUnbound) {
  Exec("bind f +activate");
  Exec("bind g +activate");
  Exec("bind h +frag");
  struct Case {
    const char* spec;
    const char* before;  // the client game not running
    const char* running;  // at 3725.9 s of the client game
  };
  // The clock rows add 3725 whole seconds. For 0:59:59 that is 59 + 5 = 64 seconds, shown as 04
  // with one carried, then 59 + 2 + 1 = 62 minutes, shown as 02 with one carried, then 0 + 1 + 1 =
  // 2 hours. The seconds rows add only the 5.
  const Case cases[] = {
      {"+activate", "F or G", "F or G"},
      {"+smoke,+frag,+activate", "H", "H"},  // the first with a key, not the first listed
      {"+smoke,+melee_breath", "Unbound", "Unbound"},
      {"+nosuchcommand:5", "Unbound", "Unbound"},
      {"FAKE_INTRO_SECONDS:10", "00", "15"},    // 3725 s is 5 past the minute
      {"fake_intro_seconds:10", "00", "15"},
      {"FAKE_INTRO_SECONDS:58", "00", "05"},    // above 40: no extra seconds
      {"FAKE_INTRO_SECONDS:-3", "00", "05"},
      {"FAKE_INTRO_SECONDS:40", "00", "45"},
      {"FAKE_INTRO_TIME:1:02:03", "01:02:03", "02:04:08"},  // 3725 s is 1:02:05
      {"FAKE_INTRO_TIME:0:59:59", "00:59:59", "02:02:04"},
      {"FAKE_INTRO_TIME:-4:75:80", "00:00:00", "01:02:05"},  // out-of-range parts are 0
      {"FAKE_INTRO_TIME:7", "07:00:00", "08:02:05"},          // missing parts are 0
      {"FAKE_INTRO_TIME", "00:00:00", "01:02:05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    // The previous row left the client game running, so it is stopped before the first text is
    // read.
    StopClientGame();
    EXPECT_EQ(Text(c.spec), c.before);
    RunClientGame(3725900);
    EXPECT_EQ(Text(c.spec), c.running);
  }
}

TEST_F(CommandKeyTextTest, TheIntroClockCarriesPastMidnightWithoutWrappingTheHours) {
  const struct {
    const char* text;
    int32_t gameMs;
    const char* shown;
  } cases[] = {
      {"23:59:50", 15000, "24:00:05"},
      {"23:59:50", 15999, "24:00:05"},  // whole seconds of game time
      {"23:59:50", 9999, "23:59:59"},
      {"99:59:59", 1000, "100:00:00"},  // a third digit, not cut
      {"0:0:59", 61000, "00:02:00"},    // seconds carry into minutes, minutes into hours
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RunClientGame(c.gameMs);
    char out[32];
    memset(out, '#', sizeof(out));
    UI_FormatIntroTime(0, c.text, out, sizeof(out));
    EXPECT_STREQ(out, c.shown) << c.gameMs;
  }
}

TEST_F(CommandKeyTextTest, LongSpecsAndSmallBuffersAreCut) {
  Exec("bind f +activate");
  // Commands past the copied spec are not reached; a long name is no intro clock.
  const std::string farCommand = std::string(1100, ',') + "+activate";
  EXPECT_EQ(Text(farCommand.c_str()), "Unbound");
  const std::string longName = "FAKE_INTRO_TIME" + std::string(100, 'x') + ":1:2:3";
  EXPECT_EQ(Text(longName.c_str()), "Unbound");
  // The trailing blanks do not spoil the argument, and with no client game running nothing is
  // added to 1:2:3.
  const std::string longArgument = "FAKE_INTRO_TIME:1:2:3" + std::string(600, ' ');
  EXPECT_EQ(Text(longArgument.c_str()), "01:02:03");
  char out[4];
  memset(out, '#', sizeof(out));
  UI_GetCommandKeyText(0, "FAKE_INTRO_TIME:1:2:3", out, sizeof(out));
  EXPECT_STREQ(out, "01:");
  UI_GetCommandKeyText(0, "+nosuchcommand", out, sizeof(out));
  EXPECT_STREQ(out, "Unb");
}

}  // namespace
