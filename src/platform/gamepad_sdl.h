#pragma once
// Game controllers over SDL2 in four user slots, read as XInput reads its pads: one record of
// buttons, triggers and sticks, and the two rumble motors. The controllers that the HID
// gamepad library reads itself are left to it, and SDL's own HID driver for them is off.

#include <cstdint>

constexpr int PLAT_GAMEPAD_SLOT_COUNT = 4;

// Same layout as the engine's pad record.
struct PlatGamepadState {
  uint16_t buttons;
  uint8_t leftTrigger;
  uint8_t rightTrigger;
  int16_t leftX;
  int16_t leftY;  // up is positive
  int16_t rightX;
  int16_t rightY;
};

// False when SDL's game-controller subsystem cannot start (then no slot ever connects).
bool Plat_GamepadInit();
void Plat_GamepadShutdown();
// Hot-plug: controllers that left free their slot, new ones take the first free slot; then
// the controllers' state is brought up to date. Main thread.
void Plat_GamepadUpdate();
bool Plat_GamepadGetState(int slot, PlatGamepadState* state);
// Whether the slot's controller is a PlayStation-style pad (SDL's controller type).
bool Plat_GamepadIsPlayStation(int slot);
// Motor speeds 0..65535 (low-frequency, high-frequency).
bool Plat_GamepadSetState(int slot, uint16_t leftMotor, uint16_t rightMotor);
