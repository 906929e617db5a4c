/*
 * Turns one physical pad into the state and events of controller 0. Gamepad_SendEvents polls: the
 * connection flags of the device entries are refreshed, the active entry is picked or dropped, and
 * its reading is shaped into the shared s_gpad.state, from which edges and axis values go to the
 * input sink. Sticks must be shaped before buttons, because stick clicks are filtered by the new
 * axis values. Motor speeds travel the other way, stored by the setters and sent at intervals by
 * Gamepad_UpdateVibration. Gamepad_Init must run before polling, since it registers the shaping
 * variables and opens the device handles.
 */
#include "core/input/gamepad.h"

#include <cmath>
#include <cstring>

#include "core/config/dvar.h"
#include "core/input/gamepad_local.h"
#include "core/input/input_sink.h"
#include "core/math/math_vector.h"
#include "core/platform/sys_time.h"
#include "platform/gamepad_sdl.h"

// Gamepad_PlatGetState lets the platform fill a GamepadPad through a cast pointer. This checks the
// size alone, so the field order of the two structs has to be kept equal by hand.
static_assert(sizeof(GamepadPad) == sizeof(PlatGamepadState));

// Pairs of control code and client key. Table order is the order of button events within a poll,
// and GAMEPAD_MAPPING_COUNT also sizes the event buffers.
const GamepadMapping g_gamepadMappings[GAMEPAD_MAPPING_COUNT] = {
    {0x10004000, 3},  {0x10001000, 1},  {0x10002000, 2},  {0x10008000, 4},
    {0x20000000, 18}, {0x20000001, 19}, {0x10000100, 5},  {0x10000200, 6},
    {0x10000010, 14}, {0x10000020, 15}, {0x10000040, 16}, {0x10000080, 17},
    {0x10000001, 20}, {0x10000002, 21}, {0x10000004, 22}, {0x10000008, 23},
};

// Library button bits to pad bits; every other library bit is dropped.
static const uint32_t s_hidButtonMap[][2] = {
    {PAD_BUTTON_UP, GPAD_DPAD_UP},          {PAD_BUTTON_DOWN, GPAD_DPAD_DOWN},
    {PAD_BUTTON_LEFT, GPAD_DPAD_LEFT},      {PAD_BUTTON_RIGHT, GPAD_DPAD_RIGHT},
    {PAD_BUTTON_OPTIONS, GPAD_START},       {PAD_BUTTON_TOUCHPAD, GPAD_BACK},
    {PAD_BUTTON_L3, GPAD_LEFT_STICK},       {PAD_BUTTON_R3, GPAD_RIGHT_STICK},
    {PAD_BUTTON_L1, GPAD_LEFT_SHOULDER},    {PAD_BUTTON_R1, GPAD_RIGHT_SHOULDER},
    {PAD_BUTTON_CROSS, GPAD_A},             {PAD_BUTTON_CIRCLE, GPAD_B},
    {PAD_BUTTON_SQUARE, GPAD_X},            {PAD_BUTTON_TRIANGLE, GPAD_Y},
};

static bool Gamepad_PlatGetState(int user, GamepadPad* pad) {
  return Plat_GamepadGetState(user, reinterpret_cast<PlatGamepadState*>(pad));
}

static const GamepadXInputOps s_sdlOps = {Plat_GamepadUpdate, Gamepad_PlatGetState,
                                          Plat_GamepadSetState, Plat_GamepadShutdown};
static const GamepadHidOps s_libpadOps = {Libpad_Init, Libpad_Term, Libpad_Open, Libpad_Close,
                                          Libpad_ReadState, Libpad_GetControllerInformation,
                                          Libpad_SetVibration};

// Main thread only.
static struct {
  GamepadState state;
  GamepadDevice devices[GAMEPAD_DEVICE_COUNT];
  // One past the last entry when there is no pad, so test it before using it as an index.
  int activeDevice = GAMEPAD_NO_DEVICE;
  uint32_t lastVibrationTime;
  GamepadCallback onConnect;
  GamepadCallback onDisconnect;
  const GamepadXInputOps* xinput = &s_sdlOps;
  const GamepadHidOps* hid = &s_libpadOps;
} s_gpad;

