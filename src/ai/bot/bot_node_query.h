#pragma once
// Node scoring queries: a bot, an agent or a game script asks for the path nodes that best serve
// a purpose (capture, protect, hide, camp ...). Every candidate gets a score from the purpose's
// scorer; the best are returned in order or picked at weighted random. The purposes are built
// from small criteria over the path layer's exposure, sky, zone, claim and visibility data.
// The bots' random wander node (SV_BotFindNodeRandom) is declared in ai/bot_behaviour.h.
// Server thread only.

#include <cstdint>

#include "ai/bot_behaviour.h"

struct BotBrain;

constexpr int BOT_NODE_TABLE_MAX = 1024;
constexpr int32_t BOT_NODE_ENTITY_NONE = 2047;

enum BotNodePurpose : int32_t {
  BOT_NODE_NONE = 0,
  BOT_NODE_CAPTURE = 1,
  BOT_NODE_PROTECT = 2,
  BOT_NODE_GRENADE_FROM = 3,
  BOT_NODE_GRENADE_TARGET = 4,
  BOT_NODE_AMBUSH = 5,
  BOT_NODE_SENTRY = 6,
  BOT_NODE_TRAFFIC = 7,
  BOT_NODE_EXPOSED = 8,
  BOT_NODE_HIDE = 9,
  BOT_NODE_HIDE_ANYWHERE = 10,
  BOT_NODE_HIDE_FROM = 11,
  BOT_NODE_COMBAT = 12,
  BOT_NODE_CAMP = 13,
  BOT_NODE_TRAP = 14,
  BOT_NODE_AERIAL_TARGET = 15,
  BOT_NODE_EXPOSURE_VIS = 16,
  BOT_NODE_PURPOSE_COUNT = 17,
};

// BotNodeQueryFlags: bit i is flag word i.
constexpr uint32_t BOT_NQ_IGNORE_OCCUPANCY = 0x1;
constexpr uint32_t BOT_NQ_IGNORE_NO_SKY = 0x2;
constexpr uint32_t BOT_NQ_IGNORE_SKY = 0x4;
constexpr uint32_t BOT_NQ_LENIENT = 0x8;
constexpr uint32_t BOT_NQ_STRICT_LOS = 0x10;
constexpr uint32_t BOT_NQ_DONT_CROSS_ISLANDS = 0x20;
constexpr uint32_t BOT_NQ_STRONGLY_AVOID_CENTER = 0x40;
constexpr uint32_t BOT_NQ_AVOID_AERIAL_ENEMIES = 0x80;
constexpr uint32_t BOT_NQ_ALLOW_TRAVERSALS = 0x100;
constexpr int BOT_NQ_FLAG_WORDS = 9;

struct BotNodeQuery {
  int32_t asker;    // entity number of the asking bot or agent
  int32_t purpose;  // BotNodePurpose
  int32_t arg1;     // a node number; for "node_exposure_vis" a stance mask
  int32_t arg2;     // a node number or an integer; after the preparation the first aerial enemy
  int32_t enemy2;   // the second aerial enemy (2047 none)
  float point1[3];
  float point2[3];
  uint32_t flags;  // BOT_NQ_*
};

struct BotScoredNode {
  int32_t node;
  int32_t score;
};

// A purpose's scorer maps (node, query) to a score, 0 rejecting the node; the preparation (may
// be absent) runs once per query before the scoring and may fill the query.
using BotNodeScorer = uint32_t (*)(int32_t node, const BotNodeQuery* query);
using BotNodePrepare = void (*)(BotScoredNode* table, int count, BotNodeQuery* query);
struct BotNodePurposeRow {
  BotNodeScorer scorer;
  BotNodePrepare prepare;
};

// 0 for "none" or an unknown word.
int SV_BotNodePurposeFromName(const char* word);
// 0..8, BOT_NQ_FLAG_WORDS for a word outside the table.
int SV_BotNodeQueryFlagFromName(const char* word);
// The row of purpose 1..16, null for any other number.
const BotNodePurposeRow* SV_BotNodePurposeRow(int32_t purpose);

void SV_BotNodeQueryInit(const BotBrain* brain, BotNodeQuery* query, int32_t purpose);
// Script arguments from firstArg on: the purpose word, its arguments, then flag words or arrays
// of them. A bad argument is a script error (false: the query is not to be used).
bool SV_BotParseNodeQuery(const BotBrain* brain, uint32_t firstArg, BotNodeQuery* query);
// The script array argument of nodes into the table (at most BOT_NODE_TABLE_MAX): the count.
int SV_BotReadNodeArray(BotScoredNode* table, uint32_t argIndex);

void SV_BotScoreNodes(BotScoredNode* table, int count, BotNodeQuery* query);
// The k best entries first, in order (a full sort only when k is more than a third of count).
void SV_BotSelectBestNodes(BotScoredNode* table, int count, int k);
bool SV_BotNodeScoreGreater(const BotScoredNode& a, const BotScoredNode& b);
// Scores, keeps the best `keep` and picks up to `picks` of those scored above 0, the better
// more likely: the number of node numbers written to outNodes.
int SV_BotPickNodes(BotBrain* brain, BotScoredNode* table, int count, int keep, BotNodeQuery* query, int picks,
                    int32_t* outNodes);
// Scores and sorts all entries, writing every node in order (the caller keeps those whose score,
// left in the table, is above 0): the count.
int SV_BotScoreAndSortNodes(BotBrain* brain, BotScoredNode* table, int count, BotNodeQuery* query, int32_t* outNodes);
// Picks `picks` distinct entries of the first `candidates`, the front more likely; the picked
// entries leave the table.
void SV_BotPickWeightedDistinct(BotScoredNode* table, int candidates, int picks, int32_t* out);

// The node of a point for the asker (its clip mask): the node number, -1 when none.
int32_t SV_BotNodeNearestToPoint(const BotNodeQuery* query, const float* point);
// The hide-spot score of a node (0 rejected); needSight asks that the node or its links see the
// asker's node.
uint32_t SV_BotNodeScoreHideSpot(int32_t node, const BotNodeQuery* query, bool needSight);

// The bot script methods over these: self (a bot or agent) picks one node of the best of a
// node array (0x8362: array, limit, query), several distinct ones (0x836F: array, limit, pick
// count, query), scores and sorts them all (0x837E: array, query; the nodes scored above 0),
// or a random wander node (0x835F). Bad arguments are script errors; nothing found pushes
// nothing (0x8362, 0x835F) or an empty array.
void GScr_BotPickNode(uint32_t entref, uint32_t);
void GScr_BotPickNodes(uint32_t entref, uint32_t);
void GScr_BotScoreNodes(uint32_t entref, uint32_t);
void GScr_BotRandomNode(uint32_t entref, uint32_t);
