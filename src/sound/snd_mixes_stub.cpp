#include "sound/snd_mixes.h"

// Not built yet: no mix is ever active.
void SND_UpdateMixes() {}
