#pragma once
// The small measures and tests of a path node that the node-query purposes are summed from.
// Each score lies in 0..100 unless its comment says otherwise; N is the node, the query's asker
// the entity asking. Directions are world vectors, points world positions. Server thread only.

#include <cstdint>

#include "ai/bot/bot_node_query.h"

struct PathNode;
struct GameEntity;

constexpr uint32_t BOT_LAYER_STAND = 1;
constexpr uint32_t BOT_LAYER_CROUCH = 2;
constexpr uint32_t BOT_LAYER_PRONE = 4;
constexpr uint32_t BOT_LAYER_VIS = 8;

// floor(x + 0.5).
inline int32_t Bot_Round(float x) { return static_cast<int32_t>(__builtin_floorf(x + 0.5f)); }

// The asking entity (in use) and its brain, or null.
GameEntity* Bot_QueryAsker(const BotNodeQuery* q);
BotBrain* Bot_QueryAskerBrain(const BotNodeQuery* q);
// The asker's sentient's nearest node, or null.
PathNode* Bot_QueryAskerNode(const BotNodeQuery* q);
// The one layer the node is scored in: prone for prone cover and concealment, else stand when
// allowed, else crouch.
uint32_t Bot_NodeStanceLayer(const PathNode* node);
// 100 x the exposure of the sector toward the point reaches it.
bool Bot_NodeViewReaches(const PathNode* node, const float* point, uint32_t layers);
// The node's claim ran within the last seconds (never without "ignore_occupancy").
bool Bot_NodeOccupiedWithin(const PathNode* node, const BotNodeQuery* q, int seconds);
// The path node of a point; null when none.
PathNode* Bot_QueryNodeOf(const BotNodeQuery* q, const float* point);

float SV_BotNodeScoreCrowding(const PathNode* node, const BotNodeQuery* q);
float SV_BotNodeScoreDanger(const PathNode* node, const BotNodeQuery* q);
float SV_BotNodeScoreFar(const PathNode* node, const float* point, float range);
float SV_BotNodeScoreNear(const PathNode* node, const float* point, float range);
float SV_BotNodeScoreProneBack(const PathNode* node, const float* dir);  // 0..10
float SV_BotNodeScoreStanceBack(const PathNode* node, const float* dir);
float SV_BotNodeScoreStanceBackFrom(const PathNode* node, const float* point);
float SV_BotNodeScoreCrouchAhead(const PathNode* node, const float* dir);
float SV_BotNodeScoreSkyFraction(const PathNode* node);
float SV_BotNodeScoreAerialCover(const PathNode* node, const BotNodeQuery* q);  // 0..800
float SV_BotNodeScoreVisAhead(const PathNode* node, const float* dir);
float SV_BotNodeScoreDistanceBand(const PathNode* node, const float* point, float nearDist, float farDist, float scale);
float SV_BotNodeScoreWeaponRange(const PathNode* node, const GameEntity* ent, const float* point, float extra);
float SV_BotNodeScoreFacing(const PathNode* node, const float* point, const float* dir);
float SV_BotNodeScoreSectorToward(const PathNode* node, const float* point, uint32_t layers);
float SV_BotNodeScoreVisAround(const PathNode* node);
float SV_BotNodeScoreVisBack(const PathNode* node, const float* dir);
float SV_BotNodeScoreVisBackFrom(const PathNode* node, const float* point);
float SV_BotNodeScoreIdleTime(const PathNode* node, const BotNodeQuery* q);
float SV_BotNodeScoreProneTotal(const PathNode* node);
float SV_BotNodeScoreProneAhead(const PathNode* node, const float* dir);
float SV_BotNodeScoreProneAheadFrom(const PathNode* node, const float* point);
float SV_BotNodeScoreStandToward(const PathNode* node, const float* point);
float SV_BotNodeScoreSeenFrom(const PathNode* node, const PathNode* other);

bool SV_BotNodeRejected(const PathNode* node, const BotNodeQuery* q);
bool SV_BotNodeClaimOrOwnerBlocked(const PathNode* node, const BotNodeQuery* q);
bool SV_BotNodeDangerous(const PathNode* node, const BotNodeQuery* q, float radius);
bool SV_BotNodeTeammateNear(const PathNode* node, const BotNodeQuery* q, float radius);
bool SV_BotNodeCrossesZone(const PathNode* node, const BotNodeQuery* q);
