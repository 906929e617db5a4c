// The gamer profile's console commands, the toggles and getters the UI calls, the gamepad
// layouts it runs, and the configuration variables it mirrors every frame.

#include <cstdio>
#include <cstdlib>

#include "client/cl_connect.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/input/gamepad.h"
#include "core/text/q_string.h"
#include "ui/lui/lui_input.h"
#include "ui/menus/ui_find_game.h"
#include "ui/menus/ui_main.h"

namespace {

// Edits and reads the profile record that GamerProfile_Get hands out, by two routes: console
// commands, which act on the controller of the running command, and plain functions that are given
// a controller index. Commands come from two static tables; those that only flip or store one byte
// share a single handler, the others have their own. A change lands in the record at once, and
// only the EULA, intro movie and completion setters also save it. Values then flow from the record
// into configuration variables, per frame or on request, while five menu fields travel both ways
// between a setup and a finish call.
constexpr float kMinSensitivity = 0.01f;

// Layout names that may be run as config files. The first entry doubles as the fallback in
// KnownConfig, so it has to stay a usable default when the list is reordered.
const char* const kButtonConfigs[] = {
    "buttons_default", "buttons_tactical", "buttons_lefty", "buttons_lefty_regular", "buttons_legacy",
    "buttons_nomad", "buttons_nomad_tactical", "buttons_charlie", "buttons_one-hand_gunslinger",
    "buttons_bumper_jumper", "buttons_bumper_jumper_tact", "buttons_stick_and_move",
    "buttons_default_alt", "buttons_tactical_alt", "buttons_lefty_alt", "buttons_lefty_regular_alt",
    "buttons_legacy_alt", "buttons_nomad_alt", "buttons_nomad_tactical_alt", "buttons_charlie_alt",
    "buttons_one-hand_gunslinger_alt", "buttons_bumper_jumper_alt", "buttons_bumper_jumper_tact_alt",
    "buttons_stick_and_move_alt",
};
const char* const kStickConfigs[] = {
    "thumbstick_default", "thumbstick_southpaw", "thumbstick_legacy", "thumbstick_legacysouthpaw",
    "thumbstick_southpaw_ns", "thumbstick_legacysouthpaw_ns",
};

// Maps a stored layout name to the table's own string, ignoring case, so the profile's text itself
// never enters a console command. "BUTTONS_LEFTY" gives "buttons_lefty"; an empty or unlisted name
// gives the first entry. The result points at a literal and needs no freeing.
template <size_t N>
const char* KnownConfig(const char* name, const char* const (&names)[N]) {
  for (const char* known : names) {
    if (!I_stricmp(known, name)) return known;
  }
  return names[0];
}

// One variable to register. The numbers are held as floats for all three types: an int row is cast
// on registration, and a bool row is true when value is not 0 and ignores min and max.
struct ProfileDvarRow {
  uint32_t hash;
  int type;  // 0 float, 1 int, 2 bool
  float value;
  float min;
  float max;
  uint32_t flags;
};
// Includes the five variables that kMenuCopies refers to, so their hashes must match in both
// tables. The playlist, sound, push-to-talk, black level, volume and safe area variables are not
// registered here, which is why the helpers below look variables up and accept a missing one.
const ProfileDvarRow kProfileDvars[] = {
    {0xE22C9B9E, 0, 0.0f, -0.99f, 0.99f, 4}, {0x3625D9BF, 0, 1.0f, 0.0f, 1.0f, 4},
    {0x72E24C5E, 0, 1.0f, 0.0f, 1.0f, 4},    {0xA3F92C04, 0, 1.0f, 0.0f, 1.0f, 4},
    {0x21B64BEC, 0, 3.0f, 1.0f, 20.0f, 4},   {0xA0BA6E7D, 0, 3.0f, 1.0f, 20.0f, 4},
    {0x16C61710, 1, 0.0f, 0.0f, 2.0f, 0},    {0x7F367D21, 2, 0.0f, 0.0f, 0.0f, 4},
    {0x62A0444F, 2, 0.0f, 0.0f, 0.0f, 4},    {0x7A1C05B8, 2, 0.0f, 0.0f, 0.0f, 4},
    {GAMER_PROFILE_DVAR_SHOW_BLOOD, 2, 1.0f, 0.0f, 0.0f, 4},
    {0xEDC414A7, 2, 1.0f, 0.0f, 0.0f, 1},    {0x6136FCE9, 2, 0.0f, 0.0f, 0.0f, 1},
};

// The five menu fields and the variables the menus edit them through.
struct MenuCopy {
  // A member pointer, so one loop can serve the fields of whichever controller's record it is
  // applied to.
  uint8_t GamerProfile::*field;
  uint32_t hash;
};
const MenuCopy kMenuCopies[] = {
    {&GamerProfile::hasUnlockedAll_SP, 0x7F367D21},
    {&GamerProfile::resumeIsGameCompleted, 0x62A0444F},
    {&GamerProfile::hasBeenNotifiedCampaignCompleted, 0x7A1C05B8},
    {&GamerProfile::showCrosshair, 0xEDC414A7},
    {&GamerProfile::showDamageFeedback, 0x6136FCE9},
};

GamerProfile* CommandProfile() { return GamerProfile_Get(Cmd_ControllerIndex()); }

// Without an argument the flag flips; with one it is the argument's truth as a number.
void Toggle(uint8_t* flag, bool takeArgument) {
  // The argument is read from the command being executed, so a caller passing true depends on the
  // current command line. "0" stores 0 and "2" stores 1; a word such as "on" reads as 0 and turns
  // the flag off.
  if (takeArgument && Cmd_Argc() > 1) {
    *flag = atoi(Cmd_GetArg(1)) != 0;
  } else {
    *flag = !*flag;
  }
}

// Returns false and leaves the output unset when no argument was given, so callers must test the
// result before using the value. Text that is not a number reads as 0.
bool ArgumentFloat(float* out) {
  if (Cmd_Argc() < 2) return false;
  *out = static_cast<float>(atof(Cmd_GetArg(1)));
  return true;
}

// Written as "value >= minimum" so that a NaN, which fails every comparison, also becomes 0.01.
float AtLeastMinSensitivity(float value) { return value >= kMinSensitivity ? value : kMinSensitivity; }

// Stores the name as typed; an unknown one is only replaced when GamerProfile_ExecButtonConfig
// runs it. Nothing is rebound here.
void SetLayoutName(char* field, int size) {
  if (Cmd_Argc() < 2) return;
  const char* name = Cmd_GetArg(1);
  // Compared before the copy below overwrites the old name. Keys are released only for a real
  // change of layout, so that a key held under the old bindings does not stay down under the new
  // ones.
  if (I_stricmp(name, field) != 0) CL_ReleaseAllKeys(0);
  I_strncpy(field, name, size);
}

// Must be called before gpadEnabled is changed: it looks at the old state and sends neutral events
// only if the gamepad was in use, so held buttons and sticks do not stay active after it is
// switched off.
void ReleaseGamepad(int controller) {
  if (GamerProfile_Get(controller)->gpadEnabled) Gamepad_SendNeutralEvents(controller);
}

// Tells the server the current setting, for example automantle "1". Below CA_CONNECTED nothing is
// queued. The message always goes through local client 0, whichever controller owns the profile.
void SendAutoMantle(int controller) {
  char text[32];
  snprintf(text, sizeof(text), "automantle \"%d\"", GamerProfile_Get(controller)->autoMantle);
  if (CL_GetConnectionState(0) >= CA_CONNECTED) CL_AddReliableCommand(0, text);
}

// Writes only on a difference, so calling it every frame does not set an unchanged variable again.
// A variable that does not exist is skipped.
void SetDvarBoolIfDiffers(uint32_t hash, bool value) {
  Dvar* dvar = Dvar_FindByHash(hash);
  if (dvar && Dvar_GetBool(dvar) != value) Dvar_SetBool(dvar, value);
}

void SetDvarIntIfExists(uint32_t hash, int value) {
  if (Dvar* dvar = Dvar_FindByHash(hash)) Dvar_SetInt(dvar, value);
}

// Returns true only when the variable was really written, which lets the caller do costly
// follow-up work just for a change. A missing variable counts as unchanged.
bool SetDvarFloatIfDiffers(uint32_t hash, float value) {
  Dvar* dvar = Dvar_FindByHash(hash);
  if (!dvar || Dvar_GetFloat(dvar) == value) return false;
  Dvar_SetFloat(dvar, value);
  return true;
}

// Commands

void Profile_MenuDvarsSetup_f() { GamerProfile_MenuDvarsSetup(Cmd_ControllerIndex()); }
void Profile_MenuDvarsFinish_f() { GamerProfile_MenuDvarsFinish(Cmd_ControllerIndex()); }

// One number serves both axes: "2.5" sets pitch and yaw to 2.5, and "0" sets both to 0.01.
void Profile_SetViewSensitivity_f() {
  float value;
  if (!ArgumentFloat(&value)) return;
  GamerProfile* profile = CommandProfile();
  profile->viewSensitivityPitch = AtLeastMinSensitivity(value);
  profile->viewSensitivityYaw = AtLeastMinSensitivity(value);
}

void Profile_SetViewSensitivityPitch_f() {
  float value;
  if (ArgumentFloat(&value)) CommandProfile()->viewSensitivityPitch = AtLeastMinSensitivity(value);
}

void Profile_SetViewSensitivityYaw_f() {
  float value;
  if (ArgumentFloat(&value)) CommandProfile()->viewSensitivityYaw = AtLeastMinSensitivity(value);
}

void Profile_SetButtonsConfig_f() {
  GamerProfile* profile = CommandProfile();
  // The size is taken here, where the field is still an array; inside SetLayoutName it is only a
  // pointer.
  SetLayoutName(profile->gpadButtonsConfig, sizeof(profile->gpadButtonsConfig));
}

void Profile_SetSticksConfig_f() {
  GamerProfile* profile = CommandProfile();
  SetLayoutName(profile->gpadSticksConfig, sizeof(profile->gpadSticksConfig));
}

void Profile_SetVolume_f() {
  float value;
  if (!ArgumentFloat(&value)) return;
  // Kept within 0 to 1: "1.5" stores 1 and "-0.2" stores 0. GamerProfile_SyncDvarsFrame carries
  // the result to the volume variable.
  CommandProfile()->snd_volume = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

void Profile_ToggleAutoMantle_f() { GamerProfile_ToggleAutoMantle(Cmd_ControllerIndex()); }
void Profile_ToggleRenderColorBlind_f() { GamerProfile_ToggleRenderColorBlind(Cmd_ControllerIndex()); }

void Profile_ToggleEnableGamepad_f() {
  const int controller = Cmd_ControllerIndex();
  // Comes before the toggle because ReleaseGamepad needs the old value of gpadEnabled.
  ReleaseGamepad(controller);
  Toggle(&GamerProfile_Get(controller)->gpadEnabled, true);
}

// Keeps two command names known to the console while doing nothing.
void Profile_Nothing_f() {}

// The toggles and plain stores that the table below binds to a field.
struct ProfileFieldCommand {
  const char* name;
  uint8_t GamerProfile::*field;
  int action;  // 0 toggle, 1 set to 1, 2 set to 0
  // Handed to Cmd_AddCommand by address, so it lives in the static, non-const table and not in a
  // temporary.
  CmdFunction record;
};
// Only commands whose whole effect is one byte belong here. Auto mantle has its own handler
// because the server must be told, and the gamepad toggle because input must be released first.
ProfileFieldCommand s_fieldCommands[] = {
    {"profile_toggleInvertedPitch", &GamerProfile::invertedPitch, 0, {}},
    {"profile_toggleAutoAim", &GamerProfile::autoAim, 0, {}},
    {"profile_toggleLean", &GamerProfile::leanEnabled, 0, {}},
    {"profile_toggleAutoWeaponSwitch", &GamerProfile::autoWeaponSwitch, 0, {}},
    {"profile_SetHasEverPlayed_MainMenu", &GamerProfile::hasEverPlayed_MainMenu, 1, {}},
    {"profile_SetHasEverPlayed_SP", &GamerProfile::hasEverPlayed_SP, 1, {}},
    {"profile_SetSpeechReduced", &GamerProfile::speechReduced, 1, {}},
    {"profile_ClearSpeechReduced", &GamerProfile::speechReduced, 2, {}},
    {"profile_toggleCanSkipOffensiveMissions", &GamerProfile::canSkipOffensiveMissions, 0, {}},
    {"profile_toggleRumble", &GamerProfile::rumble, 0, {}},
    {"profile_togglePrivatePartyPrivacy", &GamerProfile::privatePartyOpen, 0, {}},
    {"profile_enableGamepad", &GamerProfile::gpadEnabled, 1, {}},
    {"profile_toggleAimAssistLockon", &GamerProfile::aimAssistLockon, 0, {}},
    {"profile_toggleAimAssistSlowdown", &GamerProfile::aimAssistSlowdown, 0, {}},
    {"profile_toggleDoubleTapDodge", &GamerProfile::doubleTapDodgeEnabled, 0, {}},
    {"profile_SetStartCRPLobby", &GamerProfile::mp_StartCRPLobby, 1, {}},
    {"profile_ClearStartCRPLobby", &GamerProfile::mp_StartCRPLobby, 2, {}},
};

// Shared by all rows above: argument 0 is the command's own name, and the row it matches gives the
// field and the action. A new row therefore needs no new handler.
void Profile_Field_f() {
  const char* name = Cmd_GetArg(0);
  for (const ProfileFieldCommand& command : s_fieldCommands) {
    if (I_stricmp(command.name, name) != 0) continue;
    uint8_t* flag = &(CommandProfile()->*command.field);
    if (command.action == 0) {
      // An argument is honoured, so "profile_toggleRumble 0" switches rumble off whatever it was,
      // while the bare command flips it.
      Toggle(flag, true);
    } else {
      *flag = command.action == 1;
    }
    return;
  }
}

struct ProfileCommand {
  const char* name;
  CmdHandler handler;
  CmdFunction record;
};
// Commands that need more than one byte stored, each with its own handler.
ProfileCommand s_commands[] = {
    {"profile_menuDvarsSetup", Profile_MenuDvarsSetup_f, {}},
    {"profile_menuDvarsFinish", Profile_MenuDvarsFinish_f, {}},
    {"profile_setViewSensitivity", Profile_SetViewSensitivity_f, {}},
    {"profile_setViewSensitivityPitch", Profile_SetViewSensitivityPitch_f, {}},
    {"profile_setViewSensitivityYaw", Profile_SetViewSensitivityYaw_f, {}},
    {"profile_setButtonsConfig", Profile_SetButtonsConfig_f, {}},
    {"profile_setSticksConfig", Profile_SetSticksConfig_f, {}},
    {"profile_toggleRenderColorBlind", Profile_ToggleRenderColorBlind_f, {}},
    {"profile_toggleAutoMantle", Profile_ToggleAutoMantle_f, {}},
    {"profile_setVolume", Profile_SetVolume_f, {}},
    {"profile_updatePatchNotesVersion", Profile_Nothing_f, {}},
    {"profile_updateGameInfosVersion", Profile_Nothing_f, {}},
    {"profile_toggleEnableGamepad", Profile_ToggleEnableGamepad_f, {}},
};

}  // namespace

void GamerProfile_RegisterDvars() {
  for (const ProfileDvarRow& row : kProfileDvars) {
    switch (row.type) {
      case 0: Dvar_RegisterFloat(row.hash, "", row.value, row.min, row.max, row.flags); break;
      case 1:
        Dvar_RegisterInt(row.hash, "", static_cast<int>(row.value), static_cast<int>(row.min), static_cast<int>(row.max),
                         row.flags);
        break;
      default: Dvar_RegisterBool(row.hash, "", row.value != 0.0f, row.flags); break;
    }
  }
}

void GamerProfile_RegisterCommands() {
  // Iterates by reference: the address of a copy's record would dangle once the loop moved on.
  for (ProfileCommand& command : s_commands) Cmd_AddCommand(command.name, command.handler, &command.record);
  for (ProfileFieldCommand& command : s_fieldCommands) Cmd_AddCommand(command.name, Profile_Field_f, &command.record);
}

// Queues the layout scripts for the current gamepad state. It has to be called again after a
// layout name or gpadEnabled changes, since the setters in this code do not call it.
void GamerProfile_ExecButtonConfig(int controller) {
  const GamerProfile* profile = GamerProfile_Get(controller);
  char text[64];
  if (profile->gpadEnabled) {
    // The longest known name has 31 characters, so the line needs 38 bytes with "exec ", the
    // newline and the terminator, and fits the 64-byte buffer.
    snprintf(text, sizeof(text), "exec %s\n", KnownConfig(profile->gpadButtonsConfig, kButtonConfigs));
    CmdBuf_AddText(0, text);
    snprintf(text, sizeof(text), "exec %s\n", KnownConfig(profile->gpadSticksConfig, kStickConfigs));
    CmdBuf_AddText(0, text);
    // Queued last, so its bindings win over any that the button or stick layout set for the same
    // key.
    CmdBuf_AddText(0, "exec buttons_menu_mp\n");
  } else {
    snprintf(text, sizeof(text), "exec %s\n", "buttons_unbind");
    CmdBuf_AddText(0, text);
  }
  if (LUI_IsRunning()) LUI_SendEvent(0, "button_config_updated");
}

// Pushes the stored settings out once, on request. Unlike GamerProfile_SyncDvarsFrame it writes
// variables without comparing them first.
void GamerProfile_ApplyViewportSettings(int controller) {
  Cmd_ExecuteString(0, controller, "resetViewport");
  const GamerProfile* profile = GamerProfile_Get(controller);
  SetDvarIntIfExists(GAMER_PROFILE_DVAR_PLAYLIST, profile->playlistSelection);
  FindGame_ResetPath();
  for (int i = 0; i < 4; i++) {
    if (Dvar* dvar = Dvar_FindByHash(GAMER_PROFILE_DVAR_SOUND_FLAGS[i])) Dvar_SetBool(dvar, profile->soundFlags[i] != 0);
  }
  SetDvarIntIfExists(GAMER_PROFILE_DVAR_SOUND_SETTING, profile->soundSetting);
  if (Dvar* dvar = Dvar_FindByHash(GAMER_PROFILE_DVAR_PUSH_TO_TALK)) Dvar_SetBool(dvar, profile->pushToTalk != 0);
}

// The profile is the master here: a value set directly on one of these variables is overwritten on
// the next call unless the profile was changed as well.
void GamerProfile_SyncDvarsFrame() {
  const GamerProfile* profile = GamerProfile_Get(CL_GetLocalClientControllerIndex(0));
  SetDvarBoolIfDiffers(GAMER_PROFILE_DVAR_SHOW_BLOOD, profile->showBlood != 0);
  SetDvarFloatIfDiffers(GAMER_PROFILE_DVAR_BLACK_LEVEL, profile->blacklevel);
  SetDvarFloatIfDiffers(GAMER_PROFILE_DVAR_VOLUME, profile->snd_volume);
  // Both results are taken before they are tested. Joining the two calls with || would skip the
  // vertical update whenever the horizontal one had changed.
  const bool x = SetDvarFloatIfDiffers(GAMER_PROFILE_DVAR_SAFE_AREA_X, profile->safeareaHorizontal);
  const bool y = SetDvarFloatIfDiffers(GAMER_PROFILE_DVAR_SAFE_AREA_Y, profile->safeareaVertical);
  // Runs once even if both safe area values moved, and not at all in a frame where neither did.
  if (x || y) CL_RebuildScreenMappings();
}

// The UI's toggles and setters

void GamerProfile_ToggleAutoAim(int controller, bool takeArgument) { Toggle(&GamerProfile_Get(controller)->autoAim, takeArgument); }
void GamerProfile_ToggleLean(int controller, bool takeArgument) { Toggle(&GamerProfile_Get(controller)->leanEnabled, takeArgument); }
void GamerProfile_TogglePrivatePartyOpen(int controller, bool takeArgument) {
  Toggle(&GamerProfile_Get(controller)->privatePartyOpen, takeArgument);
}
void GamerProfile_ToggleRumble(int controller, bool takeArgument) { Toggle(&GamerProfile_Get(controller)->rumble, takeArgument); }
void GamerProfile_ToggleAimAssistLockon(int controller, bool takeArgument) {
  Toggle(&GamerProfile_Get(controller)->aimAssistLockon, takeArgument);
}
void GamerProfile_ToggleAimAssistSlowdown(int controller, bool takeArgument) {
  Toggle(&GamerProfile_Get(controller)->aimAssistSlowdown, takeArgument);
}
void GamerProfile_ToggleAutoWeaponSwitch(int controller, bool takeArgument) {
  Toggle(&GamerProfile_Get(controller)->autoWeaponSwitch, takeArgument);
}
void GamerProfile_ToggleAutoMantle(int controller) {
  Toggle(&GamerProfile_Get(controller)->autoMantle, false);
  // Sent after the flip, because SendAutoMantle reads the value back from the record.
  SendAutoMantle(controller);
}
void GamerProfile_ToggleRenderColorBlind(int controller) { Toggle(&GamerProfile_Get(controller)->renderColorBlind, false); }
void GamerProfile_ToggleDisplayKillstreakCounter(int controller) {
  Toggle(&GamerProfile_Get(controller)->displayKillstreakCounter, false);
}
void GamerProfile_ToggleDisplayMedalSplashes(int controller) { Toggle(&GamerProfile_Get(controller)->displayMedalSplashes, false); }
void GamerProfile_ToggleDisplayWeaponEmblems(int controller) { Toggle(&GamerProfile_Get(controller)->displayWeaponEmblems, false); }
void GamerProfile_SetInvertedPitch(int controller, bool value) { GamerProfile_Get(controller)->invertedPitch = value; }
void GamerProfile_SetGamepadEnabled(int controller, bool value) {
  // Has to precede the store; with gpadEnabled already cleared, ReleaseGamepad would send nothing.
  ReleaseGamepad(controller);
  GamerProfile_Get(controller)->gpadEnabled = value;
}
void GamerProfile_SetPlaylistSelection(int controller, int value) { GamerProfile_Get(controller)->playlistSelection = value; }
void GamerProfile_MenuDvarsSetup(int controller) {
  const GamerProfile* profile = GamerProfile_Get(controller);
  for (const MenuCopy& copy : kMenuCopies) SetDvarBoolIfDiffers(copy.hash, profile->*copy.field != 0);
}
// Copies all five variables back without checking for a change, so GamerProfile_MenuDvarsSetup
// must have run first, or old variable values replace the profile's. It does not save.
void GamerProfile_MenuDvarsFinish(int controller) {
  GamerProfile* profile = GamerProfile_Get(controller);
  for (const MenuCopy& copy : kMenuCopies) profile->*copy.field = Dvar_GetBoolByHash(copy.hash);
}
void GamerProfile_AcceptEULA(int controller) {
  GamerProfile_Get(controller)->acceptedEULA = 1;
  GamerProfile_Save(controller);
}
void GamerProfile_SetIntroMovieViewed(int controller, int movie) {
  GamerProfile* profile = GamerProfile_Get(controller);
  // introMoviesViewed is one byte with a bit per movie, hence the range 0 to 7. A profile that is
  // not loaded is left untouched.
  if (!profile->loaded || movie < 0 || movie > 7) return;
  // Movie 3 sets bit 0x08 and keeps the others, so marking a movie twice does no harm.
  profile->introMoviesViewed |= static_cast<uint8_t>(1u << movie);
  GamerProfile_Save(controller);
}
void GamerProfile_SetPercentCompleteMP(int controller, int value) {
  GamerProfile* profile = GamerProfile_Get(controller);
  // An unchanged value returns early and so avoids a needless save.
  if (profile->percentcompletemp == value) return;
  profile->percentcompletemp = value;
  GamerProfile_Save(controller);
}

// Getters

bool GamerProfile_IsLoaded(int controller) { return GamerProfile_Get(controller)->loaded != 0; }
bool GamerProfile_IsPitchInverted(int controller) { return GamerProfile_Get(controller)->invertedPitch != 0; }
bool GamerProfile_GetInvertedPitch(int controller) { return GamerProfile_IsPitchInverted(controller); }
bool GamerProfile_IsRenderColorBlind(int controller) { return GamerProfile_Get(controller)->renderColorBlind != 0; }
bool GamerProfile_IsGamepadEnabled(int controller) { return GamerProfile_Get(controller)->gpadEnabled != 0; }
bool GamerProfile_IsRumbleEnabled(int controller) { return GamerProfile_Get(controller)->rumble != 0; }
bool GamerProfile_IsPrivatePartyOpen(int controller) { return GamerProfile_Get(controller)->privatePartyOpen != 0; }
bool GamerProfile_HasAcceptedEULA(int controller) { return GamerProfile_Get(controller)->acceptedEULA != 0; }
bool GamerProfile_GetAimAssistLockon(int controller) { return GamerProfile_Get(controller)->aimAssistLockon != 0; }
bool GamerProfile_GetAimAssistSlowdown(int controller) { return GamerProfile_Get(controller)->aimAssistSlowdown != 0; }
int GamerProfile_GetAutoMantle(int controller) { return GamerProfile_Get(controller)->autoMantle; }
bool GamerProfile_GetAutoWeaponSwitch(int controller) { return GamerProfile_Get(controller)->autoWeaponSwitch != 0; }
bool GamerProfile_GetDoubleTapDodge(int controller) { return GamerProfile_Get(controller)->doubleTapDodgeEnabled != 0; }
bool GamerProfile_WantsDisplayKillstreakCounter(int controller) {
  return GamerProfile_Get(controller)->displayKillstreakCounter != 0;
}
bool GamerProfile_WantsDisplayMedalSplashes(int controller) { return GamerProfile_Get(controller)->displayMedalSplashes != 0; }
bool GamerProfile_ShouldDisplayWeaponEmblems(int controller) { return GamerProfile_Get(controller)->displayWeaponEmblems != 0; }
int GamerProfile_GetPlaylistSelection(int controller) { return GamerProfile_Get(controller)->playlistSelection; }
bool GamerProfile_GetIntroMovieViewed(int controller, int movie) {
  // The range test comes first, so an invalid index gives false and is never used as a shift
  // count. With 0x0A stored, movie 3 gives 1 and movie 2 gives 0.
  return movie >= 0 && movie < 8 && (GamerProfile_Get(controller)->introMoviesViewed >> movie & 1);
}
bool GamerProfile_NeedToDeleteSaveData(int) { return false; }
void GamerProfile_DeleteProfile(int) {}
