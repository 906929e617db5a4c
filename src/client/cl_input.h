#pragma once
// What the client takes from the platform's gamepad layer: axis and button events of the
// active controller, the keys the left stick's directions press, the six virtual axes that
// "bindaxis" maps onto physical axes, and the gamepad's share of each user command.

#include <cstdint>

struct UserCmd;

constexpr int CL_GAMEPAD_AXIS_COUNT = 6;
constexpr int CL_GAMEPAD_NO_AXIS = -1;
constexpr float CL_GAMEPAD_AXIS_SCALE = 1.5259022e-5f;  // 1 / 65535: raw axis values to -1..1
constexpr float CL_GAMEPAD_ATTACK_THRESHOLD = 0.8f;
constexpr uint32_t CL_DVAR_DPAD_DEBOUNCE = 0xB1473BCB;

// Physical axes (the gamepad layer's axis ids).
enum GamepadPhysicalAxis {
  GPA_RSTICK_X = 0,
  GPA_RSTICK_Y = 1,
  GPA_LSTICK_X = 2,
  GPA_LSTICK_Y = 3,
  GPA_RTRIGGER = 4,
  GPA_LTRIGGER = 5,
};

enum GamepadVirtualAxis {
  GVA_SIDE = 0,
  GVA_FORWARD = 1,
  GVA_UP = 2,
  GVA_YAW = 3,
  GVA_PITCH = 4,
  GVA_ATTACK = 5,
};

enum GamepadAxisMapping { GPM_LINEAR = 0, GPM_SQUARED = 1 };

struct GamepadAxisBinding {
  int32_t physicalAxis;  // CL_GAMEPAD_NO_AXIS: unbound
  int32_t mapping;
};

struct GamepadAxes {
  int32_t raw[CL_GAMEPAD_AXIS_COUNT];
  GamepadAxisBinding virtualAxes[CL_GAMEPAD_AXIS_COUNT];
};

extern GamepadAxes g_clGamepadAxes[];

// Events of the gamepad layer: an axis value (sticks -65535..65535, triggers 0..65535) and a
// button (key number, 1 down / 0 up), each with the event's time in ms.
void CL_GamepadEvent(int controller, int axis, int value, uint32_t time);
void CL_GamepadButtonEvent(int controller, int key, int down, uint32_t time);
// The key path of the gamepad buttons; any other key goes to CL_KeyEvent.
void CL_GamepadKeyEvent(int localClient, int controller, int key, int down, uint32_t time);
// Each client frame while menus or the Lua UI have the focus: held navigation keys repeat.
void CL_GamepadRepeatHeld(int localClient, int controller);
float CL_GamepadAxisValue(int localClient, int virtualAxis);
float CL_GamepadPitchSign(int localClient);
void CL_AddGamepadMovement(int localClient, float frameScale, UserCmd* cmd);
// The frame's mouse movement (the platform layer's counters): 1 when it went to the view and
// the cursor is to be recentred, 0 when the focused Lua UI took the cursor position instead.
int CL_AddMouseDelta(int localClient, int dx, int dy);
// The controller's arrival and departure as the gamepad layer reports them.
void CL_OnGamepadConnected(int controller);
void CL_OnGamepadDisconnected(int controller);
// The handlers above, handed to the input layer before it starts.
struct SysInputSink;
const SysInputSink* CL_GetInputSink();
// "bindaxis", "unbindallaxis" and the axis reset (every axis unbound, squared, at rest).
void CL_RegisterAxisCommands();
void CL_ResetGamepadAxes();
// Tests start the clock again: the last D-pad press is forgotten with the old clock's times.
void CL_ForgetDpadPressForTest();