// Keeps the pointers themselves, so a table passed in must outlive its use here.
void Gamepad_SetDeviceOps(const GamepadXInputOps* xinput, const GamepadHidOps* hid) {
  s_gpad.xinput = xinput ? xinput : &s_sdlOps;
  s_gpad.hid = hid ? hid : &s_libpadOps;
}

// Library errors have the top bit set. Handles from Libpad_Open stay far below that, at most (255
// << 8) + 4 = 65284 for slot 4, so one return value can carry either.
static bool Gamepad_IsLibpadError(uint32_t result) { return static_cast<int32_t>(result) < 0; }

// Queries.

uint8_t Gamepad_IsConnected(int) { return s_gpad.state.connected; }
bool Gamepad_IsPresent() { return s_gpad.state.connected != 0; }
GamepadKind Gamepad_GetKind(int) { return s_gpad.state.kind; }
int Gamepad_GetType(int) {
  if (!s_gpad.state.connected) return GAMEPAD_TYPE_DEFAULT;
  if (s_gpad.state.kind == GAMEPAD_KIND_HID) return GAMEPAD_TYPE_PLAYSTATION;
  const int active = s_gpad.activeDevice;
  // The platform is asked only when its own table is in use, as the handles of a substituted table
  // need not be platform slots.
  if (s_gpad.xinput == &s_sdlOps && active >= 0 && active < GAMEPAD_XINPUT_DEVICE_COUNT &&
      Plat_GamepadIsPlayStation(s_gpad.devices[active].handle))
    return GAMEPAD_TYPE_PLAYSTATION;
  return GAMEPAD_TYPE_DEFAULT;
}
const GamepadState* Gamepad_GetState(int) { return &s_gpad.state; }
const GamepadDevice* Gamepad_GetDevice(int index) { return &s_gpad.devices[index]; }
int Gamepad_GetActiveDevice() { return s_gpad.activeDevice; }

static bool Gamepad_IsButtonCode(uint32_t code) { return (code & 0xF0000000) == GAMEPAD_CODE_BUTTON; }

// The trigger index of a trigger code, or -1.
static int Gamepad_TriggerIndex(uint32_t code) {
  // The top four bits give the class and the rest the index: 0x20000001 gives 1, while 0x20000002
  // gives -1.
  if ((code & 0xF0000000) != GAMEPAD_CODE_TRIGGER) return -1;
  uint32_t t = code & ~GAMEPAD_CODE_TRIGGER;
  return t < 2 ? static_cast<int>(t) : -1;
}

static int Gamepad_AxisIndex(uint32_t axisCode) {
  // Clears just the axis class bit, so 0x40000002 gives 2, while a button code stays far above the
  // range and gives -1.
  uint32_t a = axisCode & ~GAMEPAD_CODE_AXIS;
  return a < GAMEPAD_AXIS_COUNT ? static_cast<int>(a) : -1;
}

float Gamepad_GetButtonValue(int, uint32_t code) {
  const GamepadState& s = s_gpad.state;
  if (Gamepad_IsButtonCode(code)) return (s.buttons & code & 0xFFFF) ? 1.0f : 0.0f;
  int t = Gamepad_TriggerIndex(code);
  return t >= 0 ? s.triggers[t] : 0.0f;
}

float Gamepad_GetAxisValue(int, uint32_t axisCode) {
  int a = Gamepad_AxisIndex(axisCode);
  return a >= 0 ? s_gpad.state.axes[a] : 0.0f;
}

