#pragma once
// Start-up of the sound system.

#include <cstdint>

constexpr uint32_t SND_DVAR_VOLUME = 0x24767A95;
constexpr uint32_t SND_DVAR_MUSIC_MUTED = 0xA2844DCC;
constexpr uint32_t SND_DVAR_SPEAKER_GAIN = 0xA7C5D75E;
constexpr const char* SND_DRIVER_GLOBALS_NAME = "singleton";

// Registers the sound settings, reads the DSP buses and volume-mod groups and resets their
// fades; the output device does not open yet.
void SND_Init();
// The 37 settings of the sound system, by their hashes.
void SND_RegisterSettings();

bool SND_IsInitialised();
bool SND_IsShuttingDown();
// Reads the driver globals asset: the effects factor, the output gain (master gain ×
// snd_volume) and the speaker gain.
void SND_ReadDriverGlobals();
// snd_speakerGain from the speaker configuration: the speaker mode, or the device's channel
// class when the mode is 0; configuration 1 takes gain A, 2 and 50 gain B, others C; A while
// either setting is missing.
void SND_UpdateSpeakerGain();
// Tests: the state SND_Init leaves when the output engine started, without reading the files.
void SND_SetInitialisedForTest(bool initialised);
// Every voice that is not free stops at once and the extra reverb levels go; under the sound lock.
void SND_StopEverything();
// The same, then the voice table is emptied (common restart and local-server shutdown).
void SND_StopAllAndClearVoices();
// The client left a level: voices stop, bus fades return to 1.0, groups, occlusion and entity
// overrides reset.
void SND_ResetLevelState();
void SND_ListenerDisconnected(int localClient);
void SND_Shutdown();
