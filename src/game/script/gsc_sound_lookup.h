#pragma once
// Game type builtins for sounds (one-shot, per team, per player, queued), table lookups (maps,
// game types, challenges, global counters), the horde loot service and build information.

#include <cstdint>

struct GameEntity;

// The alias checks (a known, non-looping alias with a configstring slot), then an
// EV_SOUND_ALIAS event entity at the entity's origin tied to it; null after a script error.
GameEntity* G_PlaySoundEventAtEntity(GameEntity* ent, const char* alias);

void GScr_PlaySoundOnEntity(uint32_t entref, uint32_t);
void GScr_PlaySoundAtPosition();
void GScr_PlaySoundAtSelf(uint32_t entref, uint32_t);
void GScr_PlaySoundToTeam(uint32_t entref, uint32_t);
void GScr_PlaySoundToPlayer(uint32_t entref, uint32_t);
void GScr_QueueSound(uint32_t entref, uint32_t);
void GScr_QueueTeamSound();
void GScr_PrecacheSound();
void GScr_PrecacheMinimapIcon();
void GScr_PrecacheMpAnim();

void GScr_MapExists();
void GScr_GameTypeExists();
void GScr_GetMapInfo();
void GScr_GetChallengeId();
void GScr_GetChallengeTableValue();
void GScr_IncrementGlobalCounter();
void GScr_GetGlobalCounter();
void GScr_HordeLootStart();
void GScr_HordeLootNotify4();
void GScr_HordeLootNotify5();
void GScr_HordeLootNotify6();
void GScr_GetBuildName();
void GScr_GetBuildNumber();
void GScr_GetServerTimeSeconds();
void GScr_GetClientOutgoingSequence(uint32_t entref, uint32_t);
void GScr_GetClientAcknowledgedSequence(uint32_t entref, uint32_t);
void GScr_GetClientConnectFlag(uint32_t entref, uint32_t);
// Pushes 2046, the world's entity number.
void GScr_ReturnWorldEntityNumber();