// Current and previous state of a button or trigger code; false for any other code.
static bool Gamepad_ButtonStates(uint32_t code, bool* now, bool* before) {
  const GamepadState& s = s_gpad.state;
  if (Gamepad_IsButtonCode(code)) {
    *now = (s.buttons & code & 0xFFFF) != 0;
    *before = (s.prevButtons & code & 0xFFFF) != 0;
    return true;
  }
  // A trigger counts as held once its shaped value leaves 0. With a dead zone of 0.13, byte 33
  // (0.129) is up and byte 34 (0.133) is down.
  int t = Gamepad_TriggerIndex(code);
  // Both outputs stay unset on this path, so callers must test the result first.
  if (t < 0) return false;
  *now = s.triggers[t] > 0.0f;
  *before = s.prevTriggers[t] > 0.0f;
  return true;
}

// Compares the last two polls, so the answer holds until the state is next updated.
bool Gamepad_ButtonPressed(int, uint32_t code) {
  bool now, before;
  return Gamepad_ButtonStates(code, &now, &before) && now && !before;
}

bool Gamepad_ButtonReleased(int, uint32_t code) {
  bool now, before;
  return Gamepad_ButtonStates(code, &now, &before) && !now && before;
}

static int Gamepad_AxisButtonIndex(uint32_t axisCode, int direction) {
  int a = Gamepad_AxisIndex(axisCode);
  if (a < 0 || direction < 0 || direction > 1) return -1;
  // Follows the layout of axisButtons: right X is axis 2, so its negative direction is 2 * 2 + 1 =
  // 5.
  return 2 * a + direction;
}

bool Gamepad_AxisDirPressed(int, uint32_t axisCode, int direction) {
  int i = Gamepad_AxisButtonIndex(axisCode, direction);
  const GamepadState& s = s_gpad.state;
  return i >= 0 && s.axisButtons[i] == 1 && s.axisButtons[i] != s.prevAxisButtons[i];
}

bool Gamepad_AxisDirReleased(int, uint32_t axisCode, int direction) {
  int i = Gamepad_AxisButtonIndex(axisCode, direction);
  const GamepadState& s = s_gpad.state;
  return i >= 0 && s.axisButtons[i] == 0 && s.axisButtons[i] != s.prevAxisButtons[i];
}

// Only stored here; Gamepad_SendMotors clamps the range when the speeds go out.
void Gamepad_SetLeftMotor(int, float speed) { s_gpad.state.motors[0] = speed; }
void Gamepad_SetRightMotor(int, float speed) { s_gpad.state.motors[1] = speed; }
void Gamepad_SetConnectCallback(GamepadCallback callback) { s_gpad.onConnect = callback; }
void Gamepad_SetDisconnectCallback(GamepadCallback callback) { s_gpad.onDisconnect = callback; }

// Shaping.

float Gamepad_ApplyRadialDeadZone(float length, float deadZone) {
  float outer = Dvar_GetFloatByHash(GPAD_DVAR_STICK_OUTER_DEADZONE);
  // With 0.2 and an outer zone of 0.01, length 0.15 gives 0, 0.6 gives 0.4 / 0.79 = 0.51 and 0.995
  // gives 1. The inner test comes first, so it wins where the zones overlap.
  if (deadZone > length) return 0.0f;
  if (length > 1.0f - outer) return 1.0f;
  // Dead zones that leave no band between them give full deflection instead of 0/0.
  float band = 1.0f - (deadZone + outer);
  return band > 0.0f ? (length - deadZone) / band : 1.0f;
}

void Gamepad_ConvertStick(int16_t rawX, int16_t rawY, float deadZone, float out[2]) {
  vec2_t v = {rawX / 32767.0f, rawY / 32767.0f};
  // The dead zone works on the vector's length, not per axis, so the direction is kept: a corner
  // of (1, 1) has length 1.41, scales to 1 and comes out as about (0.71, 0.71).
  float scale = Gamepad_ApplyRadialDeadZone(Vec2_Normalize(v), deadZone);
  out[0] = v[0] * scale;
  out[1] = v[1] * scale;
}

