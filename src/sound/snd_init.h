#pragma once
// Start-up of the sound system.

#include <cstdint>

constexpr uint32_t SND_DVAR_VOLUME = 0x24767A95;
constexpr uint32_t SND_DVAR_MUSIC_MUTED = 0xA2844DCC;

// Registers the sound settings, reads the DSP buses and volume-mod groups and resets their
// fades; the output device does not open yet.
void SND_Init();
// The 37 settings of the sound system, by their hashes.
void SND_RegisterSettings();
