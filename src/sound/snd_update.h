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
float SND_GetVoicePitchFactor(uint32_t msec, int voice, float timescaleWeight, SndFade* pitchFade);
void SND_UpdateStartedVoices();
