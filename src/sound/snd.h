#pragma once
// The sound system's services that the file system's restart and shutdown call.

// Not built yet: clears the stream entries and closes every open sound stream handle.
void SND_CloseStreamFiles();
// Stops playing sounds at once; flag bits keep some of them (bit 3: those outside 96..109).
void SND_StopSounds(int flags);
// Not built yet: wakes the stream thread and returns once it has taken the wake-up.
void SND_SyncStreamThread();
