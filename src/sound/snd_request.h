#pragma once
// Play requests: every sound the game plays goes through SND_PlayAliasRequest, which refuses
// muted and missing sounds, renews a looping voice already playing, draws volume and pitch,
// applies the entity's overrides, starts a voice and plays the secondary alias.

#include <cstdint>

#include "sound/snd_voice.h"

// Secondary chains stop beyond this depth.
constexpr int SND_MAX_SECONDARY_DEPTH = 10;

constexpr uint32_t SND_DVAR_SECONDARY_MISSING_IS_ERROR = 0x3147A070;
constexpr uint32_t SND_DVAR_SECONDARY_INDEPENDENT = 0x464661C9;
constexpr uint32_t SND_DVAR_DIALOG_CRITICAL_MUTED = 0xCC62631C;
constexpr uint32_t SND_DVAR_DIALOG_MUTED = 0xA900D592;
constexpr uint32_t SND_DVAR_HIT_MARKER_MUTED = 0x762B14CB;

// The volume and pitch drawn from the request's aliases' ranges (blended), volume scaled by v.
void SND_DrawVolumeAndPitch(const SndPlayRequest* request, float v, float* volume, float* pitch);
// The start parameters a request gives besides volume and pitch.
void SND_FillStartParams(const SndPlayRequest* request, SndVoiceStartParams* params);

// Distance limits blended between the two aliases by blend; a 2-D alias without the distance
// gate is always audible; with no active listener every spatialised alias is out of range.
bool SND_IsAliasAudible(const SndAlias* alias, const SndAlias* blendAlias, float blend, const float origin[3]);

// A positive play id for a sound that plays once, 0 for a looping one, -1 when nothing plays.
// outVoice (optional) gets the voice or -1; depth is 0 outside the secondary chain.
int32_t SND_PlayAliasRequest(const SndPlayRequest* request, int* outVoice, int depth);

// The wrappers: -1 for a null alias or while the sound system is not initialised. Flagged
// ties the secondary alias's volume to the drawn one.
int32_t SND_PlaySoundAliasInternal(const SndAlias* alias, float volume, float pitch, uint32_t entity,
                                   const float origin[3], uint32_t startOffsetMs, uint32_t userValue, bool flagged);
int32_t SND_PlaySoundAlias(const SndAlias* alias, float volume, float pitch, uint32_t entity, const float origin[3],
                           uint32_t startOffsetMs, uint32_t userValue);
int32_t SND_PlaySoundAliasFlagged(const SndAlias* alias, float volume, float pitch, uint32_t entity,
                                  const float origin[3], uint32_t startOffsetMs, uint32_t userValue);
// outVoice (optional) gets the voice started or renewed, or -1.
int32_t SND_PlayEntSoundAlias(const SndAlias* alias, uint32_t entity, const float origin[3], uint32_t startOffsetMs,
                              uint32_t userValue, uint32_t playFlags, const uint32_t* protectMs,
                              int* outVoice = nullptr);
// The entity's playing looping voice of that alias is renewed as a repeated play request
// renews it (full volume and pitch, at origin); false when it has none.
bool SND_RenewLoopingVoice(const SndAlias* alias, uint32_t entity, const float origin[3]);
int32_t SND_PlayEntSoundAliasMaxPriority(const SndAlias* alias, uint32_t entity, const float origin[3],
                                         uint32_t startOffsetMs, uint32_t userValue, const uint32_t* protectMs);
int32_t SND_PlayEntSoundAliasExtra(const SndAlias* alias, uint32_t entity, const float origin[3],
                                   uint32_t startOffsetMs, uint32_t userValue, uint32_t extraTime);
int32_t SND_PlayLocalSoundAlias(int localClient, const SndAlias* alias, uint32_t userValue);
int32_t SND_PlayLocalSoundAliasFromList(int localClient, SndAliasList* list, uint32_t userValue);
// An alias of the named list picked for the local client; -1 for a null name or no alias.
int32_t SND_PlayLocalSoundAliasByName(int localClient, const char* name, uint32_t userValue);
int32_t SND_PlayBlendedSoundAliases(const SndAlias* alias, const SndAlias* blendAlias, float blend, float volume,
                                    float pitch, uint32_t entity, const float origin[3], uint32_t startOffsetMs,
                                    uint32_t userValue);

// Completion notifications: delivered at once when the play id has no voice or its duration
// is known (kind 2 waits for the end); a voice keeps at most three.
void SND_AddVoiceNotification(int32_t playId, uint64_t value, uint32_t kind);
// The output engine learnt the voice's duration (0: it cannot start).
void SND_ReportVoiceDuration(int voice, int32_t durationMs);
// False while the duration is not known yet or no voice has the id.
bool SND_GetSoundDuration(int32_t playId, int32_t* outMs);

// Whether two aliases may be blended; with report set a refusal is a level-1 error naming
// what differs.
bool SND_CheckBlendCompatible(const SndAlias* a, const SndAlias* b, bool report);
