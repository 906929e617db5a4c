// Keys of the window's event loop as a player in a match presses them: who owns a key by the
// input focus, the repeats that pass, the bound commands that run (and what the server is told),
// the location selector, and the user command of a held key and a mouse move.

#include <cmath>

#include "cl_input_fixture.h"
#include "client/cl_error.h"
#include "core/platform/sys_main.h"
#include "core/text/q_string.h"

namespace {

using cltest::ClientInputTest;
using cltest::g_clockMs;
using cltest::g_pad;

constexpr int kAlt = 158;
constexpr int kF4 = 170;
constexpr int kUpArrow = 154;
constexpr int kF1 = 167;

TEST_F(ClientInputTest, AltF4QuitsWhoeverHasTheFocus) {
  const uint32_t focuses[] = {0,
                              CL_FOCUS_CONSOLE,
                              CL_FOCUS_LOCATION,
                              CL_FOCUS_MENUS,
                              CL_FOCUS_CHAT,
                              CL_FOCUS_LUI,
                              CL_FOCUS_CONSOLE | CL_FOCUS_MENUS | CL_FOCUS_LUI};
  Exec("bind F4 +attack");
  for (uint32_t focus : focuses) {
    SCOPED_TRACE(focus);
    Sys_ClearQuitRequestForTest();
    g_clLocal[0].keyFocus = focus;
    Key(kAlt, 1);
    Key(kF4, 1);
    EXPECT_TRUE(Sys_IsQuitRequested());
    EXPECT_FALSE(Button(CLB_ATTACK).active) << "the quit is all that F4 does";
    Key(kF4, 0);
    Key(kAlt, 0);
  }
  Sys_ClearQuitRequestForTest();
  g_clLocal[0].keyFocus = 0;
  Key(kF4, 1);
  EXPECT_FALSE(Sys_IsQuitRequested()) << "F4 without ALT runs its binding";
  EXPECT_TRUE(Button(CLB_ATTACK).active);
  Key(kF4, 0);
  CmdBuf_Init();  // the queued quit must not run
  Sys_ClearQuitRequestForTest();
}

TEST_F(ClientInputTest, AHeldLetterRunsItsPlusBindingOnceAndItsMinusOnRelease) {
  Exec("bind w +forward");
  Key('w', 1, 1000);
  for (uint32_t t = 1030; t < 1500; t += 30) Key('w', 1, t);  // the system's key repeat
  EXPECT_EQ(Sent(), std::vector<std::string>{"n 51"});
  EXPECT_TRUE(Button(CLB_FORWARD).active);
  EXPECT_EQ(g_clKeys[0].anyKeyDown, 1);
  EXPECT_TRUE(CL_IsKeyDown(0, 'w'));

  Key('w', 0, 1500);
  EXPECT_EQ(Sent(), std::vector<std::string>{"n 52"});
  EXPECT_FALSE(Button(CLB_FORWARD).active);
  EXPECT_EQ(g_clKeys[0].anyKeyDown, 0);
  EXPECT_FALSE(CL_IsKeyDown(0, 'w'));
  EXPECT_FALSE(CL_IsKeyDown(0, -1));
  Key('w', 0, 1510);
  EXPECT_EQ(g_clKeys[0].anyKeyDown, 0) << "a second release does not count below 0";
}

// With the menus focused and keeping the keys they do not take, a held arrow repeats after
// the initial delay of 420 ms, then every 210 - 2 x repeats ms, never faster than 50 ms.
TEST_F(ClientInputTest, AHeldMenuArrowRepeatsOnTheMenuSchedule) {
  Dvar_SetBoolByHash(CL_DVAR_MENU_KEEPS_INPUT, "", true);
  g_clLocal[0].keyFocus = CL_FOCUS_MENUS;
  Exec("bind UPARROW weapprev");  // each run is reported as "n 97"
  struct Step {
    uint32_t time;
    bool runs;
  };
  // Every press counts, dropped or not. The press arms 1000 + 420; the fourth (at 1421) waits
  // 210 - 2 x 4 = 202, the sixth 198, the eighth 194.
  const Step steps[] = {{1000, true}, {1200, false}, {1420, false}, {1421, true}, {1623, false},
                        {1624, true}, {1822, false}, {1823, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.time);
    Key(kUpArrow, 1, s.time);
    EXPECT_EQ(Sent().size(), s.runs ? 1u : 0u);
  }
  // 100 more within the wait make 108: at 109, 210 - 218 is below the floor.
  for (int i = 0; i < 100; i++) Key(kUpArrow, 1, 1900);
  EXPECT_TRUE(Sent().empty());
  Key(kUpArrow, 1, 2100);
  EXPECT_EQ(Sent().size(), 1u);
  Key(kUpArrow, 1, 2150);
  EXPECT_TRUE(Sent().empty());
  Key(kUpArrow, 1, 2151);
  EXPECT_EQ(Sent().size(), 1u) << "50 ms apart at the least";

  // A key that does not repeat in menus, above and below the arrows.
  Exec("bind F1 weapprev");
  Exec("bind x weapprev");
  for (int key : {kF1, static_cast<int>('x')}) {
    Key(key, 1, 3000);
    Key(key, 1, 3500);
    Key(key, 1, 4000);
    EXPECT_EQ(Sent().size(), 1u) << key;
  }
}

TEST_F(ClientInputTest, WithTheGamepadOnTheKeyboardKeepsOnlyChatAndTalk) {
  Exec("bind MOUSE1 +attack");
  Exec("bind t chatmodeteam");
  Exec("bind v +talk");
  PlugPad();
  Key(K_MOUSE1, 1);
  EXPECT_FALSE(Button(CLB_ATTACK).active);
  EXPECT_TRUE(Sent().empty());
  Key(K_MOUSE1, 0);  // the release still runs the minus partner
  Key('t', 1);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"n 2", "n 96"}));
  EXPECT_NE(std::string(CmdBuf_GetText(), CmdBuf_GetLength()).find("chatmodeteam\n"), std::string::npos);
  Key('v', 1);
  EXPECT_TRUE(CL_IsTalkButtonHeld());
  Key('v', 0);
  EXPECT_FALSE(CL_IsTalkButtonHeld());
  Sent();

  Exec("profile_toggleEnableGamepad");  // the profile's gamepad setting off: the keyboard plays again
  Key(K_MOUSE1, 1);
  EXPECT_TRUE(Button(CLB_ATTACK).active);
  EXPECT_EQ(Sent(), std::vector<std::string>{"n 1"});
}

