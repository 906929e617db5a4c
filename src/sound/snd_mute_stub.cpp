#include "sound/snd_mute.h"

// Not built yet: no mute device acts.
float SND_GetVoiceMuteFactor(int) { return 1.0f; }