void Gamepad_UpdateAxisButtons(GamepadState* s) {
  float threshold = Dvar_GetFloatByHash(GPAD_DVAR_BUTTON_THRESHOLD);
  float hysteresis = Dvar_GetFloatByHash(GPAD_DVAR_BUTTON_HYSTERESIS);
  for (int a = 0; a < GAMEPAD_AXIS_COUNT; a++) {
    for (int dir = 0; dir < 2; dir++) {
      int i = 2 * a + dir;
      s->prevAxisButtons[i] = s->axisButtons[i];
      // A released direction has to pass threshold plus hysteresis, and a held one stays until it
      // falls to threshold minus hysteresis. With 0.4 and 0.1 it goes down above 0.5 and up again
      // at 0.3, so a stick hovering near 0.4 does not flicker.
      float t = s->axisButtons[i] ? threshold - hysteresis : threshold + hysteresis;
      bool pressed = dir == 0 ? s->axes[a] > t : s->axes[a] < -t;
      s->axisButtons[i] = pressed ? 1 : 0;
    }
  }
}

void Gamepad_UpdateSticks(int, const GamepadPad& pad, float leftDeadZone, float rightDeadZone) {
  GamepadState& s = s_gpad.state;
  float left[2], right[2];
  Gamepad_ConvertStick(pad.leftX, pad.leftY, leftDeadZone, left);
  Gamepad_ConvertStick(pad.rightX, pad.rightY, rightDeadZone, right);
  // The old axes must be saved before the new ones overwrite them.
  memcpy(s.prevAxes, s.axes, sizeof(s.axes));
  s.axes[0] = left[0];
  s.axes[1] = left[1];
  s.axes[2] = right[0];
  s.axes[3] = right[1];
  Gamepad_UpdateAxisButtons(&s);
}

void Gamepad_UpdateButtons(int, const GamepadPad& pad) {
  GamepadState& s = s_gpad.state;
  // This saves the filtered mask, so a click suppressed below reads as a release when the stick
  // moves, and as a new press when it returns with the button still held.
  s.prevButtons = s.buttons;
  s.buttons = pad.buttons;
  // A stick click counts only while that stick rests within its threshold.
  float r = Dvar_GetFloatByHash(GPAD_DVAR_RSTICK_CLICK_THRESHOLD);
  float l = Dvar_GetFloatByHash(GPAD_DVAR_LSTICK_CLICK_THRESHOLD);
  // At a threshold of 0, a stick outside its dead zone is enough to drop its click.
  if (std::fabs(s.axes[2]) > r || std::fabs(s.axes[3]) > r) s.buttons &= ~GPAD_RIGHT_STICK;
  if (std::fabs(s.axes[0]) > l || std::fabs(s.axes[1]) > l) s.buttons &= ~GPAD_LEFT_STICK;
}

void Gamepad_UpdateTriggers(int, const GamepadPad& pad) {
  GamepadState& s = s_gpad.state;
  float z = Dvar_GetFloatByHash(GPAD_DVAR_TRIGGER_DEADZONE);
  const uint8_t bytes[2] = {pad.leftTrigger, pad.rightTrigger};
  for (int t = 0; t < 2; t++) {
    s.prevTriggers[t] = s.triggers[t];
    // Rescales what lies above the dead zone to 0..1: with z = 0.13, byte 128 gives (0.502 - 0.13)
    // / 0.87 = 0.43 and byte 255 gives 1.
    float value = (bytes[t] / 255.0f - z) / (1.0f - z);
    s.triggers[t] = value > 0.0f ? value : 0.0f;  // also 0 for the 0/0 of a dead zone of 1
  }
}

// Runs a zeroed pad through the ordinary steps, so the last values become the previous ones and
// held controls read as released. Motors, kind and the connected flag are left alone.
void Gamepad_ResetState(int controller) {
  const GamepadPad zero = {};
  Gamepad_UpdateSticks(controller, zero, 0.0f, 0.0f);
  Gamepad_UpdateButtons(controller, zero);
  Gamepad_UpdateTriggers(controller, zero);
}

// Devices.

