/*
 * Turns a shellshock text file into a ShellshockParms record, with a set of dvars as the stage
 * between. The settings must be registered first; loading a file then writes its keys into them,
 * and a separate call converts the current values into a record. Since there is only one set of
 * settings, each file's values must be copied out before the next file is loaded. Nothing here
 * ties a name to a record index: the caller picks the record and passes it in.
 */
#include "bgame/bg_shellshock.h"

#include <cfloat>
#include <cmath>

#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/text/q_string.h"
#include "database/db_rawfile.h"

namespace {

constexpr uint32_t SHOCK_FLAGS = 0x10004;

// Dvar name hashes. The same constant registers a setting, admits it in a file and reads it back,
// so a new setting needs an entry here, in s_shockSettings and in the registration.
enum : uint32_t {
  SHOCK_SCREEN_BLEND = 0x03C6B825,
  SHOCK_SCREEN_FADE = 0x32D2F383,
  SHOCK_SCREEN_BLUR = 0x98F66C42,
  SHOCK_SCREEN_BLUR_FADE = 0xAB919F05,
  SHOCK_SCREEN_TYPE = 0x3418316E,
  SHOCK_SCREEN_HOLD = 0xFDDC0708,
  SHOCK_VIEW_KICK_PERIOD = 0x2269A698,
  SHOCK_VIEW_KICK_RADIUS = 0x27EAB9A5,
  SHOCK_SOUND = 0x5C34AC41,
  SHOCK_SOUND_LOOP = 0x525FF3B5,
  SHOCK_SOUND_LOOP_SILENT = 0x7EF91DC4,
  SHOCK_SOUND_END = 0xA15F1506,
  SHOCK_SOUND_END_ABORT = 0x5088D0AC,
  SHOCK_SOUND_FADE_IN = 0x96A9A6D5,
  SHOCK_SOUND_FADE_OUT = 0x5FF7B514,
  SHOCK_SOUND_DRY = 0xB766F6A0,
  SHOCK_SOUND_WET = 0x71A6A1A9,
  SHOCK_SOUND_ROOM = 0x693EFB7E,
  SHOCK_SOUND_END_TIME = 0xD8F392F5,
  SHOCK_SOUND_LOOP_END_DELAY = 0x030591AE,
  SHOCK_SOUND_MOD_END_DELAY = 0x6FF0B587,
  SHOCK_SOUND_SUBMIX = 0xA1704B19,
  SHOCK_LOOK_CONTROL = 0x1722F86A,
  SHOCK_LOOK_FADE = 0xC1BCF7CE,
  SHOCK_LOOK_SPEED = 0x22D13089,
  SHOCK_LOOK_MAX_PITCH = 0xCB7FB1E8,
  SHOCK_LOOK_MAX_YAW = 0x3812B491,
  SHOCK_MOVEMENT = 0x15210989,
  SHOCK_UNUSED = 0x953B1D1E,  // read from the files, feeds no field
};

// The keys a shellshock file may set, in the order they are read.
const DvarListEntry s_shockSettings[SHELLSHOCK_SETTING_COUNT] = {
    {SHOCK_SCREEN_TYPE, 0, ""},        {SHOCK_SCREEN_FADE, 0, ""},         {SHOCK_SCREEN_BLEND, 0, ""},
    {SHOCK_SCREEN_BLUR, 0, ""},        {SHOCK_SCREEN_BLUR_FADE, 0, ""},    {SHOCK_VIEW_KICK_PERIOD, 0, ""},
    {SHOCK_VIEW_KICK_RADIUS, 0, ""},   {SHOCK_UNUSED, 0, ""},              {SHOCK_SOUND_LOOP, 0, ""},
    {SHOCK_SOUND_LOOP_SILENT, 0, ""},  {SHOCK_SOUND_END, 0, ""},           {SHOCK_SOUND_END_ABORT, 0, ""},
    {SHOCK_SOUND, 0, ""},              {SHOCK_SOUND_FADE_IN, 0, ""},       {SHOCK_SOUND_FADE_OUT, 0, ""},
    {SHOCK_SOUND_LOOP_END_DELAY, 0, ""}, {SHOCK_SOUND_MOD_END_DELAY, 0, ""}, {SHOCK_SOUND_ROOM, 0, ""},
    {SHOCK_SOUND_DRY, 0, ""},          {SHOCK_SOUND_WET, 0, ""},           {SHOCK_SOUND_END_TIME, 0, ""},
    {SHOCK_SOUND_SUBMIX, 0, ""},       {SHOCK_LOOK_CONTROL, 0, ""},        {SHOCK_LOOK_MAX_PITCH, 0, ""},
    {SHOCK_LOOK_MAX_YAW, 0, ""},       {SHOCK_LOOK_SPEED, 0, ""},          {SHOCK_LOOK_FADE, 0, ""},
    {SHOCK_MOVEMENT, 0, ""},           {SHOCK_SCREEN_HOLD, 0, ""},
};

// The order must match ShellshockScreenType, because the enum setting is read back as an integer
// and stored directly in screenType. The null entry ends the list, as no count is passed with it.
const char* const s_screenTypes[] = {"blurred", "flashed", "none", nullptr};
constexpr int32_t SHOCK_DEFAULT_HOLD_MSEC = 3000;

// Static storage, so a record that has not been filled reads as zeros and empty strings.
ShellshockParms s_shellshocks[SHELLSHOCK_RECORD_COUNT];

// Ties the scratch buffer to a scope, so every return path gives it back. Copying is deleted
// because a second owner would end the same buffer twice.
struct ShockScratch {
  ScratchBuffer buffer{};
  ShockScratch() { Scratch_Begin(&buffer, SHELLSHOCK_FILE_SIZE); }
  ~ShockScratch() { Scratch_End(&buffer); }
  ShockScratch(const ShockScratch&) = delete;
  ShockScratch& operator=(const ShockScratch&) = delete;
  char* Text() { return static_cast<char*>(Scratch_GetBuffer(&buffer)); }
};

float Value(uint32_t hash) { return Dvar_GetFloatByHash(hash); }
// Rounds halves upward for either sign: 2.5 gives 3 and -2.5 gives -2.
int32_t Round(float x) { return static_cast<int32_t>(std::floor(x + 0.5f)); }
// Seconds to milliseconds, keeping zero and negative values: -3.0 gives -3000.
int32_t Msec(uint32_t hash) { return Round(Value(hash) * 1000.0f); }
// Times that must not be 0: at least one millisecond.
int32_t MsecAtLeastOne(uint32_t hash) { return Round(std::fmax(0.001f, Value(hash)) * 1000.0f); }

// Callers pass sizeof the destination array, so the limit follows the field: 65 for sound names,
// 16 for the room type.
void CopyText(char* out, int size, uint32_t hash) { I_strncpy(out, Dvar_GetStringByHash(hash), size); }

}  // namespace

