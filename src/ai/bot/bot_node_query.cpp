/*
 * Turns script arguments into a node query and a table of candidate nodes, scores the table and
 * picks from the best of it. A query starts cleared, takes its purpose, arguments and flags from
 * the parser, and may be filled further by the purpose's preparation just before scoring. The
 * table is reordered in place: scoring writes into it, selection moves the high scores to the
 * front, and the weighted pick relies on that order to favour the front. Parse failures raise a
 * script error and come back as false or 0, so callers must stop there.
 */
#include "ai/bot/bot_node_query.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "ai/bot/bot_brain.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_class.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

// Indexed by BotNodePurpose: a word's position is its purpose number, so the order must follow the
// enum.
constexpr const char* kPurposeNames[BOT_NODE_PURPOSE_COUNT] = {
    "none",        "node_capture", "node_protect", "node_grenade_from",  "node_grenade_target", "node_ambush",
    "node_sentry", "node_traffic", "node_exposed", "node_hide",          "node_hide_anywhere",  "node_hide_from",
    "node_combat", "node_camp",    "node_trap",    "node_aerial_target", "node_exposure_vis",
};

// A word's position is its bit number, so this order has to match the BOT_NQ_* masks: "lenient" at
// index 3 sets 1 << 3 = 0x8.
constexpr const char* kFlagNames[BOT_NQ_FLAG_WORDS] = {
    "ignore_occupancy",   "ignore_no_sky",         "ignore_sky",           "lenient",          "strict_los",
    "dont_cross_islands", "strongly_avoid_center", "avoid_aerial_enemies", "allow_traversals",
};

constexpr float kNearSearchHeight = 64.0f;

// What a purpose takes after its word.
enum ArgKind : uint8_t { ARG_END, ARG_POINT1, ARG_NODE1, ARG_INT2, ARG_NODE2, ARG_STANCE1 };
// Rows follow the enum order. Slots left out are zero, which is ARG_END, so a short row ends
// itself and the parser needs no length.
constexpr ArgKind kPurposeArgs[BOT_NODE_PURPOSE_COUNT][3] = {
    {},  // none
    {},  // capture: both points optional, read apart
    {ARG_POINT1},
    {ARG_POINT1},
    {ARG_POINT1},
    {ARG_POINT1},
    {ARG_POINT1},
    {},
    {},
    {},
    {},  // traffic, exposed, hide, hide anywhere
    {ARG_NODE1, ARG_INT2},
    {ARG_NODE1, ARG_INT2},
    {ARG_POINT1},               // camp
    {ARG_NODE1, ARG_NODE2},     // trap
    {},                         // aerial target
    {ARG_POINT1, ARG_STANCE1},  // exposure vis
};

// Returns false so that a check can raise the error and leave in one statement; readers that
// return a count use "Fail(), 0".
bool Fail() {
  Scr_Error();
  return false;
}

bool ReadPurposeArg(ArgKind kind, uint32_t index, BotNodeQuery* query) {
  if (index >= Scr_GetNumParam()) return Fail();
  switch (kind) {
    case ARG_POINT1:
      if (Scr_GetType(index) != VAR_VECTOR) return Fail();
      Scr_GetVector(index, query->point1);
      return true;
    case ARG_NODE1:
    // The query keeps node numbers, not pointers. The trap purpose is the one that takes two
    // nodes, the first into arg1 and the second into arg2.
    case ARG_NODE2: {
      const PathNode* node = Scr_GetPathNode(index);
      if (!node) return false;
      (kind == ARG_NODE1 ? query->arg1 : query->arg2) = Path_NodeIndex(node);
      return true;
    }
    case ARG_INT2:
      // Shares arg2 with ARG_NODE2, which works because no row of kPurposeArgs asks for both.
      if (Scr_GetType(index) != VAR_INTEGER && Scr_GetType(index) != VAR_FLOAT) return Fail();
      query->arg2 = Scr_GetInt(index);
      return true;
    case ARG_STANCE1: {
      if (Scr_GetType(index) != VAR_STRING) return Fail();
      const char* word = Scr_GetString(index);
      // Stances are separate bits (1, 2, 4), leaving 0 free to mean an unknown word, which is then
      // an error.
      query->arg1 = !std::strcmp(word, "stand")    ? 1
                    : !std::strcmp(word, "crouch") ? 2
                    : !std::strcmp(word, "prone")  ? 4
                                                   : 0;
      return query->arg1 ? true : Fail();
    }
    case ARG_END: break;
  }
  return true;
}

