#pragma once
// Controller 0: one pad read through the platform's game-controller slots or the HID gamepad
// library, shaped into sticks, triggers and buttons, compared with the previous poll for edges,
// and sent to the client as axis and button events; its two vibration motors.

#include <cstdint>

#include "core/input/mouse.h"  // Sys_InputFrame drives the gamepad once a frame

constexpr int GAMEPAD_CONTROLLER_COUNT = 1;
constexpr int GAMEPAD_DEVICE_COUNT = 8;
constexpr int GAMEPAD_XINPUT_DEVICE_COUNT = 4;  // entries 0..3; 4..7 belong to the HID library
constexpr int GAMEPAD_NO_DEVICE = GAMEPAD_DEVICE_COUNT;
constexpr int GAMEPAD_AXIS_COUNT = 4;
constexpr int GAMEPAD_MAPPING_COUNT = 16;
constexpr uint32_t GAMEPAD_VIBRATION_INTERVAL_MSEC = 25;

enum GamepadKind : int32_t {
  GAMEPAD_KIND_NONE = 0,
  GAMEPAD_KIND_XINPUT = 1,
  GAMEPAD_KIND_HID = 2,
};

// Codes by which callers name a control.
constexpr uint32_t GAMEPAD_CODE_BUTTON = 0x10000000;
constexpr uint32_t GAMEPAD_CODE_TRIGGER = 0x20000000;
constexpr uint32_t GAMEPAD_CODE_AXIS = 0x40000000;

// Button bits of the pad record (the XInput layout).
constexpr uint16_t GPAD_DPAD_UP = 0x0001;
constexpr uint16_t GPAD_DPAD_DOWN = 0x0002;
constexpr uint16_t GPAD_DPAD_LEFT = 0x0004;
constexpr uint16_t GPAD_DPAD_RIGHT = 0x0008;
constexpr uint16_t GPAD_START = 0x0010;
constexpr uint16_t GPAD_BACK = 0x0020;
constexpr uint16_t GPAD_LEFT_STICK = 0x0040;
constexpr uint16_t GPAD_RIGHT_STICK = 0x0080;
constexpr uint16_t GPAD_LEFT_SHOULDER = 0x0100;
constexpr uint16_t GPAD_RIGHT_SHOULDER = 0x0200;
constexpr uint16_t GPAD_A = 0x1000;
constexpr uint16_t GPAD_B = 0x2000;
constexpr uint16_t GPAD_X = 0x4000;
constexpr uint16_t GPAD_Y = 0x8000;

// Axis ids of the client's axis events.
constexpr int GPAD_AXIS_RSTICK_X = 0;
constexpr int GPAD_AXIS_RSTICK_Y = 1;
constexpr int GPAD_AXIS_LSTICK_X = 2;
constexpr int GPAD_AXIS_LSTICK_Y = 3;
constexpr int GPAD_AXIS_RTRIGGER = 4;
constexpr int GPAD_AXIS_LTRIGGER = 5;

// Configuration variables by name hash.
constexpr uint32_t GPAD_DVAR_TRIGGER_DEADZONE = 0x3E4636DD;
constexpr uint32_t GPAD_DVAR_STICK_DEADZONE = 0xE0F52D18;
constexpr uint32_t GPAD_DVAR_STICK_OUTER_DEADZONE = 0x57946CA6;
constexpr uint32_t GPAD_DVAR_BUTTON_THRESHOLD = 0xE4C51DE1;
constexpr uint32_t GPAD_DVAR_BUTTON_HYSTERESIS = 0x88FD902B;
constexpr uint32_t GPAD_DVAR_MENU_REPEAT_DELAY = 0xAD644D28;
constexpr uint32_t GPAD_DVAR_MENU_REPEAT_START = 0x7737526D;
constexpr uint32_t GPAD_DVAR_MENU_REPEAT_MIN = 0xCFDCB2A2;
constexpr uint32_t GPAD_DVAR_MENU_REPEAT_DECREASE = 0x99B53C25;
constexpr uint32_t GPAD_DVAR_DPAD_DEBOUNCE = 0xB1473BCB;
// Read by hash and registered nowhere: 0 unless a configuration line creates them.
constexpr uint32_t GPAD_DVAR_RSTICK_CLICK_THRESHOLD = 0x70A49456;
constexpr uint32_t GPAD_DVAR_LSTICK_CLICK_THRESHOLD = 0xC196EDA8;

