#pragma once
// Where input goes: the frame's mouse movement and the gamepad's events, arrivals and
// departures, and whether its motors may run. The client hands in its handlers before input
// starts; with none, input goes nowhere and the motors stay still.

#include <cstdint>

struct SysInputSink {
  // The frame's mouse movement for a local client; true when the cursor goes back to the centre.
  bool (*mouseDelta)(int localClient, int dx, int dy);
  // A button as a key (1 down, 0 up) and an axis value, each with the event's time in ms.
  void (*gamepadButton)(int controller, int key, int down, uint32_t time);
  void (*gamepadAxis)(int controller, int axis, int value, uint32_t time);
  void (*gamepadConnected)(int controller);
  void (*gamepadDisconnected)(int controller);
  // The player's gamepad and rumble settings let the controller's motors run.
  bool (*rumbleAllowed)(int controller);
};

// Set before Sys_InitInput, on the main thread.
void Sys_SetInputSink(const SysInputSink* sink);
const SysInputSink* Sys_GetInputSink();
