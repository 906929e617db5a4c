#include "ai/bot/bot_node_query.h"

// Not built yet: no purpose scores a node, no node is ever found.
const BotNodePurposeRow* SV_BotNodePurposeRow(int32_t) { return nullptr; }
uint32_t SV_BotNodeScoreHideSpot(int32_t, const BotNodeQuery*, bool) { return 0; }
int32_t SV_BotFindNodeRandom(BotBrain*, const float*, const float*) { return -1; }
