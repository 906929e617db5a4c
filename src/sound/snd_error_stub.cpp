#include "sound/snd_error.h"

// Not built yet: no sound runs.
void SND_ClearFrameFlags() {}
