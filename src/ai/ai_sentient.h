#pragma once
// Sentients: what the AI perceives of every player and agent.

#include <cstdint>

#include "ai/ai_enthandle.h"

struct GameEntity;
struct PathNode;

constexpr int AI_MAX_SENTIENTS = 42;  // every client and agent entity

// What a bot's brain keeps of its own sentient.
struct SentientAiState {
  int32_t team;
  float maxSightDistSqrd;
};

struct Sentient {
  GameEntity* ent;
  bool used;
  SentientAiState* ai;  // bots only
  int32_t team;  // 0 none, 1 axis, 2 allies, 3 spectator
  int32_t threatBias;
  int32_t threatBiasGroup;
  PathNode* node;
  PathNode* prevNode;
  EntHandle enemy;
  EntHandle syncedMeleeTarget;
  EntHandle lastAttacker;
  uint8_t ignoreMe;
  uint8_t ignoreAll;
  uint8_t ignoreRandomBulletDamage;
  uint8_t doDamageToAll;
  uint8_t turretInvulnerability;
  uint8_t useOrcaAvoidance;
  uint8_t onlyGoodNearestNodes;
  float maxVisibleDist;
  float surprisedByMeDistSq;
  float attackerAccuracy;
  float reciprocality;
  float avoidanceBoundsHalfSize[3];
};

// Not built yet: a free sentient record, or null when all are taken.
Sentient* Sentient_Alloc();
// Not built yet: binds the sentient to its entity.
void Sentient_Setup(Sentient* sentient, GameEntity* ent);
// Not built yet: gives the record back.
void Sentient_Free(Sentient* sentient);
// Not built yet: every record free again (a level start).
void Sentient_ResetAll();
