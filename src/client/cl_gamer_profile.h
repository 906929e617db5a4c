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