static int16_t Gamepad_HidStickX(uint8_t byte) { return static_cast<int16_t>((byte - 128) * 256); }
// Turns the axis round: byte 0 gives 32512, 127 gives 0 and 255 gives -32768, which still fits in
// 16 bits. A resting 128 gives -256, under 0.01 of full travel and well inside a dead zone of 13 /
// 255.
static int16_t Gamepad_HidStickY(uint8_t byte) { return static_cast<int16_t>((127 - byte) * 256); }

// Needs an active HID entry, which Gamepad_Poll has checked. A failed state read leaves the pad
// untouched, and failed information leaves the caller's dead zones in place.
bool Gamepad_ReadHidState(int, GamepadPad* pad, float* leftDeadZone, float* rightDeadZone) {
  const GamepadDevice& device = s_gpad.devices[s_gpad.activeDevice];
  PadState state;
  if (s_gpad.hid->readState(static_cast<uint32_t>(device.handle), &state) != LIBPAD_OK) return false;
  PadInformation info;
  if (s_gpad.hid->getInformation(static_cast<uint32_t>(device.handle), &info) == LIBPAD_OK) {
    *leftDeadZone = info.leftStickDeadZone / 255.0f;
    *rightDeadZone = info.rightStickDeadZone / 255.0f;
  }
  pad->leftTrigger = state.leftTrigger;
  pad->rightTrigger = state.rightTrigger;
  pad->buttons = 0;
  for (const auto& row : s_hidButtonMap) {
    if (state.buttons & row[0]) pad->buttons |= static_cast<uint16_t>(row[1]);
  }
  pad->leftX = Gamepad_HidStickX(state.leftX);
  pad->leftY = Gamepad_HidStickY(state.leftY);
  pad->rightX = Gamepad_HidStickX(state.rightX);
  pad->rightY = Gamepad_HidStickY(state.rightY);
  return true;
}

void Gamepad_RefreshConnections() {
  // Must come before the reads below; a table may leave it null.
  if (s_gpad.xinput->update) s_gpad.xinput->update();
  for (int i = 0; i < GAMEPAD_XINPUT_DEVICE_COUNT; i++) {
    GamepadPad pad;
    // The reading serves only as a sign of presence; Gamepad_Poll fetches the active pad's values
    // again.
    s_gpad.devices[i].connected = s_gpad.xinput->getState(s_gpad.devices[i].handle, &pad) ? 1 : 0;
  }
  for (int i = GAMEPAD_XINPUT_DEVICE_COUNT; i < GAMEPAD_DEVICE_COUNT; i++) {
    PadState state;
    uint32_t result = s_gpad.hid->readState(static_cast<uint32_t>(s_gpad.devices[i].handle), &state);
    // The error test comes first because state is not filled on failure. Success alone is not
    // enough: an open port without a device also returns LIBPAD_OK, with connected at 0.
    s_gpad.devices[i].connected = !Gamepad_IsLibpadError(result) && state.connected ? 1 : 0;
  }
}

// Keeps the current pad while it is connected. When it goes, this pass only disconnects and the
// next one looks for a replacement, so swapping pads runs both callbacks.
void Gamepad_SelectDevice() {
  GamepadState& s = s_gpad.state;
  bool wasConnected = s.connected != 0;
  s.kind = GAMEPAD_KIND_NONE;
  bool connected = false;
  if (s_gpad.activeDevice == GAMEPAD_NO_DEVICE) {
    for (int i = 0; i < GAMEPAD_DEVICE_COUNT; i++) {
      GamepadDevice& d = s_gpad.devices[i];
      if (d.owner == 0) {
        connected = true;
        break;
      }
      // The lowest free connected index wins, so platform slots 0 to 3 go before HID entries 4 to
      // 7.
      if (d.owner == -1 && d.connected) {
        d.owner = 0;
        s_gpad.activeDevice = i;
        connected = true;
        break;
      }
    }
  } else {
    connected = s_gpad.devices[s_gpad.activeDevice].connected != 0;
  }
  s.connected = connected ? 1 : 0;
  if (connected && s_gpad.activeDevice != GAMEPAD_NO_DEVICE)
    s.kind = s_gpad.activeDevice < GAMEPAD_XINPUT_DEVICE_COUNT ? GAMEPAD_KIND_XINPUT : GAMEPAD_KIND_HID;
  // The connected flag and kind are already set when the callback runs, but sticks, buttons and
  // triggers still await this poll's reading.
  if (!wasConnected && connected) {
    if (s_gpad.onConnect) s_gpad.onConnect(0);
  } else if (wasConnected && !connected) {
    Gamepad_ResetState(0);
    // The owner has to be cleared while activeDevice still holds the index. The callback comes
    // after both and sees a neutral controller.
    if (s_gpad.activeDevice != GAMEPAD_NO_DEVICE) s_gpad.devices[s_gpad.activeDevice].owner = -1;
    s_gpad.activeDevice = GAMEPAD_NO_DEVICE;
    if (s_gpad.onDisconnect) s_gpad.onDisconnect(0);
  }
}

