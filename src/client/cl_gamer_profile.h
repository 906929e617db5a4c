#pragma once
// Gamer-profile settings that the user info, the gamepad and the input code read.

// Not built yet: the profile setting "useCobaltClanTag".
int GamerProfile_UseCobaltClanTag(int controller);
// Not built yet: the profile setting "cobaltClanTagText" (empty while clan tags are blocked).
const char* GamerProfile_GetCobaltClanTagText(int controller);
// Not built yet: the profile setting "cobaltClanLevel".
int GamerProfile_GetCobaltClanLevel(int controller);
// Not built yet: the auto-mantle setting (non-zero when on).
int GamerProfile_GetAutoMantle(int controller);
// Not built yet: the gamepad-enabled flag: on only while a gamepad is connected, so that the
// keyboard and the mouse play otherwise.
bool GamerProfile_IsGamepadEnabled(int controller);
// Not built yet: the rumble-enabled flag of the controller.
bool GamerProfile_IsRumbleEnabled(int controller);
// Not built yet: the profile setting "invertedPitch".
bool GamerProfile_GetInvertedPitch(int controller);
// Not built yet: runs the profile's gamepad button and stick layouts while the gamepad setting
// is on, else the layout that unbinds the gamepad.
void GamerProfile_ExecButtonConfig(int controller);

// A profile variable's typed value: 1 u8, 2 bool, 3 i16, 4 i32 (intValue), 5 float, 6 string,
// 7 an indexed string (text); 0 not a variable.
struct GamerProfileValue {
  int type;
  int intValue;
  float floatValue;
  const char* text;
};
// Not built yet: the profile holds no variables.
GamerProfileValue GamerProfile_GetValue(int controller, const char* name, int index);
int GamerProfile_FindVariableIndex(const char* name);
int GamerProfile_GetVariableType(int variable);
void GamerProfile_SetValue(int controller, int variable, int index, const GamerProfileValue* value);
// Not built yet: the configuration variable that a profile name maps to; none is mapped.
const char* CL_FindProfileMappedVariable(const char* name);
