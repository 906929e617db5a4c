/*
 * Hands the input layer one static table of the client's handlers, turning the mouse handler's
 * integer result into a bool and allowing rumble only while gamepad and rumble are both on.
 */
#include "client/cl_input.h"

#include "client/cl_gamer_profile.h"
#include "core/input/input_sink.h"

static bool CL_SinkMouseDelta(int localClient, int dx, int dy) {
  return CL_AddMouseDelta(localClient, dx, dy) != 0;
}

static bool CL_SinkRumbleAllowed(int controller) {
  return GamerProfile_IsGamepadEnabled(controller) && GamerProfile_IsRumbleEnabled(controller);
}

// Filled by position: the order must follow the members of SysInputSink.
static const SysInputSink s_clInputSink = {CL_SinkMouseDelta,        CL_GamepadButtonEvent,
                                           CL_GamepadEvent,          CL_OnGamepadConnected,
                                           CL_OnGamepadDisconnected, CL_SinkRumbleAllowed};

const SysInputSink* CL_GetInputSink() { return &s_clInputSink; }