bool SetFlagWord(const char* word, BotNodeQuery* query) {
  const int bit = SV_BotNodeQueryFlagFromName(word);
  // The lookup answers BOT_NQ_FLAG_WORDS for an unknown word; it must be caught before it is used
  // as a shift count.
  if (bit >= BOT_NQ_FLAG_WORDS) return Fail();
  query->flags |= 1u << bit;
  return true;
}

// Index n - 1 - trunc(sqrt(r mod n^2)): entry i with probability (2(n - i) - 1) / n^2. One draw
// of the game's generator holds 15 bits, short of n^2 above 181 entries (the front ones could
// never be picked): r takes two.
int WeightedIndex(int n) {
  const uint32_t square = static_cast<uint32_t>(n) * static_cast<uint32_t>(n);
  const uint32_t draw = (static_cast<uint32_t>(G_RandomInt()) << 15) | static_cast<uint32_t>(G_RandomInt());
  const uint32_t r = draw % square;
  // The floating-point root is only a first guess; the two loops settle it to the exact integer
  // root. For n = 3, r = 0 gives index 2, r = 1..3 index 1 and r = 4..8 index 0, so the front
  // entry wins 5 times in 9.
  uint32_t root = static_cast<uint32_t>(std::sqrt(static_cast<double>(r)));
  while (root * root > r) root--;
  while ((root + 1) * (root + 1) <= r) root++;
  return n - 1 - static_cast<int>(root);
}

const GameEntity* AskerEntity(const BotNodeQuery* query) {
  // The asker may be BOT_NODE_ENTITY_NONE or a number whose slot is no longer in use, so the range
  // is checked before indexing and inUse after; null then means no usable asker.
  if (query->asker < 0 || query->asker >= MAX_GENTITIES) return nullptr;
  const GameEntity* ent = &G_GetEntities()[query->asker];
  return ent->inUse ? ent : nullptr;
}

}  // namespace

int SV_BotNodePurposeFromName(const char* word) {
  const int index = BotName_Lookup(kPurposeNames, BOT_NODE_PURPOSE_COUNT, word ? word : "");
  // An unknown word and "none" both become BOT_NODE_NONE, which the parser rejects.
  return index >= BOT_NODE_PURPOSE_COUNT ? BOT_NODE_NONE : index;
}

int SV_BotNodeQueryFlagFromName(const char* word) {
  return BotName_Lookup(kFlagNames, BOT_NQ_FLAG_WORDS, word ? word : "");
}

void SV_BotNodeQueryInit(const BotBrain* brain, BotNodeQuery* query, int32_t purpose) {
  *query = {};
  query->asker = brain && brain->ent ? brain->ent->s.number : BOT_NODE_ENTITY_NONE;
  query->purpose = purpose;
}

