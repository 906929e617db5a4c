/*
 * Drives the gamepad module with two sets of fake device functions, one in the XInput style and
 * one for a HID pad library, and checks the state, events and motor calls that come out. A test
 * sets g_x or g_h, calls Gamepad_Poll and then asks the module. Edges compare the newest poll with
 * the one before it, so the number of polls matters. Devices 0 to 3 are XInput users, and the HID
 * pads follow from 4. Gamepad_SetDeviceOps has to come before Gamepad_Init, which opens the HID
 * pads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/cl_gamer_profile.h"
#include "client/cl_input.h"
#include "core/config/dvar.h"
#include "core/input/gamepad.h"
#include "core/input/gamepad_local.h"
#include "core/input/input_sink.h"
#include "core/platform/sys_time.h"

namespace {

// Synthetic devices of both kinds.
struct FakeXInput {
  bool connected[4];
  GamepadPad pad[4];
  std::vector<std::vector<int>> motorCalls;  // {user, left, right}
} g_x;

struct FakeHidPads {
  bool opened[4];
  bool connected[4];
  bool infoFails;
  PadState state[4];
  std::vector<std::vector<int>> motorCalls;  // {handle, first, second}
} g_h;

void XUpdate() {}
bool XGetState(int user, GamepadPad* pad) {
  if (user < 0 || user > 3 || !g_x.connected[user]) return false;
  *pad = g_x.pad[user];
  return true;
}
bool XSetState(int user, uint16_t left, uint16_t right) {
  // Logged before the connection is checked, so a call for an absent pad is seen too.
  g_x.motorCalls.push_back({user, left, right});
  return user >= 0 && user < 4 && g_x.connected[user];
}
const GamepadXInputOps kX = {XUpdate, XGetState, XSetState, nullptr};

uint32_t HInit() { return LIBPAD_OK; }
void HTerm() {}
// A handle is 7 in the upper bits and a slot counted from 1 in the low byte: slot 1 gives 0x701,
// which is index 0 in the arrays. A plain index passed as a handle fails HValid.
int HSlot(uint32_t handle) { return int(handle & 0xFF) - 1; }
bool HValid(uint32_t handle) { return (handle >> 8) == 7 && HSlot(handle) >= 0 && HSlot(handle) < 4; }
uint32_t HOpen(uint32_t slot, uint32_t, uint32_t) {
  g_h.opened[slot - 1] = true;
  return (7u << 8) + slot;
}
uint32_t HClose(uint32_t) { return LIBPAD_OK; }
uint32_t HReadState(uint32_t handle, PadState* s) {
  if (!HValid(handle)) return LIBPAD_ERROR_INVALID_HANDLE;
  *s = g_h.state[HSlot(handle)];
  // The copied state does not decide this: a pad is connected when g_h.connected says so.
  s->connected = g_h.connected[HSlot(handle)];
  return LIBPAD_OK;
}
uint32_t HInfo(uint32_t handle, PadInformation* info) {
  if (!HValid(handle) || g_h.infoFails) return LIBPAD_ERROR_INVALID_HANDLE;
  memset(info, 0, sizeof(*info));
  info->leftStickDeadZone = info->rightStickDeadZone = 13;
  return LIBPAD_OK;
}
uint32_t HVibrate(uint32_t handle, uint8_t first, uint8_t second) {
  g_h.motorCalls.push_back({int(handle), first, second});
  return LIBPAD_OK;
}
const GamepadHidOps kH = {HInit, HTerm, HOpen, HClose, HReadState, HInfo, HVibrate};

PadState NeutralHid() {
  PadState s = {};
  // 128 is the centre of a stick byte; zero would be a stick held up and to the left.
  s.leftX = s.leftY = s.rightX = s.rightY = 128;
  return s;
}

int g_connects, g_disconnects;
void OnConnect(int) { g_connects++; }
void OnDisconnect(int) { g_disconnects++; }

uint64_t g_clockMs;
// Passed together with 0.001, so that one count is one millisecond.
uint64_t FakeCounter() { return g_clockMs; }

class GamepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_Init();
    g_x = {};
    g_h = {};
    for (PadState& s : g_h.state) s = NeutralHid();
    g_connects = g_disconnects = 0;
    Gamepad_SetDeviceOps(&kX, &kH);
    Gamepad_Init();
    // The profile's settings let the pad rumble, as the client tells the input layer.
    GamerProfile_ResetToDefaults(GamerProfile_Get(0));
    GamerProfile_Get(0)->gpadEnabled = 1;
    Sys_SetInputSink(CL_GetInputSink());
    Gamepad_SetConnectCallback(OnConnect);
    Gamepad_SetDisconnectCallback(OnDisconnect);
  }
  void TearDown() override {
    // Has to run while the fake functions are still set, since the handles it gives up came from
    // them.
    Gamepad_Shutdown();
    Gamepad_SetConnectCallback(nullptr);
    Gamepad_SetDisconnectCallback(nullptr);
    Sys_SetInputSink(nullptr);
    Gamepad_SetDeviceOps(nullptr, nullptr);
    Sys_SetTimeSourceForTest(nullptr, 0.0);
    Dvar_Shutdown();
  }
  const GamepadState& S() { return *Gamepad_GetState(0); }
  void PollX(const GamepadPad& pad) {
    g_x.connected[0] = true;
    g_x.pad[0] = pad;
    Gamepad_Poll();
  }
};

TEST_F(GamepadTest, StickShaping) {
  // The expected values follow (length - deadZone) / (0.99 - deadZone), applied along the stick's
  // direction. For 16384 that is (0.500015 - 0.2) / 0.79 = 0.37977. For 20000,20000 the length is
  // 0.86319, which gives 0.83949 along the diagonal, or 0.59361 on either axis. From 0.99 on the
  // length is 1.
  const struct {
    int16_t x, y;
    float deadZone, outX, outY;
  } cases[] = {
      {0, 0, 0.2f, 0.0f, 0.0f},
      {6000, 0, 0.2f, 0.0f, 0.0f},             // inside the inner dead zone
      {6554, 0, 0.2f, 0.0000232f, 0.0f},       // just past it: starts from 0
      {16384, 0, 0.2f, 0.3797662f, 0.0f},
      {0, -16384, 0.2f, 0.0f, -0.3797662f},
      {20000, 20000, 0.2f, 0.5936061f, 0.5936061f},
      {32276, 0, 0.2f, 0.9936904f, 0.0f},      // just inside the outer band
      {32767, 0, 0.2f, 1.0f, 0.0f},            // in the outer band: the unit direction
      {-32768, 0, 0.2f, -1.0f, 0.0f},
      {3072, 0, 13.0f / 255.0f, 0.0455501f, 0.0f},
  };
  for (const auto& c : cases) {
    float out[2];
    Gamepad_ConvertStick(c.x, c.y, c.deadZone, out);
    EXPECT_NEAR(out[0], c.outX, 2e-6) << c.x << "," << c.y;
    EXPECT_NEAR(out[1], c.outY, 2e-6) << c.x << "," << c.y;
  }
}

TEST_F(GamepadTest, StickDirectionsPressAboveHalfAndReleaseAtThreeTenths) {
  GamepadState s = {};
  // The order matters, as s carries over: 0.45 gives 0 before the press and 1 after it. The limits
  // themselves belong to the lower state: 0.50 does not press and 0.30 releases.
  const struct {
    float axis;
    uint8_t positive, negative;
  } steps[] = {
      {0.45f, 0, 0}, {0.50f, 0, 0}, {0.51f, 1, 0}, {0.45f, 1, 0}, {0.31f, 1, 0},
      {0.30f, 0, 0}, {0.51f, 1, 0}, {-0.51f, 0, 1}, {-0.31f, 0, 1}, {-0.30f, 0, 0},
  };
  uint8_t previous = 0;
  for (const auto& step : steps) {
    s.axes[2] = step.axis;
    Gamepad_UpdateAxisButtons(&s);
    EXPECT_EQ(s.axisButtons[4], step.positive) << step.axis;
    EXPECT_EQ(s.axisButtons[5], step.negative) << step.axis;
    EXPECT_EQ(s.prevAxisButtons[4], previous);
    previous = s.axisButtons[4];
  }
}

TEST_F(GamepadTest, TriggersAndStickClicks) {
  const struct {
    uint8_t byte;
    // Fits (byte / 255 - 0.13) / 0.87: 33 gives 0.1294, which is below the start, and 34 gives
    // 0.00333 / 0.87 = 0.00383.
    float value;
  } triggers[] = {{0, 0.0f}, {33, 0.0f}, {34, 0.0038314f}, {128, 0.4275411f}, {255, 1.0f}};
  for (const auto& t : triggers) {
    GamepadPad pad = {};
    pad.leftTrigger = t.byte;
    pad.rightTrigger = t.byte;
    PollX(pad);
    EXPECT_NEAR(S().triggers[0], t.value, 1e-6) << int(t.byte);
    EXPECT_NEAR(S().triggers[1], t.value, 1e-6) << int(t.byte);
  }
  const struct {
    int16_t leftX, rightY;
    // The buttons left over: a stick click is dropped while that same stick is pushed out of its
    // dead zone; the other stick's click and A stay.
    uint16_t buttons;
  } clicks[] = {
      {0, 0, GPAD_LEFT_STICK | GPAD_RIGHT_STICK},
      {3000, -3000, GPAD_LEFT_STICK | GPAD_RIGHT_STICK},  // inside the dead zone
      {16384, 0, GPAD_RIGHT_STICK},
      {0, -16384, GPAD_LEFT_STICK},
  };
  for (const auto& c : clicks) {
    GamepadPad pad = {};
    pad.buttons = GPAD_LEFT_STICK | GPAD_RIGHT_STICK | GPAD_A;
    pad.leftX = c.leftX;
    pad.rightY = c.rightY;
    PollX(pad);
    EXPECT_EQ(S().buttons, c.buttons | GPAD_A) << c.leftX << "," << c.rightY;
  }
  // With thresholds configured the clicks count up to them.
  Dvar_SetFloatByHash(GPAD_DVAR_LSTICK_CLICK_THRESHOLD, "", 0.5f);
  GamepadPad pad = {};
  pad.buttons = GPAD_LEFT_STICK;
  // StickShaping turns this push into about 0.38 at a dead zone of 0.2, which is below the 0.5 set
  // above. Without a threshold the same push cost the click in the table.
  pad.leftX = 16384;
  PollX(pad);
  EXPECT_EQ(S().buttons, GPAD_LEFT_STICK);
}

TEST_F(GamepadTest, XInputWinsAtSelectionAndTheHidPadFollows) {
  EXPECT_FALSE(Gamepad_IsPresent());
  EXPECT_EQ(Gamepad_GetKind(0), GAMEPAD_KIND_NONE);
  for (bool opened : g_h.opened) EXPECT_TRUE(opened);
  g_x.connected[2] = true;
  g_x.pad[2].buttons = GPAD_B;
  g_h.connected[0] = true;
  Gamepad_Poll();
  EXPECT_EQ(Gamepad_GetActiveDevice(), 2);
  EXPECT_EQ(Gamepad_GetKind(0), GAMEPAD_KIND_XINPUT);
  // The code is 0x10000000 plus the pad's button bit, here that of GPAD_B.
  EXPECT_EQ(Gamepad_GetButtonValue(0, 0x10002000), 1.0f);
  EXPECT_EQ(g_connects, 1);

  g_x.connected[3] = true;  // another pad arriving does not take over
  Gamepad_Poll();
  EXPECT_EQ(Gamepad_GetActiveDevice(), 2);

  g_x.connected[2] = false;
  Gamepad_Poll();
  EXPECT_EQ(g_disconnects, 1);
  // Nothing is chosen in the poll that loses the pad, although XInput pad 3 and HID pad 0 are both
  // connected. The next poll makes the new choice.
  EXPECT_FALSE(Gamepad_IsPresent());
  EXPECT_EQ(Gamepad_GetActiveDevice(), GAMEPAD_NO_DEVICE);
  EXPECT_EQ(S().buttons, 0);
  // The buttons held before the loss stay as the previous ones, so their release can still be
  // seen.
  EXPECT_EQ(S().prevButtons, GPAD_B);
  EXPECT_EQ(Gamepad_GetDevice(2)->owner, -1);

  g_x.connected[3] = false;
  Gamepad_Poll();
  EXPECT_EQ(Gamepad_GetActiveDevice(), 4);
  EXPECT_EQ(Gamepad_GetKind(0), GAMEPAD_KIND_HID);
  EXPECT_EQ(g_connects, 2);
}

TEST_F(GamepadTest, HidStatesBecomePadRecords) {
  g_h.connected[1] = true;
  PadState& s = g_h.state[1];
  s.buttons = PAD_BUTTON_CROSS | PAD_BUTTON_OPTIONS | PAD_BUTTON_TOUCHPAD | PAD_BUTTON_L1 | PAD_BUTTON_UP |
              PAD_BUTTON_R3 | PAD_BUTTON_L2 | PAD_BUTTON_SHARE | PAD_BUTTON_PS;
  s.leftX = 255;
  s.leftY = 0;  // up
  s.leftTrigger = 255;
  Gamepad_Poll();
  ASSERT_EQ(Gamepad_GetActiveDevice(), 5);
  // L2, SHARE and PS set no button bit; L2 counts through the analog trigger byte. The R3 click
  // stays because the right stick is at rest.
  EXPECT_EQ(S().buttons, GPAD_A | GPAD_START | GPAD_BACK | GPAD_LEFT_SHOULDER | GPAD_DPAD_UP | GPAD_RIGHT_STICK);
  EXPECT_NEAR(S().axes[0], 0.7071068f, 1e-6);
  // The HID y axis runs downward and is turned over, so leftY 0 is full up.
  EXPECT_NEAR(S().axes[1], 0.7071068f, 1e-6);
  EXPECT_FLOAT_EQ(S().axes[2], 0.0f);
  EXPECT_FLOAT_EQ(S().axes[3], 0.0f);
  EXPECT_FLOAT_EQ(S().triggers[0], 1.0f);

  const struct {
    uint32_t library;
    uint16_t pad;
  } rows[] = {
      {PAD_BUTTON_UP, GPAD_DPAD_UP},         {PAD_BUTTON_DOWN, GPAD_DPAD_DOWN},
      {PAD_BUTTON_LEFT, GPAD_DPAD_LEFT},     {PAD_BUTTON_RIGHT, GPAD_DPAD_RIGHT},
      {PAD_BUTTON_OPTIONS, GPAD_START},      {PAD_BUTTON_TOUCHPAD, GPAD_BACK},
      {PAD_BUTTON_L3, GPAD_LEFT_STICK},      {PAD_BUTTON_R3, GPAD_RIGHT_STICK},
      {PAD_BUTTON_L1, GPAD_LEFT_SHOULDER},   {PAD_BUTTON_R1, GPAD_RIGHT_SHOULDER},
      {PAD_BUTTON_CROSS, GPAD_A},            {PAD_BUTTON_CIRCLE, GPAD_B},
      {PAD_BUTTON_SQUARE, GPAD_X},           {PAD_BUTTON_TRIANGLE, GPAD_Y},
      {PAD_BUTTON_R2, 0},                    {PAD_BUTTON_PS, 0},
  };
  // Brings the left stick back to the middle, or the L3 row would lose its click.
  s = NeutralHid();
  for (const auto& row : rows) {
    s.buttons = row.library;
    Gamepad_Poll();
    EXPECT_EQ(S().buttons, row.pad) << std::hex << row.library;
  }

  // The library's stick dead zone (13/255), or the platform pads' one when it gives none.
  s.buttons = 0;
  s.leftX = 140;
  s.leftY = 127;
  Gamepad_Poll();
  // (140 - 128) * 256 = 3072, which is the last row of StickShaping. leftY 127 turns into exactly
  // 0, so the vector is level.
  EXPECT_NEAR(S().axes[0], 0.0455501f, 2e-6);
  g_h.infoFails = true;
  Gamepad_Poll();
  // The dead zone is asked for again in this poll, so the failure counts at once, and the larger
  // platform zone swallows 3072.
  EXPECT_FLOAT_EQ(S().axes[0], 0.0f);
}

TEST_F(GamepadTest, EventsOfAPoll) {
  GamepadEvent events[GAMEPAD_EVENT_MAX];
  EXPECT_EQ(Gamepad_CollectEvents(0, events), 0);  // not connected: nothing
  GamepadPad pad = {};
  pad.buttons = GPAD_A;
  pad.leftX = 32767;
  pad.rightY = -32768;
  pad.rightTrigger = 255;
  PollX(pad);
  // Axis ids 0 and 1 are the right stick, 2 and 3 the left, 5 the left trigger and 4 the right
  // one. Values are scaled by 65535. Key 1 is GPAD_A and key 19 is the right trigger as a button.
  const GamepadEvent first[] = {
      {false, 0, 0},      {false, 1, -65535}, {false, 2, 65535}, {false, 3, 0},
      {false, 5, 0},      {false, 4, 65535},  {true, 1, 1},      {true, 19, 1},
  };
  int n = Gamepad_CollectEvents(0, events);
  ASSERT_EQ(n, 8);
  for (int i = 0; i < n; i++) {
    EXPECT_EQ(events[i].isButton, first[i].isButton) << i;
    EXPECT_EQ(events[i].id, first[i].id) << i;
    EXPECT_EQ(events[i].value, first[i].value) << i;
  }
  PollX(pad);
  EXPECT_EQ(Gamepad_CollectEvents(0, events), 6);  // axes every poll, buttons only on edges

  pad.buttons = GPAD_X | GPAD_DPAD_RIGHT;
  pad.rightTrigger = 0;
  PollX(pad);
  const GamepadEvent third[] = {{true, 3, 1}, {true, 1, 0}, {true, 19, 0}, {true, 23, 1}};
  n = Gamepad_CollectEvents(0, events);
  ASSERT_EQ(n, 10);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(events[6 + i].id, third[i].id) << i;
    EXPECT_EQ(events[6 + i].value, third[i].value) << i;
  }
  EXPECT_TRUE(Gamepad_ButtonPressed(0, 0x10004000));
  EXPECT_TRUE(Gamepad_ButtonReleased(0, 0x10001000));
  EXPECT_TRUE(Gamepad_ButtonReleased(0, 0x20000001));
  // A code of the wrong class or with an index out of range gives false or 0, not an error.
  EXPECT_FALSE(Gamepad_ButtonPressed(0, 0x40000000));
  EXPECT_FALSE(Gamepad_ButtonPressed(0, 0x20000007));
  // Axis codes count the left stick first, so 0 is left x here, while the events above call it 2.
  EXPECT_FLOAT_EQ(Gamepad_GetAxisValue(0, 0x40000000), 1.0f);
  EXPECT_FLOAT_EQ(Gamepad_GetAxisValue(0, 0x40000009), 0.0f);
  EXPECT_FALSE(Gamepad_AxisDirReleased(0, 0x40000000, 0));
  EXPECT_EQ(Gamepad_GetButtonValue(0, 0x30000000), 0.0f);

  n = Gamepad_CollectNeutralEvents(events);
  // Six axes and 16 buttons, released whatever is held: GPAD_X is down at this point and still
  // gets 0.
  ASSERT_EQ(n, 22);
  const int axisOrder[6] = {0, 1, 2, 3, 5, 4};
  for (int i = 0; i < 6; i++) EXPECT_EQ(events[i].id, axisOrder[i]);
  for (int i = 0; i < 16; i++) {
    EXPECT_TRUE(events[6 + i].isButton);
    EXPECT_EQ(events[6 + i].id, g_gamepadMappings[i].key);
    EXPECT_EQ(events[6 + i].value, 0);
  }
}

TEST_F(GamepadTest, StickDirectionEdges) {
  GamepadPad pad = {};
  pad.leftY = 32767;
  PollX(pad);
  EXPECT_TRUE(Gamepad_AxisDirPressed(0, 0x40000001, 0));
  EXPECT_FALSE(Gamepad_AxisDirPressed(0, 0x40000001, 1));
  PollX(pad);
  // The stick is still held, but both polls are now equal, so there is no edge.
  EXPECT_FALSE(Gamepad_AxisDirPressed(0, 0x40000001, 0));
  pad.leftY = 0;
  PollX(pad);
  EXPECT_TRUE(Gamepad_AxisDirReleased(0, 0x40000001, 0));
  EXPECT_FALSE(Gamepad_AxisDirReleased(0, 0x40000001, 2));
}

TEST_F(GamepadTest, VibrationAtMostEvery25Ms) {
  g_clockMs = 1000;
  Sys_SetTimeSourceForTest(FakeCounter, 0.001);
  PollX(GamepadPad{});
  Gamepad_StopVibration(0, true);  // starts the interval
  g_x.motorCalls.clear();
  Gamepad_SetLeftMotor(0, 0.5f);
  Gamepad_SetRightMotor(0, 0.25f);
  // Sends come at 1025 and 1050 ms: the interval counts from the last send, and calls that come
  // early do not move it. The second send repeats unchanged speeds.
  const struct {
    int advance;
    bool sent;
  } steps[] = {{24, false}, {1, true}, {10, false}, {14, false}, {1, true}};
  for (const auto& step : steps) {
    g_clockMs += step.advance;
    size_t before = g_x.motorCalls.size();
    Gamepad_UpdateVibration(0);
    EXPECT_EQ(g_x.motorCalls.size(), before + (step.sent ? 1 : 0)) << step.advance;
  }
  ASSERT_FALSE(g_x.motorCalls.empty());
  // Cut, not rounded: 0.5 * 65535 = 32767.5 and 0.25 * 65535 = 16383.75.
  EXPECT_EQ(g_x.motorCalls.back(), (std::vector<int>{0, 32767, 16383}));

  g_x.motorCalls.clear();
  Gamepad_StopVibration(0, false);
  // Stopping running motors does not wait for the interval.
  ASSERT_EQ(g_x.motorCalls.size(), 1u);
  EXPECT_EQ(g_x.motorCalls[0], (std::vector<int>{0, 0, 0}));
  Gamepad_StopVibration(0, false);  // already still: nothing
  EXPECT_EQ(g_x.motorCalls.size(), 1u);
  Gamepad_StopVibration(0, true);
  EXPECT_EQ(g_x.motorCalls.size(), 2u);

  // Out-of-range speeds are clamped.
  Gamepad_SetLeftMotor(0, 7.0f);
  Gamepad_SetRightMotor(0, -1.0f);
  g_clockMs += 25;
  Gamepad_UpdateVibration(0);
  EXPECT_EQ(g_x.motorCalls.back(), (std::vector<int>{0, 65535, 0}));
}

TEST_F(GamepadTest, HidVibration) {
  g_clockMs = 5000;
  Sys_SetTimeSourceForTest(FakeCounter, 0.001);
  g_h.connected[0] = true;
  Gamepad_Poll();
  Gamepad_StopVibration(0, true);
  g_h.motorCalls.clear();
  Gamepad_SetLeftMotor(0, 0.5f);
  Gamepad_SetRightMotor(0, 0.25f);
  g_clockMs += 25;
  Gamepad_UpdateVibration(0);
  ASSERT_EQ(g_h.motorCalls.size(), 1u);
  // Speeds are bytes here: 0.5 * 255 = 127.5 becomes 127. The first value is the library's handle,
  // not the device index.
  EXPECT_EQ(g_h.motorCalls[0], (std::vector<int>{(7 << 8) + 1, 127, 63}));

  g_h.connected[0] = false;  // not connected: the time moves on, nothing is sent
  Gamepad_Poll();
  g_clockMs += 25;
  Gamepad_UpdateVibration(0);
  EXPECT_EQ(g_h.motorCalls.size(), 1u);
}

TEST_F(GamepadTest, ShutdownForgetsEveryDevice) {
  g_x.connected[0] = true;
  Gamepad_Poll();
  // TearDown calls this once more, so a second shutdown in a row has to be allowed.
  Gamepad_Shutdown();
  EXPECT_EQ(Gamepad_GetActiveDevice(), GAMEPAD_NO_DEVICE);
  for (int i = 0; i < GAMEPAD_DEVICE_COUNT; i++) {
    EXPECT_EQ(Gamepad_GetDevice(i)->handle, -1);
    EXPECT_EQ(Gamepad_GetDevice(i)->owner, -1);
  }
}

}  // namespace
