#pragma once
// What the client takes from the platform's input: gamepad axis and button events, the mouse
// movement of a frame, the gamepad's arrival and departure, and the profile's gamepad flags.

#include <cstdint>

// Not built yet: a gamepad axis value (-65535..65535, triggers 0..65535) for the client.
void CL_GamepadEvent(int controller, int axis, int value, uint32_t time);
// Not built yet: a gamepad button (key code, 1 down / 0 up) for the client's key handling.
void CL_GamepadButtonEvent(int controller, int key, int down, uint32_t time);
// Not built yet: the frame's mouse movement; nonzero when the cursor is to be recentred.
int CL_MouseMove(int lastX, int lastY, int dx, int dy);
// Not built yet: the client's notice that controller 0's gamepad arrived.
void CL_OnGamepadConnected(int controller);
// Not built yet: the client's notice that the gamepad left (it sends neutral gamepad events).
void CL_OnGamepadDisconnected(int controller);
// Not built yet: the gamer profile's gamepad-enabled flag of the controller.
bool GamerProfile_IsGamepadEnabled(int controller);
// Not built yet: the gamer profile's rumble-enabled flag of the controller.
bool GamerProfile_IsRumbleEnabled(int controller);