TEST_F(ClientInputTest, FocusOwnersTakeKeysBeforeTheBindings) {
  Exec("bind w +forward");
  struct Case {
    uint32_t focus;
    bool keepsInput;  // the menus pass on the keys they do not take
    bool runs;
  };
  const Case cases[] = {
      {CL_FOCUS_CONSOLE, false, false}, {CL_FOCUS_CHAT, false, false}, {CL_FOCUS_MENUS, false, false},
      {CL_FOCUS_MENUS, true, true},     {CL_FOCUS_LUI, false, true},   {0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    g_clLocal[0].keyFocus = c.focus;
    Dvar_SetBoolByHash(CL_DVAR_MENU_KEEPS_INPUT, "", c.keepsInput);
    Key('w', 1);
    EXPECT_EQ(Button(CLB_FORWARD).active != 0, c.runs);
    CL_ReleaseAllKeys(0);
    EXPECT_FALSE(Button(CLB_FORWARD).active);
    EXPECT_EQ(g_clKeys[0].anyKeyDown, 0);
    Sent();
  }
  // Disconnected, only the talk keys run.
  g_clLocal[0].keyFocus = 0;
  g_clLocal[0].connectionState = CA_DISCONNECTED;
  Exec("bind v +talk");
  Key('w', 1);
  Key('v', 1);
  EXPECT_FALSE(Button(CLB_FORWARD).active);
  EXPECT_TRUE(CL_IsTalkButtonHeld());
}

TEST_F(ClientInputTest, EscapeClosesTheChatLine) {
  g_clLocal[0].keyFocus = CL_FOCUS_CHAT;
  Key(K_ESCAPE, 1);
  EXPECT_FALSE(CL_HasKeyFocus(0, CL_FOCUS_CHAT));
}

TEST_F(ClientInputTest, FocusFlagsAddReplaceAndMask) {
  CL_SetKeyFocus(0, CL_FOCUS_MENUS);
  CL_AddKeyFocus(0, CL_FOCUS_CONSOLE);
  CL_SetKeyFocus(0, CL_FOCUS_CHAT);
  EXPECT_EQ(g_clLocal[0].keyFocus, CL_FOCUS_CHAT | CL_FOCUS_CONSOLE) << "replacing keeps the console";
  EXPECT_EQ(CL_GetKeyCatchers(0), static_cast<int>(CL_FOCUS_CHAT | CL_FOCUS_CONSOLE));
  CL_MaskKeyFocus(0, ~CL_FOCUS_CONSOLE);
  EXPECT_EQ(g_clLocal[0].keyFocus, CL_FOCUS_CHAT);
  EXPECT_TRUE(CL_HasKeyFocus(0, CL_FOCUS_CHAT | CL_FOCUS_LUI));
  EXPECT_FALSE(CL_HasKeyFocus(0, CL_FOCUS_LUI));
}

TEST_F(ClientInputTest, TheLocationSelectorTakesItsKeys) {
  Exec("bind MOUSE1 +attack");
  Exec("bind MWHEELUP +attack_akimbo_accessible");
  Exec("bind w +forward");
  g_clLocal[0].keyFocus = CL_FOCUS_LOCATION;
  struct Case {
    int key;
    int down;
    int result;  // selectionResult after the event, from 0
  };
  const Case cases[] = {
      {K_ESCAPE, 1, 2}, {K_MOUSE1, 1, 1}, {K_MWHEELUP, 0, 1}, {'w', 1, 0}, {K_MOUSE1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    g_clKeys[0].selectionResult = 0;
    Key(c.key, c.down);
    EXPECT_EQ(g_clKeys[0].selectionResult, c.result);
  }
  EXPECT_FALSE(Button(CLB_FORWARD).active) << "every press ends at the selector";
  EXPECT_FALSE(Button(CLB_ATTACK).active);
  g_clInput[0].selector.kind = 1;
  g_clKeys[0].selectionResult = 1;
  EXPECT_TRUE(Build().buttons & 0x10000) << "the confirm bit";
}

// What a few kinds of binding leave behind; buttons and toggles as the user command reads them.
TEST_F(ClientInputTest, BoundCommandsPressButtonsAndToggle) {
  Exec("bind e +melee");
  Key('e', 1);
  EXPECT_TRUE(Button(CLB_MELEE).active);
  EXPECT_TRUE(Button(14).wasPressed) << "the keyboard's melee also taps";
  EXPECT_FALSE(Button(14).active);
  Key('e', 0);
  EXPECT_FALSE(Button(CLB_MELEE).active);

  Exec("bind MOUSE2 +speed_throw");
  g_clInput[0].adsToggle = 1;
  Key(K_MOUSE2, 1);
  EXPECT_TRUE(Button(CLB_SPEED).active && Button(CLB_THROW).active);
  EXPECT_EQ(g_clInput[0].adsToggle, 0);
  Key(K_MOUSE2, 0);
  EXPECT_FALSE(Button(CLB_SPEED).active || Button(CLB_THROW).active);

  Exec("bind c +togglecrouch");
  Key('c', 1);
  EXPECT_EQ(g_clInput[0].stance, 1);
  Key('c', 0);
  Key('c', 1);
  EXPECT_EQ(g_clInput[0].stance, 0);

  Exec("bind q toggleads");
  Key('q', 1);
  EXPECT_EQ(g_clInput[0].adsToggle, 1);
  EXPECT_TRUE(Build().buttons & 0x800) << "toggled aim without the button held";
  EXPECT_EQ(Sent(), (std::vector<std::string>{"n 3", "n 4", "n 17", "n 18", "n 89", "n 90", "n 89", "n 102"}));
}

TEST_F(ClientInputTest, BindingsWaitForTheClientGameExceptTalk) {
  Exec("bind w +forward");
  Exec("bind v +talk");
  g_clSnap[0].snap.valid = 0;
  Key('w', 1);
  Key('v', 1);
  EXPECT_FALSE(Button(CLB_FORWARD).active);
  EXPECT_TRUE(CL_IsTalkButtonHeld());
  EXPECT_EQ(Sent(), std::vector<std::string>{"n 87"});
  Key('v', 0);
  Key('w', 0);
  Sent();

  // Paused: presses are not reported, releases are.
  g_clSnap[0].snap.valid = 1;
  Dvar_SetIntByHash(CL_DVAR_PAUSE, "", 1);
  Key('w', 1);
  EXPECT_TRUE(Button(CLB_FORWARD).active);
  Key('w', 0);
  EXPECT_EQ(Sent(), std::vector<std::string>{"n 52"});
}

// The user command of a frame with a held key and a mouse move.
TEST_F(ClientInputTest, AHeldKeyAndAMouseMoveMakeTheUserCommand) {
  Exec("bind w +forward");
  g_clInput[0].frameTime = 5000;
  Key('w', 1);
  EXPECT_EQ(CL_AddMouseDelta(0, 10, -20), 1) << "the cursor is recentred";
  const float yaw = g_clInput[0].viewAngles[1];
  const float pitch = g_clInput[0].viewAngles[0];
  g_clInput[0].frameTime = 5016;
  UserCmd cmd = Build();
  EXPECT_EQ(cmd.forwardmove, 127);
  // Sensitivity 5 and no acceleration: 50 and -100 counts; yaw and pitch 0.022 degrees each.
  EXPECT_NEAR(g_clInput[0].viewAngles[1], yaw - 1.1f, 1e-4f);
  EXPECT_NEAR(g_clInput[0].viewAngles[0], pitch - 2.2f, 1e-4f);
  cmd = Build();
  EXPECT_NEAR(g_clInput[0].viewAngles[1], yaw - 1.1f, 1e-4f) << "the move is used once";

  // The focused Lua UI takes the cursor instead of the view.
  g_clLocal[0].keyFocus = CL_FOCUS_LUI;
  EXPECT_EQ(CL_AddMouseDelta(0, 10, 0), 0);
  Build();
  EXPECT_NEAR(g_clInput[0].viewAngles[1], yaw - 1.1f, 1e-4f);
}

TEST_F(ClientInputTest, TheConsoleMovementCommandsRunTheirBindings) {
  Exec("+forward");
  EXPECT_TRUE(Button(CLB_FORWARD).active);
  Exec("-forward");
  EXPECT_FALSE(Button(CLB_FORWARD).active);
  EXPECT_EQ(Sent(), (std::vector<std::string>{"n 51", "n 52"}));
}

TEST_F(ClientInputTest, ADisconnectReleasesTheKeysHeldThroughIt) {
  Exec("bind w +forward");
  Key('w', 1);
  g_clLocal[0].connectionState = CA_LOADING;  // nothing to tell the server
  CL_DisconnectLocalClient(0);
  EXPECT_FALSE(CL_IsKeyDown(0, 'w'));
  EXPECT_EQ(g_clKeys[0].anyKeyDown, 0);
  EXPECT_FALSE(Button(CLB_FORWARD).active);
}

}  // namespace
