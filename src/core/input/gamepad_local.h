#pragma once
// The two device kinds behind the gamepad, as tables of calls: the platform's game-controller
// slots and the HID gamepad library by default, a test's synthetic devices otherwise.

#include <cstdint>

#include "core/input/gamepad.h"
#include "core/input/hid_gamepad.h"

struct GamepadXInputOps {
  void (*update)();  // before a connection refresh: hot-plug and the controllers' state
  bool (*getState)(int user, GamepadPad* pad);
  bool (*setState)(int user, uint16_t leftMotor, uint16_t rightMotor);
  void (*shutdown)();
};

struct GamepadHidOps {
  uint32_t (*init)();
  void (*term)();
  uint32_t (*open)(uint32_t userSlot, uint32_t type, uint32_t index);
  uint32_t (*close)(uint32_t handle);
  uint32_t (*readState)(uint32_t handle, PadState* state);
  uint32_t (*getInformation)(uint32_t handle, PadInformation* information);
  uint32_t (*setVibration)(uint32_t handle, uint8_t first, uint8_t second);
};

// Null restores the default of that kind.
void Gamepad_SetDeviceOps(const GamepadXInputOps* xinput, const GamepadHidOps* hid);
bool Gamepad_ReadHidState(int controller, GamepadPad* pad, float* leftDeadZone, float* rightDeadZone);
