#pragma once
// The gamepad of controller 0 as the start-up reads it.

#include <cstdint>

// Not built yet: whether the controller's pad is connected (0 or 1).
uint8_t Gamepad_IsConnected(int controller);
// Not built yet: the value of a button (0 or 1) or trigger (0 to 1) by its code.
float Gamepad_GetButtonValue(int controller, uint32_t code);
// Not built yet: the per-frame input step (gamepad events, mouse).
void Sys_InputFrame();
