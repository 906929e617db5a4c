#pragma once
// A level's exploders (one-shot effects and sounds grouped by number, fired by an entity event)
// and its ambient sounds (looping ones and ones repeated at random intervals). The level's
// effect script fills the tables; the client game's frame keeps the ambient sounds going.

#include <cstdint>

struct EffectDef;
struct EntityState;
struct SndAliasList;

constexpr int CG_MAX_EXPLODERS = 256;
constexpr int CG_MAX_LOOP_SOUNDS = 1040;      // entities 2048 to 3087
constexpr int CG_MAX_INTERVAL_SOUNDS = 1024;  // entities 3088 on
constexpr int CG_MAX_PENDING_EXPLODER_SOUNDS = 64;
constexpr int CG_LOOP_SOUND_ENTITY = 2048;
constexpr int CG_INTERVAL_SOUND_ENTITY = 3088;

struct ExploderEntry {
  int32_t exploder;
  float origin[3];
  float angles[3];
  int32_t delay;  // ms
  const EffectDef* effect;
  SndAliasList* sound;
};

struct PendingExploderSound {
  int localClient;
  int entityNum;
  float origin[3];
  SndAliasList* sound;
  int32_t playTime;  // 0 free
};

struct IntervalSound {
  float origin[3];
  SndAliasList* sound;
  int32_t minDelay;
  int32_t maxDelay;
  int32_t nextTime;  // 0 not scheduled
};

// The effect script's tables. False when the table is full.
void CG_ClearLevelEffectTables();
bool CG_AddExploderEntry(const ExploderEntry& entry);
bool CG_AddLoopSound(const float* origin, SndAliasList* sound);
bool CG_AddIntervalSound(const float* origin, SndAliasList* sound, int32_t minDelay, int32_t maxDelay);

void CG_FireExploder(int localClient, const EntityState* es, int exploder);
void CG_UpdateAmbientSounds(int localClient);
// The effect script's frame step: pending exploder sounds whose time came play.
void CG_PlayPendingExploderSounds(int localClient);
const PendingExploderSound* CG_GetPendingExploderSounds(bool* pending);
const IntervalSound* CG_GetIntervalSound(int index);
