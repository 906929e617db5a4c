#pragma once
// What the game's script builtins ask of the sound system: volume-mod groups and DSP buses by
// index (the two music channels' texts are the ambience records of snd_helpers.h).

#include <cstdint>

#include "sound/snd_buses.h"

// The volume-mod groups' and DSP buses' names by index (null outside the loaded ones); the
// look-ups by name are the routing's (snd_buses.h).
const char* SND_GetVolModGroupName(int index);
const char* SND_GetDspBusName(int index);
