#pragma once
// Voice allocation: the start volume and distance terms of a sound, its instance limits, a slot
// in the range its kind uses (stolen by the bus's policy when needed) and its play id.

#include <cstdint>

#include "sound/snd_voice.h"

constexpr int SND_2D_VOICE_COUNT = 32;
constexpr int SND_3D_VOICE_COUNT = 64;
constexpr int SND_STREAM_VOICE_COUNT = 14;
constexpr int SND_VIRTUAL_VOICE_COUNT = 64;
// Entities at or above this number are never instance-limited.
constexpr uint32_t SND_LIMITED_ENTITY_COUNT = 3360;

// Play id of the started sound (0 for a looping one) or -1; outVoice gets the slot or -1.
int32_t SND_StartVoice(SndVoiceStartParams* params, int* outVoice, bool virtualPool);
// Sets the slot's game side up from the start parameters (the engine's start is apart).
void SND_InitVoice(int slot, const SndVoiceStartParams* params);
int SND_FindVoiceSlot(const SndVoiceStartParams* params, int bus, int first, int count);
// True when a limit is reached; outCandidate is the voice to replace or -1.
bool SND_CheckInstanceLimits(const SndVoiceStartParams* params, int* outCandidate);
// The duck, bus, group, master and effects factors of an alias's voices (voice -1: none).
float SND_ComputeVoiceGain(float ducked, const SndAlias* alias, int voice);
void SND_UpdateAudibleVolume(int voice);
bool SND_BusHasRoom(int bus);
void SND_CountBusVoice(int bus);
void SND_UncountBusVoice(int bus);
// Called by the output engine when it accepts a start; duration -1 when not known yet.
int32_t SND_AssignPlayId(int voice, int32_t durationMs);

// Aliases of kind 2 and 3 stream; their voices are 96..109.
bool SND_IsStreamedAlias(const SndAlias* alias);
bool SND_IsAliasLooping(const SndAlias* alias);
// A playing voice of a sound that does not loop and has played to its end.
bool SND_VoiceHasEnded(int voice);
// Whether the alias's bus and group indices name loaded ones; a zone's alias naming others
// never starts.
bool SND_AliasRoutingValid(const SndAlias* alias);
// (origin - entity origin) in the entity's axes; zero when the entity has no placement.
void SND_EntityLocalOffset(uint32_t entityNumber, const float origin[3], float out[3]);