// One reading of a device, in the XInput gamepad record's layout.
struct GamepadPad {
  uint16_t buttons;
  uint8_t leftTrigger;
  uint8_t rightTrigger;
  int16_t leftX;
  int16_t leftY;
  int16_t rightX;
  int16_t rightY;
};
static_assert(sizeof(GamepadPad) == 12);

struct GamepadState {
  uint8_t connected;
  uint16_t buttons;
  uint16_t prevButtons;
  float triggers[2];
  float prevTriggers[2];
  float axes[GAMEPAD_AXIS_COUNT];  // left X, left Y, right X, right Y; Y up is positive
  float prevAxes[GAMEPAD_AXIS_COUNT];
  uint8_t axisButtons[2 * GAMEPAD_AXIS_COUNT];  // 2a+0 axis a positive, 2a+1 negative
  uint8_t prevAxisButtons[2 * GAMEPAD_AXIS_COUNT];
  float motors[2];  // 0 low-frequency (left), 1 high-frequency (right)
  GamepadKind kind;
};

struct GamepadDevice {
  int32_t handle;
  int32_t owner;  // -1 free, else the controller using it
  uint8_t connected;
};

struct GamepadMapping {
  uint32_t code;
  int key;
};
extern const GamepadMapping g_gamepadMappings[GAMEPAD_MAPPING_COUNT];

using GamepadCallback = void (*)(int controller);

// Queries.
uint8_t Gamepad_IsConnected(int controller);
bool Gamepad_IsPresent();
GamepadKind Gamepad_GetKind(int controller);
// The pad type of the controller's active pad: GAMEPAD_TYPE_PLAYSTATION for the HID library's
// pads and SDL's PlayStation-style controllers, else GAMEPAD_TYPE_DEFAULT.
constexpr int GAMEPAD_TYPE_DEFAULT = 0;
constexpr int GAMEPAD_TYPE_PLAYSTATION = 2;
int Gamepad_GetType(int controller);
float Gamepad_GetButtonValue(int controller, uint32_t code);
float Gamepad_GetAxisValue(int controller, uint32_t axisCode);
bool Gamepad_ButtonPressed(int controller, uint32_t code);
bool Gamepad_ButtonReleased(int controller, uint32_t code);
bool Gamepad_AxisDirPressed(int controller, uint32_t axisCode, int direction);
bool Gamepad_AxisDirReleased(int controller, uint32_t axisCode, int direction);
void Gamepad_SetLeftMotor(int controller, float speed);
void Gamepad_SetRightMotor(int controller, float speed);
void Gamepad_SetConnectCallback(GamepadCallback callback);
void Gamepad_SetDisconnectCallback(GamepadCallback callback);

// Work.
void Gamepad_RegisterDvars();
void Gamepad_Init();
void Gamepad_Poll();
void Gamepad_SendEvents();
void Gamepad_SendNeutralEvents(int controller);
void Gamepad_UpdateVibration(int controller);
void Gamepad_StopVibration(int controller, bool force);
void Gamepad_ResetState(int controller);
void Gamepad_Shutdown();

// The steps of a poll.
// The scale of a stick vector of that length: 0 inside the inner dead zone, 1 in the outer
// band, linear between them.
float Gamepad_ApplyRadialDeadZone(float length, float deadZone);
void Gamepad_ConvertStick(int16_t rawX, int16_t rawY, float deadZone, float out[2]);
void Gamepad_UpdateSticks(int controller, const GamepadPad& pad, float leftDeadZone,
                          float rightDeadZone);
void Gamepad_UpdateAxisButtons(GamepadState* state);
void Gamepad_UpdateButtons(int controller, const GamepadPad& pad);
void Gamepad_UpdateTriggers(int controller, const GamepadPad& pad);
void Gamepad_RefreshConnections();
void Gamepad_SelectDevice();

// The events of one poll as Gamepad_SendEvents hands them to the client, in order.
constexpr int GAMEPAD_EVENT_MAX = 6 + GAMEPAD_MAPPING_COUNT;
struct GamepadEvent {
  bool isButton;
  int id;  // axis id or key code
  int value;  // axis value, or 1 down / 0 up
};
int Gamepad_CollectEvents(int controller, GamepadEvent* out);
int Gamepad_CollectNeutralEvents(GamepadEvent* out);

const GamepadState* Gamepad_GetState(int controller);
const GamepadDevice* Gamepad_GetDevice(int index);
int Gamepad_GetActiveDevice();
