#include "cgame/cg_sound.h"

// Not built yet: no player view; deferred sounds go nowhere.

void CG_PlaySoundDeferred(int, const float*, const SndAliasList*, int32_t) {}
bool CG_GetListenerView(int, int*, float*, float (*)[3], float*) { return false; }