bool SV_BotParseNodeQuery(const BotBrain* brain, uint32_t firstArg, BotNodeQuery* query) {
  const uint32_t count = Scr_GetNumParam();
  if (firstArg >= count || Scr_GetType(firstArg) != VAR_STRING) return Fail();
  const int purpose = SV_BotNodePurposeFromName(Scr_GetString(firstArg));
  if (purpose == BOT_NODE_NONE) return Fail();
  SV_BotNodeQueryInit(brain, query, purpose);
  // From here "at" is the cursor over the arguments: each stage moves it past what it consumed,
  // and whatever remains must be flags.
  uint32_t at = firstArg + 1;
  if (purpose == BOT_NODE_CAPTURE) {
    // Each optional point is a vector or undefined; anything else begins the flags.
    for (float* point : {query->point1, query->point2}) {
      if (at >= count) break;
      const uint32_t type = Scr_GetType(at);
      if (type == VAR_VECTOR) {
        Scr_GetVector(at, point);
      } else if (type != VAR_UNDEFINED) {
        // Leaves without advancing, so this argument is read again as a flag. With undefined, a
        // vector, then "lenient", point1 stays zero, point2 takes the vector and the flag loop
        // starts at "lenient".
        break;
      }
      at++;
    }
  }
  for (ArgKind kind : kPurposeArgs[purpose]) {
    if (kind == ARG_END) break;
    if (!ReadPurposeArg(kind, at++, query)) return false;
  }
  for (; at < count; at++) {
    const uint32_t type = Scr_GetType(at);
    if (type == VAR_STRING) {
      if (!SetFlagWord(Scr_GetString(at), query)) return false;
      continue;
    }
    // Flag words and arrays of them may be mixed freely. Bits are OR-ed in, so a repeated word
    // changes nothing.
    if (type != VAR_POINTER || Scr_GetObjectType(at) != VAR_ARRAY) return Fail();
    const uint32_t array = Scr_GetObject(at);
    for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) {
      if (Scr_GetChildType(array, c) != VAR_STRING) return Fail();
      if (!SetFlagWord(SL_ConvertToString(Scr_GetChildValue(array, c).stringValue), query)) return false;
    }
  }
  // The two sky flags exclude each other, and can be compared only once all words are in, since
  // they may come from different arguments.
  if ((query->flags & BOT_NQ_IGNORE_SKY) && (query->flags & BOT_NQ_IGNORE_NO_SKY)) return Fail();
  return true;
}

int SV_BotReadNodeArray(BotScoredNode* table, uint32_t argIndex) {
  const uint32_t array = Scr_GetArrayArg(argIndex);
  if (!array) return 0;
  const uint32_t nodes = Path_NodesInUse();
  // The walk goes by the array's own order; the entries keep the script's index order.
  struct Keyed {
    int64_t key;
    int32_t node;
  };
  Keyed keyed[BOT_NODE_TABLE_MAX];
  int count = 0;
  for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) {
    // The size test comes before the write below: entry 1025 is an error, not a silent cut.
    if (count >= BOT_NODE_TABLE_MAX || Scr_GetChildType(array, c) != VAR_POINTER) return Fail(), 0;
    const uint32_t object = Scr_GetChildValue(array, c).pointerValue;
    if (Scr_GetObjectTypeById(object) != VAR_ENTITY) return Fail(), 0;
    const uint32_t ref = Scr_GetEntityRefFromObject(object);
    // The reference holds the class in its high 16 bits and the node number in the low 16; both
    // are checked before the number is used.
    if ((ref >> 16) != CLASS_NUM_PATHNODE || (ref & 0xffff) >= nodes) return Fail(), 0;
    // Keys that are not integers sort after the integer ones, and the stable sort keeps them in
    // walk order: keys 2, "a", 0 end as 0, 2, "a".
    const ScriptValue key = Scr_GetKeyValueOfName(Scr_GetChildName(array, c));
    keyed[count++] = {key.type == VAR_INTEGER ? key.u.intValue : INT64_MAX, static_cast<int32_t>(ref & 0xffff)};
  }
  if (count == 0) return Fail(), 0;
  std::stable_sort(keyed, keyed + count, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  for (int i = 0; i < count; i++) table[i] = {keyed[i].node, 0};
  return count;
}

void SV_BotScoreNodes(BotScoredNode* table, int count, BotNodeQuery* query) {
  const BotNodePurposeRow* row = SV_BotNodePurposeRow(query->purpose);
  // With every score 0, SV_BotPickNodes treats all the entries as rejected and picks none.
  if (!row) {
    for (int i = 0; i < count; i++) table[i].score = 0;
    return;
  }
  // Must precede the scoring loop, because the scorers read what the preparation puts into the
  // query.
  if (row->prepare) row->prepare(table, count, query);
  for (int i = 0; i < count; i++) {
    const uint32_t score = row->scorer(table[i].node, query);
    // Scores are unsigned but stored signed: without the clamp 3000000000 would turn negative and
    // rank below a rejected node.
    table[i].score = static_cast<int32_t>(std::min<uint32_t>(score, INT32_MAX));
  }
}

bool SV_BotNodeScoreGreater(const BotScoredNode& a, const BotScoredNode& b) { return a.score > b.score; }

