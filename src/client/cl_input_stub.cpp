#include "client/cl_input.h"

// Not built yet: no client consumes input; the profile keeps its defaults (both flags on).
void CL_GamepadEvent(int, int, int, uint32_t) {}
void CL_GamepadButtonEvent(int, int, int, uint32_t) {}
int CL_MouseMove(int, int, int, int) { return 0; }
void CL_OnGamepadConnected(int) {}
void CL_OnGamepadDisconnected(int) {}
bool GamerProfile_IsGamepadEnabled(int) { return true; }
bool GamerProfile_IsRumbleEnabled(int) { return true; }
