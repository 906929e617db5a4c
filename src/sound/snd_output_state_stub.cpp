#include "sound/snd_output_state.h"

// Not built yet: full volume, stereo, the device never changes.
SndOutputState g_sndOutputState = {1.0f, 2, 0, {0, 0}, 1.0f};
