#pragma once
// Builtins of player use, mover flags, double-tap detonation and item bounds.

#include <cstdint>

// The weapon-item byte of an item: bit 0 set for every weapon item, bit 1 asks GetItemBounds
// for the bounds of the posed model.
constexpr uint8_t GSC_ITEM_WEAPON_BIT = 0x1;
constexpr uint8_t GSC_ITEM_POSED_BOUNDS_BIT = 0x2;

// self EnablePlayerUse / DisablePlayerUse (player or agent).
void GScr_EnablePlayerUse(uint32_t entref, uint32_t);
void GScr_DisablePlayerUse(uint32_t entref, uint32_t);
// self GetMoverFlagBit1 (): a script mover's aim-on-water flag.
void GScr_GetMoverFlagBit1(uint32_t entref, uint32_t);
// self DetonateByDoubleTap ([attacker]): Detonate, then its event at where self was.
void GScr_DetonateByDoubleTap(uint32_t entref, uint32_t);
// GetTraceDetourFraction (unread, start, end, mask): how far a point must go around what blocks
// the line, as a fraction (1 clear or a near detour, 0 none within 200 units).
void GScr_GetTraceDetourFraction();
// self ApplyHitFeedback (attacker, means of death, weapon name, hit location, vector): the
// damage code's reaction of a hit for self's client; its result.
void GScr_ApplyHitFeedback(uint32_t entref, uint32_t);
// GetRankForXP (xp, prestige): the rank from the multiplayer rank tables.
void GScr_GetRankForXP();
// self GetRankedExperience (): "experience" of self's ranked data; self GetTimeSinceLastPlayed ():
// seconds since the "lastPlayedTime" of its common data (0 when none), which is then cleared.
void GScr_GetRankedExperience(uint32_t entref, uint32_t);
void GScr_GetTimeSinceLastPlayed(uint32_t entref, uint32_t);
// AddBot (name): the bot's entity, nothing when no slot is free; AllocAgent (): the entity of
// the first free agent slot, nothing when none.
void GScr_AddBot();
void GScr_AllocAgent();
// GetPathDistance (start, end, [limit], [int]): the path network's distance, -1 when none;
// GetPathPointAhead (entity, seconds): the node its motion reaches along the network, or nothing.
constexpr float GSC_PATH_DISTANCE_LIMIT = 1024.0f;
void GScr_GetPathDistance();
void GScr_GetPathPointAhead();
// SetPlayerListValue (player, int >= 0, value): the value, clamped to 16 bits, in the server's
// table under the player's id.
void GScr_SetPlayerListValue();
// self CanEnterWorld (): whether the server lets self's slot enter the world now (a bot slot whose
// assets are ready); self ForceEnterWorld (): sends it the game state and enters it.
void GScr_CanEnterWorld(uint32_t entref, uint32_t);
void GScr_ForceEnterWorld(uint32_t entref, uint32_t);
// GetLobbyMemberIndex (player): the lobby party's index of a networked client of an online party
// game served elsewhere; 0 otherwise.
void GScr_GetLobbyMemberIndex();
// GetItemBounds (item): {"midpoint", "halfsize"}; SetItemPosedBounds (item, int).
void GScr_GetItemBounds();
void GScr_SetItemPosedBounds();
