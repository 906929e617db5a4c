#pragma once
// The game logic's row of the shared rules' callback table.

#include <cstdint>

#include "bgame/bg_callbacks.h"

// The server's trace against the world and the linked entities, passing the one entity; the
// second byte of extra is the upright-capsule trace option.
void G_TraceForMovement(TraceResult* result, const float* start, const float* end,
                        const Bounds* box, uint16_t skipEntity, uint32_t contentMask,
                        uint32_t extra);
// An entity in use: its current origin, and its networked state (null when not in use).
bool G_GetEntityOrigin(int selector, int entityNum, float* out);
EntityState* G_GetEntityState(int selector, int entityNum);
// Not built yet: velocities of the game's entities (none found).
bool G_GetEntityVelocity(int selector, int entityNum, float* out);
// The world position of a tag of an entity's model instance; false without one.
bool G_GetEntityTagPos(int selector, int entityNum, uint32_t tagName, float* out);
// Not built yet: the level's default weapon for a player on no mounted weapon (none yet).
WeaponValue G_GetUsedWeapon(const PlayerState* ps);
// Not built yet: what the bot and agent AI of a client learns of its player's moves and ground
// (no bots yet).
void G_AgentPlayerMoved(const float* velocity, const float* startOrigin, const PlayerState* ps,
                        float frameTime, uint32_t flag);
void G_AgentGroundState(const PlayerState* ps, uint32_t onGround);
// Whether the glass pane of that index is still solid.
bool G_GlassIsSolid(uint32_t glassIndex);
