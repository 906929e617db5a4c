#pragma once
// The sound system's frame: its clock, the fades and every voice's update, entered by the
// client once per frame under the sound lock and a guard.

// The client's frame calls; each returns at once while another is in progress.
// Looping voices nobody renewed stop, then the frame update runs.
void SND_RunFrame(bool paused);
// The voices that received their play ids this frame get their first update.
void SND_RunStartedVoices();

#include <cstdint>

struct SndFade;

void SND_Update();
// The game side of one voice's frame: pitch, volume, panning or speaker map, audible level.
void SND_UpdateVoiceGame(int voice, uint32_t msec, bool spatialise);
// The voice that leads the ducking: its priority (0 none) and the duck target in *target.
uint8_t SND_FindDuckingMaster(float* target);
void SND_SetListener(int localClient, uint32_t entityNumber, const float origin[3], const float axis[3][3],
                     const float velocity[3]);
// Doppler pitch factors of the spatialised voices 32..95 (1.0 for every other voice).
void SND_ResetDoppler();
void SND_UpdateDoppler(int frameMs);
float SND_GetDopplerFactor(int voice);
// The extra low-pass cutoff of a spatialised voice from its alias's curve, or -1 for none.
float SND_GetVoiceLpf(int voice);
float SND_GetVoicePitchFactor(uint32_t msec, int voice, float timescaleWeight, SndFade* pitchFade);
void SND_UpdateStartedVoices();
