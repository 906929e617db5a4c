#pragma once
// Sight checks of a brain (field of view, distance, traces), the prioritised sight scan that
// spends few traces a frame, and the periodic choice of the enemy. Server thread only.

#include <cstdint>

struct BotBrain;
struct GameEntity;
struct Sentient;

void Brain_RegisterDvars();
bool Brain_InView(const BotBrain* brain, const float* eye, const float* target, float viewConeCos, float peripheralConeCos,
                  float maxDistSq);
// Counts in sightTraceCount; modes 0, 1 (the short form for any brain) and 2 (never short).
bool Brain_SightTrace(BotBrain* brain, const float* from, const float* to, int ignoreEntity, int mode);
void Brain_UpdateEye(BotBrain* brain);
bool Brain_CanSeePoint(BotBrain* brain, const float* point, float viewConeCos, float peripheralConeCos, float maxDistSq,
                       int ignoreEntity, int mode);
// No field-of-view test.
bool AI_CanSeeLine(BotBrain* brain, const float* from, const float* to, float maxDistSq, int ignoreEntity);
// A check at least as wide as the standard records a miss, one at most as wide a sighting.
bool Brain_CanSeeEntityWith(BotBrain* brain, GameEntity* target, float viewConeCos, float peripheralConeCos, float maxDistSq);
bool Brain_CanSeeEntity(BotBrain* brain, GameEntity* target);
bool Brain_CanSeeEntityCached(BotBrain* brain, Sentient* target, int32_t maxAgeMs);
void AI_UpdateAwareness(BotBrain* brain);
bool Sentient_IsFriendly(const Sentient* observer, const Sentient* target);
bool Sentient_IsIgnored(const Sentient* observer, const Sentient* target);
// INT32_MIN: never a target.
int32_t Brain_ScoreTarget(BotBrain* brain, Sentient* c, float dist);
void AI_UpdateEnemy(BotBrain* brain);
GameEntity* Brain_GetEnemyEntity(const BotBrain* brain);
Sentient* Brain_GetEnemySentient(const BotBrain* brain);
GameEntity* Brain_GetTurretEntity(const BotBrain* brain);
// The turret's owner is the brain's entity.
bool Brain_IsUsingTurret(const BotBrain* brain);
const float* Brain_GetEyePosition(BotBrain* brain);
const float* Brain_GetForward(BotBrain* brain);
void Brain_ClearForcedTarget(BotBrain* brain);
struct PathNode;
// Claims the node when it can be claimed and tells the entity its goal changed.
void Brain_SetGoalNode(BotBrain* brain, PathNode* node);
