#pragma once
// Where the client game and the sound system meet: playing and stopping alias lists for
// entities and the local player, entity placements for the sound system, subtitles and game
// messages, the packed sound-parameter events and the events that play or stop an effect on
// an entity's bone. No state of their own.

#include <cstdint>

struct SndAlias;
struct SndAliasList;

constexpr int CG_CS_SOUND_ALIASES = 2328;  // sound-alias configstrings, 512 of them
constexpr int CG_SOUND_ALIAS_CONFIGSTRINGS = 512;
constexpr int CG_AMBIENT_ENTITY_FIRST = 2048;
constexpr uint8_t CG_NO_EVENT_BONE = 255;

// The highest sound index the server names; 0 is no sound.
constexpr int CG_SOUND_INDEX_MAX = 16000;

// The alias name of a sound index: a network constant sound, else configstring 2328 + index
// (indices 0..511 only); null when it names nothing.
const char* CG_GetSoundAliasName(int localClient, int soundIndex);

// Every play returns the voice handle, or -1 for a null reference, an empty list or no pick.
int32_t CG_PlaySoundAtPosition(int localClient, int entityNum, const float* position, SndAliasList* list, float volume,
                               float pitch);
int32_t CG_PlaySound(int localClient, int entityNum, const float* position, SndAliasList* list);
int32_t CG_PlayEntitySound(int localClient, int entityNum, SndAliasList* list);
int32_t CG_PlayLocalPlayerSound(int localClient, SndAliasList* list);
int32_t CG_PlayUavPing(int localClient, int entityNum, const float* position, float fraction);
int32_t CG_PlayTimedSound(int localClient, int entityNum, const float* position, SndAliasList* list, int32_t startTime);
int32_t CG_PlaySoundFlagged(int localClient, int entityNum, const float* position, SndAliasList* list, float volume,
                            float pitch);
int32_t CG_PlaySoundWithParams(int localClient, int entityNum, const float* position, SndAliasList* list,
                               uint32_t startOffset, uint32_t userValue, uint32_t extraTime);
int32_t CG_PlayEntitySoundByName(int localClient, int entityNum, const float* position, const char* aliasName);
int32_t CG_PlayEntitySoundByIndex(int localClient, int entityNum, const float* position, int soundIndex);
int32_t CG_PlaySoundByIndexAt(int localClient, int entityNum, const float* position, int soundIndex);
int32_t CG_PlayLocalPlayerSoundByName(int localClient, const char* aliasName);
int32_t CG_PlayLocalPlayerSoundByIndex(int localClient, int soundIndex);

void CG_StopEntitySound(int localClient, int entityNum, const SndAliasList* list);
void CG_StopEntitySoundByIndex(int localClient, int entityNum, int soundIndex);
void CG_StopLocalPlayerSoundByIndex(int localClient, int soundIndex);
void CG_StopAllEntitySounds(int localClient, int entityNum);
// The entity's voices of the list's alias name take the value.
void CG_UpdateEntitySoundByName(int entityNum, const SndAliasList* list, float value);

// The sound system's callbacks: below 2048 a client entity's current origin and the axes of
// its current angles, from 2048 the ambient pseudo entities; false when there is none.
bool CG_GetSoundEntityPosition(int entityNum, float* origin, float (*axis)[3]);
bool CG_GetSoundEntityOrientation(int unused, int entityNum, float* origin, float (*axis)[3]);
// Once a frame per turret: the entity number is bits 16..31 of the packed owner.
void CG_AddTurretSoundCount(int amount, uint32_t packedOwner);
int32_t CG_GetTurretSoundCount(int localClient, int entityNum);

void CG_PrintSubtitle(int32_t durationMs, const char* text);
void CG_GameMessageBold(int localClient, const char* text);
void CG_GameMessage(int localClient, const char* text);

// value = minimum + (maximum - minimum) × bits 15..31 / 32767, at the time of bits 0..14.
using CgSoundParamSetter = void (*)(uint32_t entityNum, float value, int timeMs);
void CG_ApplySoundParamEvent(int localClient, int entityNum, uint32_t packed, CgSoundParamSetter setter, float maximum,
                             float minimum);
void CG_EntityEventHook(int localClient, int entityNum, uint32_t parm);
bool CG_IsBeforeSnapshotStart(int localClient, int32_t time);

// Packed effect events: bits 0..8 the effect index (0 none), 9..16 the tag, 17..21 the owner.
uint8_t CG_ResolveEventTag(int localClient, int entityNum, int boneEntityNum, uint32_t tag);
void CG_PlayTagEffectEvent(int localClient, int entityNum, uint32_t packed);
void CG_PlayOwnerTagEffectEvent(int localClient, int entityNum, uint32_t packed);
void CG_PlayViewTagEffectEvent(int localClient, int entityNum, uint32_t packed);
void CG_KillTagEffectEvent(int localClient, int entityNum, uint32_t packed);
void CG_StopTagEffectEvent(int localClient, int entityNum, uint32_t packed);
void CG_StopOwnerTagEffectEvent(int localClient, int entityNum, uint32_t packed, bool kill);
void CG_StopViewTagEffectEvent(int localClient, int entityNum, uint32_t packed, bool kill);

// The server's sound-context commands: the context of that name is kept when the sounds know
// it (else the current one stays); the current context cleared.
void CG_SetSoundContext(const char* name);
void CG_ClearSoundContext();
