#include "client/cl_gamer_profile.h"

#include "core/config/cmd_buffer.h"
#include "core/input/gamepad.h"

// Not built yet: a profile with every setting at zero, rumble on, and the gamepad enabled
// exactly while one is connected.
int GamerProfile_UseCobaltClanTag(int) { return 0; }
const char* GamerProfile_GetCobaltClanTagText(int) { return ""; }
int GamerProfile_GetCobaltClanLevel(int) { return 0; }
int GamerProfile_GetAutoMantle(int) { return 0; }
bool GamerProfile_IsGamepadEnabled(int controller) { return Gamepad_IsConnected(controller) != 0; }
bool GamerProfile_IsRumbleEnabled(int) { return true; }
bool GamerProfile_GetInvertedPitch(int) { return false; }
// The stored layouts are the defaults.
void GamerProfile_ExecButtonConfig(int controller) {
  if (GamerProfile_IsGamepadEnabled(controller)) {
    CmdBuf_AddText(0, "exec buttons_default\n");
    CmdBuf_AddText(0, "exec thumbstick_default\n");
  } else {
    CmdBuf_AddText(0, "exec buttons_unbind\n");
  }
}

GamerProfileValue GamerProfile_GetValue(int, const char*, int) { return {}; }
int GamerProfile_FindVariableIndex(const char*) { return -1; }
int GamerProfile_GetVariableType(int) { return 0; }
void GamerProfile_SetValue(int, int, int, const GamerProfileValue*) {}
const char* CL_FindProfileMappedVariable(const char*) { return nullptr; }