// Gives each setting its type, default and range; times are in seconds here and become
// milliseconds only in the record.
void BG_RegisterShellshockSettings() {
  const uint32_t f = SHOCK_FLAGS;
  Dvar_RegisterEnum(SHOCK_SCREEN_TYPE, "", s_screenTypes, SHELLSHOCK_SCREEN_BLURRED, f);
  Dvar_RegisterFloat(SHOCK_SCREEN_FADE, "", 0.4f, 0.0f, 10.0f, f);
  Dvar_RegisterFloat(SHOCK_SCREEN_BLEND, "", 1.0f, 0.0f, 1000.0f, f);
  Dvar_RegisterFloat(SHOCK_SCREEN_BLUR, "", 1.0f, 0.0f, 1000.0f, f);
  Dvar_RegisterFloat(SHOCK_SCREEN_BLUR_FADE, "", 1.0f, 0.0f, 1000.0f, f);
  Dvar_RegisterFloat(SHOCK_VIEW_KICK_PERIOD, "", 0.75f, 0.0f, 1000.0f, f);
  Dvar_RegisterFloat(SHOCK_VIEW_KICK_RADIUS, "", 0.05f, 0.0f, 1.0f, f);
  Dvar_RegisterFloat(SHOCK_UNUSED, "", 3.0f, 0.0f, 1000.0f, f);
  Dvar_RegisterString(SHOCK_SOUND_LOOP, "", "shellshock_loop", f);
  Dvar_RegisterString(SHOCK_SOUND_LOOP_SILENT, "", "shellshock_loop_silent", f);
  Dvar_RegisterString(SHOCK_SOUND_END, "", "shellshock_end", f);
  Dvar_RegisterString(SHOCK_SOUND_END_ABORT, "", "shellshock_end_abort", f);
  Dvar_RegisterBool(SHOCK_SOUND, "", true, f);
  Dvar_RegisterFloat(SHOCK_SOUND_FADE_IN, "", 0.25f, 0.0f, 1000.0f, f);
  Dvar_RegisterFloat(SHOCK_SOUND_FADE_OUT, "", 2.5f, 0.0f, 1000.0f, f);
  Dvar_RegisterFloat(SHOCK_SOUND_LOOP_END_DELAY, "", 1.5f, 0.0f, 1000.0f, f);
  // The range goes below zero, so this delay and the end time further down are converted without a
  // lower clamp.
  Dvar_RegisterFloat(SHOCK_SOUND_MOD_END_DELAY, "", -3.0f, -10.0f, 1000.0f, f);
  Dvar_RegisterString(SHOCK_SOUND_ROOM, "", "default", f);
  Dvar_RegisterFloat(SHOCK_SOUND_DRY, "", 1.0f, 0.0f, 1.0f, f);
  Dvar_RegisterFloat(SHOCK_SOUND_WET, "", 0.5f, 0.0f, 1.0f, f);
  Dvar_RegisterFloat(SHOCK_SOUND_END_TIME, "", 2.0f, -1000.0f, 1000.0f, f);
  Dvar_RegisterString(SHOCK_SOUND_SUBMIX, "", "", f);
  Dvar_RegisterBool(SHOCK_LOOK_CONTROL, "", true, f);
  Dvar_RegisterFloat(SHOCK_LOOK_MAX_PITCH, "", 90.0f, 0.0f, FLT_MAX, f);
  Dvar_RegisterFloat(SHOCK_LOOK_MAX_YAW, "", 90.0f, 0.0f, FLT_MAX, f);
  Dvar_RegisterFloat(SHOCK_LOOK_SPEED, "", 0.5f, 0.0f, 2.0f, f);
  Dvar_RegisterFloat(SHOCK_LOOK_FADE, "", 2.0f, 0.001f, 1000.0f, f);
  Dvar_RegisterBool(SHOCK_MOVEMENT, "", true, f);
  // The default of -1 means no hold time was chosen; the conversion replaces it with
  // SHOCK_DEFAULT_HOLD_MSEC.
  Dvar_RegisterFloat(SHOCK_SCREEN_HOLD, "", -1.0f, -1.0f, 1000.0f, f);
}

