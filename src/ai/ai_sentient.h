#pragma once
// Sentients: the side of a player, agent or script entity that other AIs perceive, in one fixed
// pool of the level. Server thread only.

#include <cstdint>

#include "ai/ai_enthandle.h"

struct GameEntity;
struct PathNode;
struct BotBrain;

constexpr int AI_MAX_SENTIENTS = 66;
// Script sentients without brain or client beyond which an allocation must reclaim one.
constexpr int SENTIENT_SCRIPT_LIMIT = 24;
constexpr uint8_t SENTIENT_FLAG_EXPENDABLE = 0x1;
constexpr uint32_t SENTIENT_DEFAULT_CLIP_MASK = 0x2820011;

enum SentientKind : int {
  SENTIENT_KIND_PLAYER = 1,  // players and agents: never reclaim
  SENTIENT_KIND_SCRIPT = 2,
  SENTIENT_KIND_EXPENDABLE = 3,  // a script sentient that a later allocation may take back
};

struct Sentient {
  GameEntity* ent;
  BotBrain* brain;  // bots and agents only
  uint32_t team;    // 0 free, 1 axis, 2 allies, 3 spectator
  int32_t threatbias;
  int32_t threatbiasgroup;
  uint8_t ignoreme;
  uint8_t ignoreall;
  uint8_t forceNodeRefresh;
  float startOrigin[3];
  float maxvisibledist;
  float surprisedbymedistsq;
  uint32_t newEnemyEventTime;  // 0 when no "new_enemy" is pending
  int32_t attackerCount;
  EntHandle lastattacker;
  EntHandle syncedmeleetarget;
  EntHandle enemy;
  uint32_t trackedEntityNumbers[4];
  float attackeraccuracy;
  uint8_t ignorerandombulletdamage;
  uint8_t dodamagetoall;
  uint8_t turretinvulnerability;
  uint8_t useorcaavoidance;
  float reciprocality;
  float avoidanceboundshalfsize[3];
  PathNode* node;
  PathNode* prevnode;
  PathNode* nearestNode;
  uint8_t nearestNodeValid;
  uint8_t nearestNodeIsFallback;
  uint8_t onlygoodnearestnodes;
  uint8_t inUse;
  uint8_t flags;
  uint32_t nextNodeCheckTime;
  EntHandle preferredEnemy;  // written by the bot behaviour
  float preferredEnemyWeight;
};

// The pool, and a sentient's slot in it.
Sentient* Sentient_GetPool();
int Sentient_GetIndex(const Sentient* sentient);

void Sentient_InitLevel();
// Null when the pool is full, or when a script allocation finds the script sentients at their
// limit with none expendable.
Sentient* Sentient_Alloc(int kind);
void Sentient_Setup(Sentient* sentient, GameEntity* ent, uint32_t team);
void Sentient_SetTeam(Sentient* sentient, uint32_t team);
void Sentient_Free(Sentient* sentient);
void Sentient_ClearReferences(Sentient* sentient);
// In slot order; bit 1 << team of the mask selects.
Sentient* Sentient_FirstInTeamMask(uint32_t mask);
Sentient* Sentient_NextInTeamMask(const Sentient* sentient, uint32_t mask);
void Sentient_SetEnemy(Sentient* sentient, GameEntity* enemy, bool notify);

void Sentient_GetOrigin(const Sentient* sentient, float* out);
void Sentient_GetEyePosition(const Sentient* sentient, float* out);
void Sentient_GetVelocity(const Sentient* sentient, float* out);
// The velocity of its player, else of its vehicle, else of its entity's trajectory (zero when
// none moves it).
void Sentient_GetMoveVelocity(const Sentient* sentient, float* out);
void Sentient_GetForward(const Sentient* sentient, float* out);
void Sentient_GetBounds(const Sentient* sentient, float* mins, float* maxs);
// The observer's last known position of the target once that knowledge is older than maxAgeMs
// and out of sight; the target's current origin otherwise.
void Sentient_GetLastKnownPosition(const GameEntity* observer, const GameEntity* target, int maxAgeMs, float* out);

// Where others see the sentient from: a player state linked to another entity sees from the
// entity's origin raised by its view height; otherwise the eye position.
void Sentient_GetHeadPosition(const Sentient* sentient, float* out);
// The world position of the tag the player state is linked at (else the linked entity's
// "tag_origin", else its origin); false when the player state is not linked.
bool Sentient_GetLinkTagPosition(const Sentient* sentient, float* out);
// The player state (client or agent) is linked to another entity in use.
bool Sentient_IsLinked(const Sentient* sentient);
// A helicopter, a script mover, or an entity linked to a helicopter.
bool Sentient_IsAerial(const Sentient* sentient);

void Sentient_InvalidateNearestNode(Sentient* sentient);
PathNode* Sentient_GetNearestNode(Sentient* sentient);
bool Sentient_ShouldRefreshNode(Sentient* sentient, bool force);
