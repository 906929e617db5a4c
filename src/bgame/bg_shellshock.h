#pragma once
// Shellshock parameters: a numbered record per shellshock in use, filled from its shellshock
// file ("shock/%s.shock") through the shellshock settings when the level registers its
// shellshock names.

#include <cstdint>

constexpr int SHELLSHOCK_RECORD_COUNT = 16;
constexpr int SHELLSHOCK_SETTING_COUNT = 29;
constexpr uint32_t SHELLSHOCK_FILE_SIZE = 0x18000;
constexpr int SHELLSHOCK_SOUND_NAME_SIZE = 64;
constexpr int SHELLSHOCK_ROOM_NAME_SIZE = 16;

enum ShellshockScreenType : uint32_t {
  SHELLSHOCK_SCREEN_BLURRED,
  SHELLSHOCK_SCREEN_FLASHED,
  SHELLSHOCK_SCREEN_NONE,
};

struct ShellshockParms {
  int32_t screenBlendTime;  // ms
  int32_t screenFadeTime;
  int32_t screenBlurTime;
  int32_t screenBlurFadeTime;
  uint32_t screenType;  // ShellshockScreenType
  int32_t screenHoldTime;
  float viewKickRate;
  float viewKickRadius;
  uint8_t soundEnabled;
  // Sound names keep all their characters and a terminator.
  char loopSound[SHELLSHOCK_SOUND_NAME_SIZE + 1];
  char loopSilentSound[SHELLSHOCK_SOUND_NAME_SIZE + 1];
  char endSound[SHELLSHOCK_SOUND_NAME_SIZE + 1];
  char endAbortSound[SHELLSHOCK_SOUND_NAME_SIZE + 1];
  int32_t soundFadeInTime;
  int32_t soundFadeOutTime;
  float soundDrySend;
  float soundWetSend;
  char soundRoomType[SHELLSHOCK_ROOM_NAME_SIZE];
  int32_t soundEndTime;
  int32_t soundLoopEndDelay;
  int32_t soundModEndDelay;
  char soundSubmix[SHELLSHOCK_SOUND_NAME_SIZE + 1];
  uint8_t lookControl;
  int32_t lookFadeTime;
  float lookSpeedScale;
  float lookMaxPitch;
  float lookMaxYaw;
  uint8_t slowMovement;  // movement is slowed while it is set
};

void BG_RegisterShellshockSettings();
// Resets the shellshock settings and applies "shock/<name>.shock", or "shock/default.shock"
// when it is missing; false when neither exists.
bool BG_LoadShellshockFile(const char* name);
void BG_SetShellshockParmsFromSettings(ShellshockParms* parms);
// An index outside the records reads record 0.
ShellshockParms* BG_GetShellshockParms(int index);