void SV_BotSelectBestNodes(BotScoredNode* table, int count, int k) {
  if (count <= 0 || k <= 0) return;
  // This also covers k above count, so the code below can index the first k entries. With count 10
  // the limit is 3: k = 4 sorts everything, k = 3 goes on.
  if (k > count / 3) {
    std::sort(table, table + count, SV_BotNodeScoreGreater);
    return;
  }
  const auto lowestOfKept = [&] {
    int low = 0;
    for (int i = 1; i < k; i++) {
      if (table[i].score < table[low].score) low = i;
    }
    return low;
  };
  int low = lowestOfKept();
  for (int i = k; i < count; i++) {
    // The first k slots hold the best seen so far. A better entry swaps with the lowest of them,
    // so no entry is lost, and on a tie the earlier one stays.
    if (table[i].score > table[low].score) {
      std::swap(table[i], table[low]);
      low = lowestOfKept();
    }
  }
  std::sort(table, table + k, SV_BotNodeScoreGreater);
}

void SV_BotPickWeightedDistinct(BotScoredNode* table, int candidates, int picks, int32_t* out) {
  int n = candidates;
  for (int p = 0; p < picks && n > 0; p++) {
    const int index = WeightedIndex(n);
    out[p] = table[index].node;
    // Closing the gap keeps the rest in score order, which the next draw needs. After A is taken
    // from A, B, C, the draw over two gives B 3 chances in 4.
    std::memmove(table + index, table + index + 1, sizeof(*table) * static_cast<size_t>(n - index - 1));
    n--;
  }
}

int SV_BotPickNodes(BotBrain*, BotScoredNode* table, int count, int keep, BotNodeQuery* query, int picks,
                    int32_t* outNodes) {
  if (count <= 0 || keep <= 0 || picks <= 0) return 0;
  keep = std::min(keep, count);
  SV_BotScoreNodes(table, count, query);
  SV_BotSelectBestNodes(table, count, keep);
  // The kept entries are sorted, so those scored 0 sit at the end and are trimmed. Scores 90, 40,
  // 0, 0 leave m = 2, and a request for 3 picks yields 2.
  int m = keep;
  while (m > 0 && table[m - 1].score <= 0) m--;
  const int picked = std::min(picks, m);
  if (picked == 1) {
    outNodes[0] = table[WeightedIndex(m)].node;
  } else if (picked > 1) {
    SV_BotPickWeightedDistinct(table, m, picked, outNodes);
  }
  return picked;
}

int SV_BotScoreAndSortNodes(BotBrain*, BotScoredNode* table, int count, BotNodeQuery* query, int32_t* outNodes) {
  if (count <= 0) return 0;
  SV_BotScoreNodes(table, count, query);
  std::sort(table, table + count, SV_BotNodeScoreGreater);
  // outNodes needs room for count entries; index i matches table[i], so callers can read the
  // scores alongside.
  for (int i = 0; i < count; i++) outNodes[i] = table[i].node;
  return count;
}

int32_t SV_BotNodeNearestToPoint(const BotNodeQuery* query, const float* point) {
  const GameEntity* asker = AskerEntity(query);
  const uint32_t mask = asker ? asker->clipmask : PATH_DEFAULT_TRACE_MASK;
  // The search with the asker's clip mask goes first; the radius scan below is a fallback that
  // takes the closest candidate by squared distance, whatever order the hits come in.
  if (const PathNode* node = Path_FindNearestNode(point, mask, nullptr)) return Path_NodeIndex(node);
  NodeHit hits[PATH_NEAREST_CANDIDATES];
  const uint32_t n = Path_NodesInRadius(point, nullptr, PATH_NEAREST_RADIUS, kNearSearchHeight, hits,
                                        PATH_NEAREST_CANDIDATES, static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
  const PathNode* best = nullptr;
  float bestSq = FLT_MAX;
  for (uint32_t i = 0; i < n; i++) {
    if (hits[i].distSq < bestSq) {
      bestSq = hits[i].distSq;
      best = hits[i].node;
    }
  }
  return best ? Path_NodeIndex(best) : -1;
}
