#pragma once
// The bodies dead players and agents leave: eight slots of each kind, each with the body's
// animation record. Bodies keep playing their death animation, slide with its root motion, fall
// off ledges and lie down along the ground where they land. A ninth body replaces the one
// farthest from the first player.

#include <cstdint>

#include "bgame/anim/bg_player_anim.h"

struct GameEntity;

constexpr int G_CORPSE_SLOTS = 8;
constexpr int G_CORPSE_NO_SLOT = 15;  // the player state's corpse index when it has none
constexpr uint32_t G_CORPSE_RELEASE_CONTENTS = 0x80000000u;
constexpr float G_CORPSE_UNSTICK_RAISE = 32.0f;
constexpr float G_CORPSE_ROOT_MOTION_PER_SECOND = 20.0f;

struct CorpseInfo {
  int32_t entnum;  // -1 free
  int32_t deathTime;
  // The two entity-state words the animation reads, copied every frame: the anim word (bit 0
  // marks an animation-class body) and the link word.
  uint32_t animWord;
  uint32_t linkWord;
  ClientInfo ci;
  uint8_t falling;  // moving under a gravity trajectory
  uint8_t noFall;   // its root motion never turns into a fall
};

// Level start: every slot free.
void G_InitCorpseSlots();
int G_AllocPlayerCorpseSlot();
int G_AllocAgentCorpseSlot();
// The slot that holds the entity, 0 when none does.
int G_GetPlayerCorpseSlot(const GameEntity* ent);
int G_GetAgentCorpseSlot(const GameEntity* ent);
void G_FreePlayerCorpseSlot(const GameEntity* ent);
void G_FreeAgentCorpseSlot(const GameEntity* ent);
CorpseInfo* G_GetPlayerCorpseInfo(int slot);
CorpseInfo* G_GetAgentCorpseInfo(int slot);
// The corpse record of a player (by its corpse index) or of an agent; null when the index is 8
// or more or the entity has neither.
CorpseInfo* G_GetCorpseInfo(const GameEntity* ent);

// The think of a player's clone once its solid time is over: it stays as a non-solid body.
constexpr int32_t G_CORPSE_EF_SOLID = 0x100000;
constexpr uint32_t G_CORPSE_CONTENTS = 0x4000000;
void G_CorpseBecomeNonSolid(GameEntity* ent);

// Per frame, for entity types 2 (corpse) and 19 (agent corpse).
void G_RunCorpse(GameEntity* ent);
void G_CorpsePhysics(GameEntity* ent);
void G_CorpseAnimate(GameEntity* ent);
