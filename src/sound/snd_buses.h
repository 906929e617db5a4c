#pragma once
// The mixer's routing as the sound data files configure it: the DSP buses (voice limits and
// stealing policy per bus) and the volume-mod groups, with the fades that move their volumes.

#include <cstdint>

constexpr int SND_MAX_VOICES = 174;
constexpr int SND_MAX_DSP_BUSES = 32;
constexpr int SND_DSP_BUS_NAME_CHARS = 20;
constexpr int SND_MAX_VOLMOD_GROUPS = 180;
constexpr int SND_VOLMOD_GROUP_NAME_CHARS = 64;
// The scratch buffer a sound data file is read into.
constexpr uint32_t SND_DATA_FILE_SCRATCH = 0x18000;

constexpr const char* SND_DSP_BUS_FILE = "sounddata/dspbuses.csv";
constexpr const char* SND_VOLMOD_GROUP_FILE = "sounddata/volumemodgroups.def";

// Stealing policy of a bus whose voices are all in use.
enum SndBusPolicy : uint32_t {
  SND_BUS_POLICY_NONE = 0,
  SND_BUS_POLICY_REPLACE_QUIETER = 1,
  SND_BUS_POLICY_REPLACE_OLDEST = 2,
};

// A volume ramp: rate is the change per millisecond (negative when falling); progress runs
// 0 to 1 (from 1 when falling); curved follows the decibel curve.
struct SndFade {
  float current;
  float target;
  float rate;
  float progress;
  float range;
  uint32_t curved;
};

inline float SND_Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A linear fade resting at value.
inline SndFade SND_StillFade(float value) { return SndFade{value, value, 1.0f, 0.0f, 0.0f, 0}; }

struct SndDspBus {
  char name[SND_DSP_BUS_NAME_CHARS + 1];
  uint32_t policy;
  uint32_t maxVoices;  // 1 to 174
  uint32_t activeVoices;
};

struct SndVolModGroup {
  char name[SND_VOLMOD_GROUP_NAME_CHARS + 1];
  float level;   // the group fade's start and reset value
  float volume;  // a constant factor on the group's voices
  int32_t value3;  // not 0: the group is exempt from mixes
};

// The groups whose aliases the profile's mute settings keep from starting.
enum SndSpecialGroup {
  SND_GROUP_HIT_MARKER,
  SND_GROUP_DIALOG,
  SND_GROUP_DIALOG_CRITICAL,
  SND_SPECIAL_GROUP_COUNT,
};

// Both files through the asset database; a missing file, a name too long, too many records or
// a blank group level are level-1 errors.
void SND_LoadDspBuses();
void SND_LoadVolModGroups();
// The same over a file's text (fileName names it in the errors).
void SND_ParseDspBuses(const char* text, const char* fileName);
void SND_ParseVolModGroups(const char* text, const char* fileName);
void SND_ClearBusesAndGroups();

// Look-ups by name without regard to case; -1 when none.
int SND_FindDspBus(const char* name);
int SND_GetDspBusCount();
SndDspBus* SND_GetDspBus(int index);
int SND_FindVolModGroup(const char* name);
int SND_GetVolModGroupCount();
SndVolModGroup* SND_GetVolModGroup(int index);
// The bus named "music", -1 when the file names none.
int SND_GetMusicBus();
int SND_GetSpecialGroup(SndSpecialGroup which);

// Every bus fade at 1.0 (rate 1, linear); every group fade at its level and the special groups
// found again.
void SND_ResetBusFades();
void SND_ResetGroupFades();
SndFade* SND_GetBusFade(int index);
SndFade* SND_GetGroupFade(int index);
float SND_GetBusTimescaleWeight(int index);
