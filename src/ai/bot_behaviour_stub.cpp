#include "ai/bot_behaviour.h"

bool SV_BotIsWalkTraversal(const PathNode*) { return true; }
bool SV_BotTraversalAllowed(const PathNode*) { return true; }
float SV_BotGetZoneDanger(uint32_t) { return 0.0f; }
