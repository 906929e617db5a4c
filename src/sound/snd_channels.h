#pragma once
// Sound channels as the asset database stops them before their sounds go away.

// Not built yet: stops the channels playing the sound alias list; true when any was hit.
bool SND_StopChannelsPlayingSound(const void* sound);
// Not built yet: finishes the stops.
void SND_FlushStopped();