void Gamepad_Poll() {
  Gamepad_RefreshConnections();
  Gamepad_SelectDevice();
  int active = s_gpad.activeDevice;
  GamepadPad pad = {};
  // GAMEPAD_NO_DEVICE is 8 and fails both range tests, so without a pad the function returns with
  // the state as Gamepad_SelectDevice left it.
  if (active < GAMEPAD_XINPUT_DEVICE_COUNT) {
    if (!s_gpad.xinput->getState(s_gpad.devices[active].handle, &pad)) return;
    float z = Dvar_GetFloatByHash(GPAD_DVAR_STICK_DEADZONE);
    Gamepad_UpdateSticks(0, pad, z, z);
  } else if (active < GAMEPAD_DEVICE_COUNT) {
    // Without the library's dead zones the platform pads' dead zone stands in.
    float left = Dvar_GetFloatByHash(GPAD_DVAR_STICK_DEADZONE), right = left;
    if (!Gamepad_ReadHidState(0, &pad, &left, &right)) return;
    Gamepad_UpdateSticks(0, pad, left, right);
  } else {
    return;
  }
  Gamepad_UpdateButtons(0, pad);
  Gamepad_UpdateTriggers(0, pad);
}

// Events.

static int Gamepad_EventValue(float value) { return static_cast<int>(value * 65535.0f); }

static void Gamepad_AxisEvents(const float axes[4], const float triggers[2], GamepadEvent* out) {
  const int ids[6] = {GPAD_AXIS_RSTICK_X, GPAD_AXIS_RSTICK_Y, GPAD_AXIS_LSTICK_X,
                      GPAD_AXIS_LSTICK_Y, GPAD_AXIS_LTRIGGER, GPAD_AXIS_RTRIGGER};
  // The client's order starts with the right stick, while axes holds the left one first. Values
  // are scaled by 65535, so 0.5 becomes 32767 and -1 becomes -65535.
  const float values[6] = {axes[2], axes[3], axes[0], axes[1], triggers[0], triggers[1]};
  for (int i = 0; i < 6; i++) out[i] = {false, ids[i], Gamepad_EventValue(values[i])};
}

// The buffer needs GAMEPAD_EVENT_MAX entries: six axis events, sent even when unchanged, and at
// most one per mapping, since a code cannot be pressed and released in the same poll.
int Gamepad_CollectEvents(int controller, GamepadEvent* out) {
  const GamepadState& s = s_gpad.state;
  if (!s.connected) return 0;
  Gamepad_AxisEvents(s.axes, s.triggers, out);
  int count = 6;
  for (const GamepadMapping& m : g_gamepadMappings) {
    if (Gamepad_ButtonPressed(controller, m.code)) out[count++] = {true, m.key, 1};
    else if (Gamepad_ButtonReleased(controller, m.code)) out[count++] = {true, m.key, 0};
  }
  return count;
}

