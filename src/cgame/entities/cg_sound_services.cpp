// The client game's answers to the sound system, by the names the sound system asks for them.

#include "cgame/art/cg_level_sounds.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/weapons/cg_fire_sounds.h"
#include "sound/env/snd_context.h"

void CG_PlayDelayedSound(int delayMs, int localClient, int entityNumber, const float* origin, SndAliasList* aliasList,
                         float volume, float pitch) {
  // Without a list or a position nothing is queued, so the sound is dropped now and not when the
  // delay ends.
  if (!aliasList || !origin) return;
  CG_PlaySoundDelayed(delayMs, localClient, entityNumber, origin, aliasList, volume, pitch);
}

SndAliasList* CG_GetMantleSoundAlias(int mantle) { return CG_GetMantleSound(mantle); }

float CG_GetMantleSoundDelay(int mantle) { return CG_GetMantleSoundTime(mantle); }

int32_t CG_PlayEntitySoundFlagged(int localClient, int entityNumber, const float* position, SndAliasList* aliasList,
                                  float volume, float pitch) {
  // No test is needed here: the callee answers a null reference or an empty list with -1.
  return CG_PlaySoundFlagged(localClient, entityNumber, position, aliasList, volume, pitch);
}

bool CG_GetEntityOriginAndAxis(int localClient, int entityNumber, float origin[3], float axis[3][3]) {
  // The callee takes the local client as an unused parameter, so the entity number alone chooses
  // the placement, and numbers from 2048 reach the ambient pseudo entities too.
  return CG_GetSoundEntityOrientation(localClient, entityNumber, origin, axis);
}

void CG_SetSoundContext(const char* name) { SND_SetGlobalSoundContext(name); }

void CG_ClearSoundContext() { SND_ClearGlobalSoundContext(); }
