#pragma once
// Voices as the asset database clears them before their aliases go away.

struct SndAlias;

// Every voice playing the alias stops at once and forgets it; a voice that only blends with
// it forgets the blend and plays on. True when any voice named it.
bool SND_ForgetAliasInVoices(const SndAlias* alias);
// Returns once the mixer can no longer read what the stopped voices played.
void SND_SyncWithMixer();
