#pragma once
// Mixes: sound submixes that lower or raise whole volume-mod groups for a while. The levels of
// every active mix are multiplied into one level per group, faded onto the group.

#include <cstdint>

#include "sound/snd_buses.h"

constexpr int SND_MAX_MIXES = 16;
// Updates closer together than this do nothing; the next one advances by the whole time.
constexpr uint32_t SND_MIX_UPDATE_MS = 21;
constexpr int SND_MIX_GROUP_FADE_MS = 20;
// An override's group that stands for every group.
constexpr uint32_t SND_MIX_OVERRIDE_ALL_GROUPS = 0xFFFFFFFEu;

enum SndMixState : uint32_t {
  SND_MIX_FREE = 0,
  SND_MIX_ACTIVE = 1,
  SND_MIX_RELEASING = 2,
};

struct SndMixEntry {
  uint32_t state;  // SndMixState
  uint32_t releaseMs;
  float current;
  float goal;
  float step;  // per ms
};

struct SndMix {
  uint32_t name;  // script string id; one reference held while in use
  uint32_t state;  // SndMixState
  SndMixEntry groups[SND_MAX_VOLMOD_GROUPS];
  float strength;
  float strengthGoal;
  float strengthStep;  // per ms
  uint32_t hold;  // a held mix is not released by the release-all nor the by-name release
};

void SND_InitMixes();
void SND_ClearMixes();
// time -1 takes each submix entry's attack time; overrides set groups over the given time.
void SND_StartMix(uint32_t name, int timeMs, float scale, int overrideCount, const uint32_t* overrideGroups,
                  const float* overrideValues);
void SND_StartMixByName(const char* name);
void SND_SetMixStrength(uint32_t name, float strength, int timeMs);
// time -1 takes each entry's own release time.
void SND_ReleaseAllMixes(int timeMs);
void SND_ReleaseMix(uint32_t name, int timeMs);
void SND_ReleaseMixByName(const char* name);
void SND_HoldMix(uint32_t name);
void SND_UnholdMix(uint32_t name);
// Once per sound frame.
void SND_UpdateMixes();
const SndMix* SND_GetMix(int index);
