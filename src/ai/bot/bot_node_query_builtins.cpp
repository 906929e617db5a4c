// The bot script methods that run node queries and the random wander node.

#include <algorithm>

#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_node_query.h"
#include "ai/path/path_nodes.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

// Null means the script error has already been raised, so callers just return.
BotBrain* SelfBrain(uint32_t entref) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  BotBrain* brain = self ? BotBrain_ForEntity(self) : nullptr;
  if (!brain) Scr_Error();
  return brain;
}

// A count argument, int or float (truncated).
bool CountArg(uint32_t index, int32_t* out) {
  if (index >= Scr_GetNumParam()) return Scr_Error(), false;
  const uint32_t type = Scr_GetType(index);
  if (type == VAR_INTEGER) {
    *out = Scr_GetInt(index);
  } else if (type == VAR_FLOAT) {
    // Converting an out-of-range float to int is undefined in C++, hence the limits first; NaN
    // fails both comparisons and becomes 0. So 2.9 gives 2 and 3e9 gives INT32_MAX.
    const float f = Scr_GetFloat(index);
    *out = f >= 2147483647.0f ? INT32_MAX : f <= -2147483648.0f ? INT32_MIN : static_cast<int32_t>(f == f ? f : 0.0f);
  } else {
    return Scr_Error(), false;
  }
  return true;
}

void PushNodes(const int32_t* nodes, int count) {
  // Made even when count is 0, so the script receives an empty array instead of nothing.
  Scr_MakeArray();
  for (int i = 0; i < count; i++) {
    if (const PathNode* node = Path_NodeFromIndex(nodes[i])) {
      Scr_AddPathNode(node);
      Scr_AppendToArray();
    }
  }
}

// Working storage for one call at a time: the next request overwrites the table, query and output,
// so nothing here may be kept after a method returns.
struct Request {
  BotBrain* brain = nullptr;
  BotScoredNode table[BOT_NODE_TABLE_MAX];
  int count = 0;
  BotNodeQuery query{};
  int32_t out[BOT_NODE_TABLE_MAX];
};
Request s_request;

// The brain, the node array of argument 0 and the query from queryArg on; false after the error.
bool ReadRequest(uint32_t entref, uint32_t queryArg) {
  s_request.brain = SelfBrain(entref);
  if (!s_request.brain) return false;
  s_request.count = SV_BotReadNodeArray(s_request.table, 0);
  if (s_request.count <= 0) return false;
  // The parser clears the query before filling it, so a successful read carries nothing over from
  // an earlier request.
  return SV_BotParseNodeQuery(s_request.brain, queryArg, &s_request.query);
}

}  // namespace

void GScr_BotPickNode(uint32_t entref, uint32_t) {
  int32_t limit = 0;
  if (!ReadRequest(entref, 2) || !CountArg(1, &limit)) return;
  // Brings the limit into 1..count: with 5 nodes, a limit of 20 keeps 5 and a limit of 0 or less
  // keeps 1.
  const int keep = std::max(1, std::min(limit, s_request.count));
  if (SV_BotPickNodes(s_request.brain, s_request.table, s_request.count, keep, &s_request.query, 1, s_request.out) ==
      1) {
    if (const PathNode* node = Path_NodeFromIndex(s_request.out[0])) Scr_AddPathNode(node);
  }
}

void GScr_BotPickNodes(uint32_t entref, uint32_t) {
  int32_t limit = 0, picks = 0;
  if (!ReadRequest(entref, 3) || !CountArg(1, &limit) || !CountArg(2, &picks)) return;
  const int keep = std::max(1, std::min(limit, s_request.count));
  // Tested against the clamped value: 3 nodes with limit 10 and 4 picks is an error, since keep is
  // 3.
  if (picks < 1 || picks > keep) {
    Scr_Error();
    return;
  }
  // May be fewer than asked, because nodes scored 0 are dropped before the pick.
  const int picked =
      SV_BotPickNodes(s_request.brain, s_request.table, s_request.count, keep, &s_request.query, picks, s_request.out);
  PushNodes(s_request.out, picked);
}

void GScr_BotScoreNodes(uint32_t entref, uint32_t) {
  if (!ReadRequest(entref, 1)) return;
  const int n =
      SV_BotScoreAndSortNodes(s_request.brain, s_request.table, s_request.count, &s_request.query, s_request.out);
  // Scores run downwards, so the first one not above 0 ends the useful part; the output array has
  // the same order, and its first "kept" nodes are the ones to push.
  int kept = 0;
  while (kept < n && s_request.table[kept].score > 0) kept++;
  PushNodes(s_request.out, kept);
}

void GScr_BotRandomNode(uint32_t entref, uint32_t) {
  BotBrain* brain = SelfBrain(entref);
  if (!brain) return;
  // With null origin and angles, the position and view can come only from the brain; a negative
  // result pushes nothing.
  const int32_t n = SV_BotFindNodeRandom(brain, nullptr, nullptr);
  if (const PathNode* node = n >= 0 ? Path_NodeFromIndex(n) : nullptr) Scr_AddPathNode(node);
}
