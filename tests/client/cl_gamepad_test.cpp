// The gamepad as a player in a match uses it: sticks and triggers through "bindaxis", the keys
// of the left stick and of the buttons, their repeats in menus, the D-pad debounce, and the
// gamepad's share of the user command.

#include <cmath>

#include "cl_input_fixture.h"
#include "support/expect_error.h"

namespace {

using cltest::ClientInputTest;
using cltest::g_clockMs;
using cltest::g_pad;

constexpr int kHalf = 32768;  // a raw axis value of one half (of 65535)

bool AnyKeyDown() {
  for (int key = 0; key < CL_KEY_COUNT; key++) {
    if (CL_IsKeyDown(0, key)) return true;
  }
  return false;
}

TEST_F(ClientInputTest, AnAxisAboveFiveIsADropError) {
  Q7_EXPECT_COM_ERROR(CL_GamepadEvent(0, 6, 100, 1000), ERR_DROP, "CL_GamepadEvent: bad axis 6");
  CL_GamepadEvent(0, 5, 100, 1000);
  EXPECT_EQ(g_clGamepadAxes[0].raw[5], 100);
}

TEST_F(ClientInputTest, BindAxisMapsVirtualAxes) {
  struct Case {
    const char* line;  // after "unbindallaxis" and the reset's squared mappings
    int virtualAxis;
    int raw[CL_GAMEPAD_AXIS_COUNT];
    float value;
  };
  const Case cases[] = {
      {"bindaxis A_LSTICK_Y VA_FORWARD", GVA_FORWARD, {0, 0, 0, kHalf, 0, 0}, 0.25f},
      {"bindaxis A_LSTICK_Y VA_FORWARD", GVA_FORWARD, {0, 0, 0, -kHalf, 0, 0}, -0.25f},
      {"bindaxis a_lstick_y va_forward map_linear", GVA_FORWARD, {0, 0, 0, kHalf, 0, 0}, 0.5f},
      // With the partner axis pushed, the squared value scales by the stick's whole length.
      {"bindaxis A_RSTICK_X VA_YAW MAP_SQUARED", GVA_YAW, {39321, 52428, 0, 0, 0, 0}, 0.6f},
      {"bindaxis A_RTRIGGER VA_ATTACK", GVA_ATTACK, {0, 52428, 0, 0, kHalf, 0}, 0.25f},
      {"bindaxis A_LSTICK_Y", GVA_FORWARD, {0, 0, 0, kHalf, 0, 0}, 0.0f},
      {"bindaxis A_NOSUCHAXIS VA_SIDE", GVA_SIDE, {kHalf, kHalf, kHalf, kHalf, kHalf, kHalf}, 0.0f},
      {"bindaxis A_LSTICK_X VA_NOSUCHAXIS", GVA_SIDE, {kHalf, kHalf, kHalf, kHalf, kHalf, kHalf}, 0.0f},
      {"bindaxis A_LSTICK_X VA_SIDE MAP_CUBIC", GVA_SIDE, {kHalf, kHalf, kHalf, kHalf, kHalf, kHalf}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Exec("unbindallaxis");
    Exec(c.line);
    for (int i = 0; i < CL_GAMEPAD_AXIS_COUNT; i++) g_clGamepadAxes[0].raw[i] = c.raw[i];
    EXPECT_NEAR(CL_GamepadAxisValue(0, c.virtualAxis), c.value, 1e-4f);
  }
  // "unbindallaxis" keeps the mappings.
  Exec("bindaxis A_LSTICK_X VA_SIDE MAP_LINEAR");
  Exec("unbindallaxis");
  EXPECT_EQ(g_clGamepadAxes[0].virtualAxes[GVA_SIDE].physicalAxis, CL_GAMEPAD_NO_AXIS);
  EXPECT_EQ(g_clGamepadAxes[0].virtualAxes[GVA_SIDE].mapping, GPM_LINEAR);
  const std::string longName(3000, 'A');
  Exec("bindaxis " + longName + " VA_SIDE");
  EXPECT_EQ(g_clGamepadAxes[0].virtualAxes[GVA_SIDE].physicalAxis, CL_GAMEPAD_NO_AXIS);
}

TEST_F(ClientInputTest, TheSticksMoveThePlayer) {
  PlugPad();
  Exec("bindaxis A_LSTICK_X VA_SIDE MAP_LINEAR");
  Exec("bindaxis A_LSTICK_Y VA_FORWARD MAP_LINEAR");
  struct Case {
    int side;
    int forward;
    bool forwardHeld;  // "+forward" on the console: the gamepad keeps no keyboard binding
    int rightmove;
    int forwardmove;
  };
  const Case cases[] = {
      {kHalf, kHalf, false, 89, 89},  // 127 x sqrt(2) x 0.5 = 89.8
      {-kHalf, kHalf, false, -89, 89},
      {65535, 0, false, 127, 0},
      {65535, 65535, false, 127, 127},  // clamped
      {0, 100, true, 0, 127},           // a move that truncates to 0 keeps the key's
      {0, -kHalf, true, 0, -63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << " " << c.forward);
    if (c.forwardHeld) Exec("+forward");
    CL_GamepadEvent(0, GPA_LSTICK_X, c.side, 1000);
    CL_GamepadEvent(0, GPA_LSTICK_Y, c.forward, 1000);
    g_clInput[0].frameTime += 16;
    const UserCmd cmd = Build();
    EXPECT_EQ(cmd.rightmove, c.rightmove);
    EXPECT_EQ(cmd.forwardmove, c.forwardmove);
    if (c.forwardHeld) Exec("-forward");
  }
  CL_GamepadEvent(0, GPA_LSTICK_X, kHalf, 1000);
  g_clSnap[0].snap.ps.moveFlags |= 0x800;
  EXPECT_EQ(Build().rightmove, 0) << "a frozen player takes no stick";
}

TEST_F(ClientInputTest, TheAttackTriggerFiresPastFourFifths) {
  PlugPad();
  Exec("bindaxis A_RTRIGGER VA_ATTACK MAP_LINEAR");
  CL_GamepadEvent(0, GPA_RTRIGGER, 50000, 1000);  // 0.763
  EXPECT_FALSE(Build().buttons & 0x1);
  CL_GamepadEvent(0, GPA_RTRIGGER, 53000, 1000);  // 0.809
  EXPECT_TRUE(Build().buttons & 0x1);
}

TEST_F(ClientInputTest, TheLeftStickPressesTheAnaloguePadKeys) {
  PlugPad();
  struct Case {
    int16_t leftX, leftY, rightX, rightY;
    int key;  // 0: none
  };
  const Case cases[] = {
      {0, 32767, 0, 0, K_APAD_UP},      {0, -32767, 0, 0, K_APAD_DOWN}, {-32767, 0, 0, 0, K_APAD_LEFT},
      {32767, 0, 0, 0, K_APAD_RIGHT},   {0, 0, 0, 32767, 0},            {0, 0, -32767, 0, 0},
  };
  Exec("bind APAD_UP +forward");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    GamepadPad pad = {};
    pad.leftX = c.leftX;
    pad.leftY = c.leftY;
    pad.rightX = c.rightX;
    pad.rightY = c.rightY;
    MovePad(pad);
    for (int key = 1; key < CL_KEY_COUNT; key++) EXPECT_EQ(CL_IsKeyDown(0, key), key == c.key) << key;
    EXPECT_EQ(Button(CLB_FORWARD).active != 0, c.key == K_APAD_UP);
    MovePad(GamepadPad{});
    EXPECT_FALSE(AnyKeyDown());
    EXPECT_FALSE(Button(CLB_FORWARD).active);
  }
  EXPECT_EQ(Sent(), (std::vector<std::string>{"n 51", "n 52"}));
}

TEST_F(ClientInputTest, GamepadButtonsRunTheirBindingsAndGoUpWithThePad) {
  PlugPad();
  Exec("bind BUTTON_A +activate");
  GamepadPad pad = {};
  pad.buttons = GPAD_A;
  MovePad(pad);
  EXPECT_TRUE(CL_IsKeyDown(0, K_BUTTON_A));
  EXPECT_TRUE(Button(CLB_ACTIVATE).active);
  MovePad(pad);  // held: no new press
  EXPECT_EQ(Sent(), std::vector<std::string>{"n 73"});
  g_pad.connected = false;
  Gamepad_SendEvents();
  EXPECT_FALSE(CL_IsKeyDown(0, K_BUTTON_A));
  EXPECT_FALSE(Button(CLB_ACTIVATE).active);
  EXPECT_EQ(Sent(), std::vector<std::string>{"n 74"});
}

TEST_F(ClientInputTest, EventsOfAnotherControllerChangeNothing) {
  Exec("bind BUTTON_A +activate");
  const uint32_t lastInput = CL_GetLastInputTime(0);
  g_clockMs += 1000;
  CL_GamepadEvent(1, GPA_LSTICK_Y, kHalf, 1000);
  CL_GamepadEvent(1, 9, kHalf, 1000);  // not even an error
  CL_GamepadButtonEvent(1, K_BUTTON_A, 1, 1000);
  for (int raw : g_clGamepadAxes[0].raw) EXPECT_EQ(raw, 0);
  EXPECT_FALSE(AnyKeyDown());
  EXPECT_FALSE(Button(CLB_ACTIVATE).active);
  EXPECT_EQ(CL_GetLastInputTime(0), lastInput);
}

// A held D-pad key in a menu repeats from the client frame, on the menu schedule: every frame
// counts as a repeat.
TEST_F(ClientInputTest, AHeldDpadKeyRepeatsInAMenu) {
  PlugPad();
  Dvar_SetBoolByHash(CL_DVAR_MENU_KEEPS_INPUT, "", true);
  g_clLocal[0].keyFocus = CL_FOCUS_MENUS;
  Exec("bind DPAD_DOWN weapprev");
  GamepadPad pad = {};
  pad.buttons = GPAD_DPAD_DOWN;
  MovePad(pad);
  const uint32_t t0 = Sys_GetTimeMs();
  std::vector<uint32_t> runs;
  if (Sent().size() == 1) runs.push_back(0);
  for (uint32_t dt = 10; dt <= 1000; dt += 10) {
    g_clockMs += 10;
    CL_GamepadRepeatHeld(0, 0);
    if (Sent().size() == 1) runs.push_back(Sys_GetTimeMs() - t0);
  }
  // The k-th frame (10 ms apart) after the 420 ms wait schedules 210 - 2k ahead, at least 50.
  EXPECT_EQ(runs, (std::vector<uint32_t>{0, 430, 560, 660, 740, 810, 870, 930, 990}));
  EXPECT_EQ(CL_GetLastInputTime(0), Sys_GetTimeMs());
}

TEST_F(ClientInputTest, ADpadPressOnTheOtherAxisWaitsForTheDebounce) {
  PlugPad();
  Dvar_SetIntByHash(CL_DVAR_DPAD_DEBOUNCE, "", 100);
  auto press = [](uint16_t button) {
    GamepadPad pad = {};
    pad.buttons = button;
    MovePad(pad);
    MovePad(GamepadPad{});
  };
  Exec("bind DPAD_UP weapprev");
  Exec("bind DPAD_DOWN weapprev");
  Exec("bind DPAD_LEFT weapprev");
  press(GPAD_DPAD_UP);
  g_clockMs += 50;
  press(GPAD_DPAD_LEFT);
  EXPECT_EQ(Sent().size(), 1u) << "left 50 ms after up is ignored";
  press(GPAD_DPAD_DOWN);
  EXPECT_EQ(Sent().size(), 1u) << "the same axis is not held back";
  g_clockMs += 101;
  press(GPAD_DPAD_LEFT);
  EXPECT_EQ(Sent().size(), 1u);
}

TEST_F(ClientInputTest, APadComingAndGoingRunsTheProfilesLayouts) {
  PlugPad();
  const std::string queued(CmdBuf_GetText(), CmdBuf_GetLength());
  EXPECT_NE(queued.find("exec buttons_default\nexec thumbstick_default\nexec buttons_menu_mp\n"), std::string::npos)
      << queued;
  // With the profile's gamepad setting off, the pad's layouts are unbound and its keys do not play.
  Exec("profile_toggleEnableGamepad");
  EXPECT_FALSE(GamerProfile_IsGamepadEnabled(0));
  CmdBuf_Init();
  g_pad.connected = false;
  Gamepad_SendEvents();
  EXPECT_EQ(std::string(CmdBuf_GetText(), CmdBuf_GetLength()), "exec buttons_unbind\n");
  CmdBuf_Init();
  g_pad.connected = true;
  Gamepad_SendEvents();
  EXPECT_EQ(std::string(CmdBuf_GetText(), CmdBuf_GetLength()), "exec buttons_unbind\n");
}

}  // namespace