// Looks at neither the connection nor the state, so it releases the mapped keys even with no pad.
int Gamepad_CollectNeutralEvents(GamepadEvent* out) {
  const float zero[4] = {};
  Gamepad_AxisEvents(zero, zero, out);
  int count = 6;
  for (const GamepadMapping& m : g_gamepadMappings) out[count++] = {true, m.key, 0};
  return count;
}

static void Gamepad_Dispatch(int controller, const GamepadEvent* events, int count, uint32_t time) {
  const SysInputSink* sink = Sys_GetInputSink();
  // Without a sink the batch is dropped, not kept for later.
  if (!sink) return;
  for (int i = 0; i < count; i++) {
    if (events[i].isButton) sink->gamepadButton(controller, events[i].id, events[i].value, time);
    else sink->gamepadAxis(controller, events[i].id, events[i].value, time);
  }
}

void Gamepad_SendEvents() {
  Gamepad_Poll();
  uint32_t time = Sys_GetTimeMs();
  GamepadEvent events[GAMEPAD_EVENT_MAX];
  // The collector fills the buffer while the arguments are evaluated, so the events are in place
  // before Gamepad_Dispatch starts.
  Gamepad_Dispatch(0, events, Gamepad_CollectEvents(0, events), time);
}

void Gamepad_SendNeutralEvents(int controller) {
  uint32_t time = Sys_GetTimeMs();
  GamepadEvent events[GAMEPAD_EVENT_MAX];
  Gamepad_Dispatch(controller, events, Gamepad_CollectNeutralEvents(events), time);
}

// Vibration.

// Speeds outside [0, 1] (or not a number) are clamped before the integer conversion.
static uint32_t Gamepad_MotorValue(float speed, uint32_t full) {
  if (!(speed > 0.0f)) return 0;
  if (speed >= 1.0f) return full;
  // Cuts off the fraction: 0.5 gives 32767 of 65535 and 127 of 255.
  return static_cast<uint32_t>(speed * static_cast<float>(full));
}

static void Gamepad_SendMotors(float left, float right) {
  int active = s_gpad.activeDevice;
  if (active >= GAMEPAD_DEVICE_COUNT) return;
  const GamepadDevice& d = s_gpad.devices[active];
  if (active < GAMEPAD_XINPUT_DEVICE_COUNT) {
    s_gpad.xinput->setState(d.handle, static_cast<uint16_t>(Gamepad_MotorValue(left, 65535)),
                            static_cast<uint16_t>(Gamepad_MotorValue(right, 65535)));
  } else {
    s_gpad.hid->setVibration(static_cast<uint32_t>(d.handle), static_cast<uint8_t>(Gamepad_MotorValue(left, 255)),
                             static_cast<uint8_t>(Gamepad_MotorValue(right, 255)));
  }
}

void Gamepad_UpdateVibration(int controller) {
  const SysInputSink* sink = Sys_GetInputSink();
  if (!sink || !sink->rumbleAllowed(controller)) {
    // Not forced, so while rumble stays disallowed further calls return early once the motors are
    // at 0.
    Gamepad_StopVibration(controller, false);
    return;
  }
  uint32_t now = Sys_GetTimeMs();
  // The subtraction wraps with the clock: from 0xFFFFFFF0 to 0x10 is 32 ms, enough for the 25 ms
  // interval.
  if (static_cast<int32_t>(now - s_gpad.lastVibrationTime) < static_cast<int32_t>(GAMEPAD_VIBRATION_INTERVAL_MSEC))
    return;
  s_gpad.lastVibrationTime = now;
  if (!s_gpad.state.connected) return;
  Gamepad_SendMotors(s_gpad.state.motors[0], s_gpad.state.motors[1]);
}

void Gamepad_StopVibration(int, bool force) {
  GamepadState& s = s_gpad.state;
  if (!force && s.motors[0] == 0.0f && s.motors[1] == 0.0f) return;
  // Zeroed even without a pad, so old speeds do not start up on the next one to connect.
  s.motors[0] = s.motors[1] = 0.0f;
  if (s.connected) Gamepad_SendMotors(0.0f, 0.0f);
  s_gpad.lastVibrationTime = Sys_GetTimeMs();
}

