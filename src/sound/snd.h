#pragma once
// The sound system's services that the file system's restart and shutdown call.

// Frees every stream read job and closes every stream slot's file.
void SND_ResetStreamSlots();
// Stops playing sounds at once; flag bits keep some of them (bit 3: those outside 96..109).
void SND_StopSounds(int flags);
// Drops the stream thread's pending work and returns once it waits again (bounded).
void SND_FlushStreamThread();
