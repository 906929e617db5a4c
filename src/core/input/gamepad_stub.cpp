#include "core/input/gamepad.h"

// Not built yet: no pad is ever connected.
uint8_t Gamepad_IsConnected(int) { return 0; }
float Gamepad_GetButtonValue(int, uint32_t) { return 0.0f; }
void Sys_InputFrame() {}