// The text may lie in the scratch buffer, so it is parsed before the function returns and the
// buffer is released.
bool BG_LoadShellshockFile(const char* name) {
  char path[256];
  ShockScratch scratch;
  const char* text = nullptr;
  if (name && I_snprintf(path, sizeof(path), "shock/%s.shock", name) >= 0) {
    text = DB_ReadRawFile(path, scratch.Text(), SHELLSHOCK_FILE_SIZE);
  }
  // Reached for a null name, a path that failed to format or a file that could not be read. path
  // is rewritten as well, so the parser is given the name of the file the text came from.
  if (!text) {
    I_strncpy(path, "shock/default.shock", sizeof(path));
    text = DB_ReadRawFile(path, scratch.Text(), SHELLSHOCK_FILE_SIZE);
  }
  // Neither file was read: the settings keep whatever values they had before the call.
  if (!text) return false;
  Dvar_LoadListFromTextPartial(s_shockSettings, SHELLSHOCK_SETTING_COUNT, text, path);
  return true;
}

// Reads the live settings and overwrites every field of the record, so nothing from an earlier
// shellshock stays behind.
void BG_SetShellshockParmsFromSettings(ShellshockParms* p) {
  p->screenBlendTime = MsecAtLeastOne(SHOCK_SCREEN_BLEND);
  p->screenFadeTime = MsecAtLeastOne(SHOCK_SCREEN_FADE);
  p->screenBlurTime = Msec(SHOCK_SCREEN_BLUR);
  p->screenBlurFadeTime = Msec(SHOCK_SCREEN_BLUR_FADE);
  p->screenType = static_cast<uint32_t>(Dvar_GetIntByHash(SHOCK_SCREEN_TYPE));
  // Zero is a valid choice and becomes 1 ms; a negative value selects 3000 ms.
  p->screenHoldTime = Value(SHOCK_SCREEN_HOLD) >= 0.0f ? MsecAtLeastOne(SHOCK_SCREEN_HOLD) : SHOCK_DEFAULT_HOLD_MSEC;
  // Cycles per millisecond from a period in seconds: 0.75 gives about 0.00133. The floor of 0.001
  // avoids a division by zero and caps the rate at 1.
  p->viewKickRate = 0.001f / std::fmax(0.001f, Value(SHOCK_VIEW_KICK_PERIOD));
  p->viewKickRadius = Value(SHOCK_VIEW_KICK_RADIUS);
  p->soundEnabled = Dvar_GetBoolByHash(SHOCK_SOUND);
  CopyText(p->loopSound, sizeof(p->loopSound), SHOCK_SOUND_LOOP);
  CopyText(p->loopSilentSound, sizeof(p->loopSilentSound), SHOCK_SOUND_LOOP_SILENT);
  CopyText(p->endSound, sizeof(p->endSound), SHOCK_SOUND_END);
  CopyText(p->endAbortSound, sizeof(p->endAbortSound), SHOCK_SOUND_END_ABORT);
  p->soundFadeInTime = MsecAtLeastOne(SHOCK_SOUND_FADE_IN);
  p->soundFadeOutTime = MsecAtLeastOne(SHOCK_SOUND_FADE_OUT);
  p->soundDrySend = Value(SHOCK_SOUND_DRY);
  p->soundWetSend = Value(SHOCK_SOUND_WET);
  CopyText(p->soundRoomType, sizeof(p->soundRoomType), SHOCK_SOUND_ROOM);
  p->soundEndTime = Msec(SHOCK_SOUND_END_TIME);
  p->soundLoopEndDelay = MsecAtLeastOne(SHOCK_SOUND_LOOP_END_DELAY);
  p->soundModEndDelay = Msec(SHOCK_SOUND_MOD_END_DELAY);
  CopyText(p->soundSubmix, sizeof(p->soundSubmix), SHOCK_SOUND_SUBMIX);
  p->lookControl = Dvar_GetBoolByHash(SHOCK_LOOK_CONTROL);
  // The registered minimum of 0.001 s rounds to 1 ms, so the plain conversion is used.
  p->lookFadeTime = Msec(SHOCK_LOOK_FADE);
  p->lookSpeedScale = Value(SHOCK_LOOK_SPEED);
  p->lookMaxPitch = Value(SHOCK_LOOK_MAX_PITCH);
  p->lookMaxYaw = Value(SHOCK_LOOK_MAX_YAW);
  p->slowMovement = Dvar_GetBoolByHash(SHOCK_MOVEMENT);
}

// Returns a pointer into the shared table, never null, so writes through it change the record for
// all readers. With 16 records, both -1 and 16 give record 0, which a caller cannot tell from a
// real request for it.
ShellshockParms* BG_GetShellshockParms(int index) {
  return &s_shellshocks[index >= 0 && index < SHELLSHOCK_RECORD_COUNT ? index : 0];
}
