#include "ai/bot/bot_node_query.h"

// Not built yet: no purpose, no flag, no node is ever found or picked.
int SV_BotNodePurposeFromName(const char*) { return BOT_NODE_NONE; }
int SV_BotNodeQueryFlagFromName(const char*) { return BOT_NQ_FLAG_WORDS; }
const BotNodePurposeRow* SV_BotNodePurposeRow(int32_t) { return nullptr; }
void SV_BotNodeQueryInit(const BotBrain*, BotNodeQuery* query, int32_t purpose) {
  *query = {};
  query->purpose = purpose;
}
bool SV_BotParseNodeQuery(const BotBrain*, uint32_t, BotNodeQuery*) { return false; }
int SV_BotReadNodeArray(BotScoredNode*, uint32_t) { return 0; }
void SV_BotScoreNodes(BotScoredNode* table, int count, BotNodeQuery*) {
  for (int i = 0; i < count; i++) table[i].score = 0;
}
void SV_BotSelectBestNodes(BotScoredNode*, int, int) {}
bool SV_BotNodeScoreGreater(const BotScoredNode& a, const BotScoredNode& b) { return a.score > b.score; }
int SV_BotPickNodes(BotBrain*, BotScoredNode*, int, int, BotNodeQuery*, int, int32_t*) { return 0; }
int SV_BotScoreAndSortNodes(BotBrain*, BotScoredNode*, int, BotNodeQuery*, int32_t*) { return 0; }
void SV_BotPickWeightedDistinct(BotScoredNode*, int, int, int32_t*) {}
int32_t SV_BotNodeNearestToPoint(const BotNodeQuery*, const float*) { return -1; }
uint32_t SV_BotNodeScoreHideSpot(int32_t, const BotNodeQuery*, bool) { return 0; }
int32_t SV_BotFindNodeRandom(BotBrain*, const float*, const float*) { return -1; }
