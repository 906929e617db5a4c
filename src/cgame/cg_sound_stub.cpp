#include "cgame/cg_sound.h"

#include "sound/env/snd_ambience.h"

// Not built yet: only the world and the dynamic ambience's sound records have a placement, no
// player view; durations go nowhere.
bool CG_GetEntityOriginAndAxis(int, int entityNumber, float origin[3], float axis[3][3]) {
  if (entityNumber >= 3328 && entityNumber < 3360) return SND_GetAmbientSoundOrigin(entityNumber - 3328, origin, axis);
  if (entityNumber != 2046) return false;
  for (int i = 0; i < 3; i++) {
    origin[i] = 0.0f;
    for (int j = 0; j < 3; j++) axis[i][j] = i == j ? 1.0f : 0.0f;
  }
  return true;
}
void CG_EntitySoundDuration(int32_t, uint64_t) {}
void CG_PlaySoundAtPoint(int, int, const float*, const SndAliasList*, int32_t) {}
void CG_PlaySoundDeferred(int, const float*, const SndAliasList*, int32_t) {}
bool CG_GetListenerView(int, int*, float*, float (*)[3], float*) { return false; }
SndContext* CG_GetSoundContextAtPoint(const float*) { return nullptr; }
int CG_GetViewWaterLevel(int) { return 0; }
void CG_PlayDelayedSound(int, int, int, const float*, SndAliasList*, float, float) {}
