#include "ai/bot/bot_node_query.h"

// Not built yet: no node is ever found.
int32_t SV_BotFindNodeRandom(BotBrain*, const float*, const float*) { return -1; }
