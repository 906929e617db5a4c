/*
 * Declares script handlers in two shapes. Those that take an entref are methods called on an
 * entity, and their second number has no name; those without parameters are plain functions. Each
 * returns void, so a result cannot come back through the C++ call.
 */
#pragma once
// Entity sound and rumble builtins, the fields of loaded sound aliases and the DSP buses.

#include <cstdint>

void GScr_SetPitch(uint32_t entref, uint32_t);
void GScr_ScalePitch(uint32_t entref, uint32_t);
void GScr_SetVolume(uint32_t entref, uint32_t);
void GScr_ScaleVolume(uint32_t entref, uint32_t);
void GScr_StopSound(uint32_t entref, uint32_t);
void GScr_StopSounds(uint32_t entref, uint32_t);
void GScr_StopLoopSound(uint32_t entref, uint32_t);
void GScr_SoundExists();
void GScr_PlayRumbleOnEntity(uint32_t entref, uint32_t);
void GScr_PlayRumbleLoopOnEntity(uint32_t entref, uint32_t);
void GScr_StopRumble(uint32_t entref, uint32_t);
void GScr_PlayRumbleOnPosition();
void GScr_PlayRumbleLoopOnPosition();
void GScr_StopAllRumbles();
void GScr_GetSoundAliasValue();
void GScr_SetSoundAliasValue();
void GScr_GetDspBusCount();
void GScr_GetDspBusName();
