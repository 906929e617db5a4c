#pragma once
// The bot behaviour that a bot's or agent's brain hands perceptions and heard events to.

#include <cstdint>

struct BotBrain;
struct GameEntity;
struct Sentient;

struct PathNode;
// Whether a traversal node is of the walk-forward kind, and whether a bot or agent may take it
// (the old-school jumps only with their setting on); bot_map.cpp.
bool SV_BotIsWalkTraversal(const PathNode* node);
bool SV_BotTraversalAllowed(const PathNode* node);
// Not built yet (the bots' zone map): the danger value of a zone, 0 without it.
float SV_BotGetZoneDanger(uint32_t zone);
// The bots' random wander node (ai/bot/bot_node_query.h): a node index, or -1 when none could be chosen.
int32_t SV_BotFindNodeRandom(BotBrain* brain, const float* origin, const float* angles);
