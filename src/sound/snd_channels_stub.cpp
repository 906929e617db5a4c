#include "sound/snd_channels.h"

// Not built yet: no channel ever plays.
bool SND_StopChannelsPlayingSound(const void*) { return false; }
void SND_FlushStopped() {}
