#pragma once
// Mute devices: per-voice volume factors of the environment.

// Not built yet: the mute-device factor of a voice (1: unmuted).
float SND_GetVoiceMuteFactor(int voice);
