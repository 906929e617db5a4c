#pragma once
// A level's exploders (one-shot effects and sounds grouped by number, fired by an entity event)
// and its ambient sounds (looping ones and ones repeated at random intervals). The level's
// effect script fills the tables; the client game's frame keeps the ambient sounds going.

#include <cstdint>

struct EffectDef;
struct EntityState;
struct SndAliasList;

constexpr int CG_MAX_EXPLODERS = 256;
// Each range of sound entity numbers holds its table whole: 2048 and 2049 are the first-person
// hands, reactive entities start at 3072, dynamic ambience at 3328.
constexpr int CG_LOOP_SOUND_ENTITY = 2050;
constexpr int CG_MAX_LOOP_SOUNDS = 1022;  // entities 2050 to 3071
constexpr int CG_INTERVAL_SOUND_ENTITY = 3088;
constexpr int CG_MAX_INTERVAL_SOUNDS = 240;  // entities 3088 to 3327
constexpr int CG_MAX_PENDING_EXPLODER_SOUNDS = 64;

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

struct LoopSound {
  float origin[3];
  SndAliasList* sound;
  float angles[3];
};

struct IntervalSound {
  float origin[3];
  float angles[3];
  SndAliasList* sound;
  int32_t minDelay;
  int32_t maxDelay;
  int32_t nextTime;  // 0 not scheduled
};

// The effect script's tables. False when the table is full.
void CG_ClearLevelEffectTables();
// The exploders with the pending sounds, as a load of the scripts starts.
void CG_ClearExploders();
// The loop and interval sounds with the pending sounds, as the level's effects shut down.
void CG_ClearAmbientSounds();
bool CG_AddExploderEntry(const ExploderEntry& entry);
bool CG_AddLoopSound(const float* origin, SndAliasList* sound, const float* angles = nullptr);
bool CG_AddIntervalSound(const float* origin, SndAliasList* sound, int32_t minDelay, int32_t maxDelay,
                         const float* angles = nullptr);
int CG_GetExploderCount();
const ExploderEntry* CG_GetExploder(int index);
int CG_GetLoopSoundCount();
// Read without a count check, as the sound system asks for any number of its range.
const LoopSound* CG_GetLoopSoundRecord(int index);
const IntervalSound* CG_GetIntervalSoundRecord(int index);

void CG_FireExploder(int localClient, const EntityState* es, int exploder);
void CG_UpdateAmbientSounds(int localClient);
// The effect script's frame step: pending exploder sounds whose time came play.
void CG_PlayPendingExploderSounds(int localClient);
const PendingExploderSound* CG_GetPendingExploderSounds(bool* pending);
const IntervalSound* CG_GetIntervalSound(int index);