// Start and stop.

void Gamepad_RegisterDvars() {
  // Gives Gamepad_ResetState equal current and previous values to work from, so start-up produces
  // no edges.
  memset(&s_gpad.state, 0, sizeof(s_gpad.state));
  Dvar_RegisterFloat(GPAD_DVAR_TRIGGER_DEADZONE, "", 0.13f, 0.0f, 1.0f, DVAR_PROTECTED);
  Dvar_RegisterFloat(GPAD_DVAR_STICK_DEADZONE, "", 0.2f, 0.0f, 1.0f, DVAR_PROTECTED);
  Dvar_RegisterFloat(GPAD_DVAR_STICK_OUTER_DEADZONE, "", 0.01f, 0.0f, 1.0f, DVAR_PROTECTED);
  Dvar_RegisterFloat(GPAD_DVAR_BUTTON_THRESHOLD, "", 0.4f, 0.0f, 1.0f, DVAR_PROTECTED);
  Dvar_RegisterFloat(GPAD_DVAR_BUTTON_HYSTERESIS, "", 0.1f, 0.0f, 1.0f, DVAR_PROTECTED);
  Dvar_RegisterInt(GPAD_DVAR_MENU_REPEAT_DELAY, "", 420, 0, 1000, DVAR_ARCHIVE);
  Dvar_RegisterInt(GPAD_DVAR_MENU_REPEAT_START, "", 210, 0, 1000, DVAR_ARCHIVE);
  Dvar_RegisterInt(GPAD_DVAR_MENU_REPEAT_MIN, "", 50, 0, 1000, DVAR_ARCHIVE);
  Dvar_RegisterInt(GPAD_DVAR_MENU_REPEAT_DECREASE, "", 2, 0, 1000, DVAR_ARCHIVE);
  Dvar_RegisterInt(GPAD_DVAR_DPAD_DEBOUNCE, "", 0, 0, 0x7FFFFFFF, DVAR_PROTECTED);
}

static void Gamepad_InitDevices() {
  // Started here rather than by a static initialiser, which a static library may drop.
  s_gpad.hid->init();
  for (int i = 0; i < GAMEPAD_DEVICE_COUNT; i++) {
    GamepadDevice& d = s_gpad.devices[i];
    d.owner = -1;
    d.connected = 0;
    if (i < GAMEPAD_XINPUT_DEVICE_COUNT) {
      d.handle = i;
    } else {
      // Entries 4 to 7 open user slots 1 to 4. A slot opens without a controller behind it, so -1
      // below means that the call failed, not that no pad is plugged in.
      uint32_t handle = s_gpad.hid->open(static_cast<uint32_t>(i - GAMEPAD_XINPUT_DEVICE_COUNT + 1), 0, 0);
      d.handle = Gamepad_IsLibpadError(handle) ? -1 : static_cast<int32_t>(handle);
    }
  }
  s_gpad.activeDevice = GAMEPAD_NO_DEVICE;
}

void Gamepad_Init() {
  Gamepad_RegisterDvars();
  // Shapes a zeroed pad, so the variables have to be registered by now.
  Gamepad_ResetState(0);
  Gamepad_InitDevices();
  s_gpad.xinput->setState(0, 0, 0);
}

void Gamepad_Shutdown() {
  for (GamepadDevice& d : s_gpad.devices) {
    // The first four handles are plain slot numbers with nothing to close, and -1 marks a slot
    // that did not open.
    if (&d - s_gpad.devices >= GAMEPAD_XINPUT_DEVICE_COUNT && d.handle >= 0)
      s_gpad.hid->close(static_cast<uint32_t>(d.handle));
    d.handle = -1;
    d.owner = -1;
    d.connected = 0;
  }
  s_gpad.activeDevice = GAMEPAD_NO_DEVICE;
  // Comes after the closes, which the library refuses once it has stopped.
  s_gpad.hid->term();
  if (s_gpad.xinput->shutdown) s_gpad.xinput->shutdown();
}
