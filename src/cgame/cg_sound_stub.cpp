#include "cgame/cg_sound.h"

// Not built yet: no player view; durations and point sounds go nowhere.

void CG_PlaySoundDeferred(int, const float*, const SndAliasList*, int32_t) {}
bool CG_GetListenerView(int, int*, float*, float (*)[3], float*) { return false; }
SndContext* CG_GetSoundContextAtPoint(const float*) { return nullptr; }
void CG_PlayDelayedSound(int, int, int, const float*, SndAliasList*, float, float) {}
