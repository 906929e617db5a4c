// The bot script functions: memory over one bot or a team, the zone map, knowledge transfer,
// reachable points and the match's bot settings. Every argument is checked before anything
// changes.

#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_enthandle.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_awareness.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_map.h"
#include "ai/bot/bot_memory.h"
#include "ai/bot/bot_script_args.h"
#include "ai/bot/bot_script_builtins.h"
#include "ai/bot/bot_settings.h"
#include "ai/bot/bot_zones.h"
#include "ai/path/path_data.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "ai/sv_agent_query.h"
#include "ai/sv_bot.h"
#include "core/config/dvar.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/server.h"

using namespace bot_args;

namespace {

constexpr int kAIEntities = 42;
constexpr int kMaxMemoryPositions = 512;
constexpr uint32_t kDvarConnectType = 0xBF1DA77C;
const char* const kConnectWords[] = {"off", "enabled", "enabled_fill_open"};
// The position of a word here is the counter number handed to the zone code, so the order must
// match that code's counters. The literal 5 at the lookups is the length of this table.
const char* const kZoneValueWords[] = {"ally", "enemy", "enemy_known", "enemy_predict", "path_ally"};
const char* const kComparisonWords[] = {">", "<"};
constexpr int kMaxCriteria = 4;
constexpr float kReachRadius = 256.0f;
constexpr float kReachHeight = 80.0f;
constexpr uint32_t kReachNodes = 256;
constexpr uint32_t kReachDefaultMask = 0x2814011;

// The memory records' kind mask of argument i.
bool MemoryKindArg(uint32_t i, uint32_t* mask) {
  // The kind becomes a single bit, so kind 3 gives mask 8. Kinds the lookup does not know are
  // refused before the shift.
  int kind = 0;
  if (!LookupArg(i, BotName_ToMemoryKind, BOT_MEMORY_KIND_INVALID, &kind)) return false;
  *mask = 1u << kind;
  return true;
}

// Argument i: a bot or agent entity (the one brain), or team words from i on (a mask).
bool BrainsArg(uint32_t i, BotBrain** one, uint32_t* teamMask) {
  *one = nullptr;
  *teamMask = 0;
  // An entity gives one brain and leaves the mask zero; team words give a mask and leave the brain
  // null. ForEachBrain relies on this to tell the two cases apart.
  if (Scr_GetType(i) == VAR_POINTER && Scr_GetObjectType(i) == VAR_ENTITY) {
    GameEntity* ent = EntityArg(i);
    if (!ent) return false;
    *one = SV_IsBotOrAgent(ent) ? BotBrain_ForEntity(ent) : nullptr;
    return *one || Refuse();
  }
  // The words are all type-checked before the mask is built, as Scr_GetTeamMaskArgs reads the
  // arguments from i on by itself. This is why the argument has to be the last one of a builtin.
  for (uint32_t k = i; k < Scr_GetNumParam(); k++) {
    if (Scr_GetType(k) != VAR_STRING) return Refuse();
  }
  *teamMask = static_cast<uint32_t>(Scr_GetTeamMaskArgs(i));
  return true;
}

// Every active AI among the first 42 whose team bit is in the mask, or the one brain.
template <typename Visit>
void ForEachBrain(BotBrain* one, uint32_t teamMask, Visit visit) {
  if (one) {
    visit(one);
    return;
  }
  GameEntity* ents = G_GetEntities();
  for (int n = 0; n < kAIEntities; n++) {
    GameEntity* ent = &ents[n];
    // The team number is tested against 32 before the shift, since a shift by the width of the
    // type or more is undefined.
    if (!SV_IsActiveCombatant(ent) || ent->sentient->team >= 32 || !(teamMask & (1u << ent->sentient->team))) continue;
    if (BotBrain* brain = BotBrain_ForEntity(ent)) visit(brain);
  }
}

bool WhichArg(uint32_t i, int* which) {
  // Only 1 and 2 pass. The value goes on unchanged to the memory calls.
  int32_t w = 0;
  if (!IntArg(i, &w)) return false;
  if (w != 1 && w != 2) return Refuse();
  *which = w;
  return true;
}

// A zone index argument of this level's zones.
bool ZoneArg(uint32_t i, uint32_t* zone) {
  int32_t z = 0;
  if (!IntArg(i, &z)) return false;
  // The negative test must come before the cast, or -1 would turn into a huge unsigned index. With
  // four zones, 0 to 3 are accepted.
  if (z < 0 || static_cast<uint32_t>(z) >= SV_BotZoneCount()) return Refuse();
  *zone = static_cast<uint32_t>(z);
  return true;
}

// The team slot of the team word: "axis" the first, "allies" and "spectator" the second.
bool TeamSlotArg(uint32_t i, uint32_t* slot) {
  if (i >= Scr_GetNumParam() || Scr_GetType(i) != VAR_STRING) return Refuse();
  const int team = G_TeamFromString(Scr_GetConstString(i));
  // The free team has no slot and is refused. What remains after axis shares slot 1.
  if (team == TEAM_FREE) return Refuse();
  *slot = team == TEAM_AXIS ? 0 : 1;
  return true;
}

bool TeamIndexArg(int32_t* index) {
  // Exactly one argument is accepted, unlike the builtins that use NeedArgs and let extra ones
  // pass.
  if (Scr_GetNumParam() != 1) return Refuse();
  if (!IntArg(0, index)) return false;
  return *index == 0 || *index == 1 || Refuse();
}

}  // namespace

void GScr_BotCollectMemoryPositions() {
  if (!NeedArgs(6)) return;
  int32_t newest = 0, oldest = 0, excluded = 0;
  int which = 1;
  uint32_t kinds = 0, teamMask = 0;
  BotBrain* one = nullptr;
  if (!IntArg(0, &newest) || !IntArg(1, &oldest) || !WhichArg(2, &which) || !MemoryKindArg(3, &kinds) ||
      !IntArg(4, &excluded) || !BrainsArg(5, &one, &teamMask)) {
    return;
  }
  // The buffer is static to keep its 512 vectors, 6 KB, off the stack. The fill count starts from
  // zero on each call, so nothing left from an earlier call is returned.
  static float s_positions[kMaxMemoryPositions][3];
  int count = 0;
  ForEachBrain(one, teamMask, [&](BotBrain* brain) {
    int got = 0;
    // The running count tells the collector where to go on, so the brains share one buffer and one
    // limit of 512. If the first brain gives 10 positions, the second starts at index 10. The
    // excluded value is cut to its low eight bits.
    SV_BotCollectMemoryPositions(brain, newest, oldest, kinds, which, s_positions, count, kMaxMemoryPositions, &got,
                                 static_cast<uint8_t>(excluded));
    count += got;
  });
  // The array is made even when nothing was found, so the script gets an empty array and not an
  // undefined value.
  Scr_MakeArray();
  for (int i = 0; i < count; i++) {
    Scr_AddVector(s_positions[i]);
    Scr_AppendToArray();
  }
}

void GScr_BotConnectType() {
  const int type = Dvar_GetIntByHash(kDvarConnectType);
  // A setting outside 0 to 2 reads as "off", which also keeps the table index in range.
  Scr_AddString(kConnectWords[type >= 0 && type < 3 ? type : 0]);
}

void GScr_BotGetZoneValue() {
  uint32_t zone = 0, slot = 0;
  int counter = 0;
  // A level without zones is a script error here, raised before the arguments are looked at. The
  // comma with void lets a void function raise the error and return in one statement.
  if (!SV_BotZoneCount() || !NeedArgs(3)) return Refuse(), void();
  if (!ZoneArg(0, &zone) || !TeamSlotArg(1, &slot) || !WordArg(2, kZoneValueWords, 5, &counter)) return;
  Scr_AddInt(SV_BotGetZoneValue(zone, slot, static_cast<uint32_t>(counter)));
}

// The zone index is checked like the other zone functions' (an index past the zones would
// write outside them).
void GScr_BotSetZoneOwner() {
  uint32_t zone = 0;
  if (!SV_BotZoneCount() || !NeedArgs(2)) return Refuse(), void();
  if (!ZoneArg(0, &zone)) return;
  if (Scr_GetType(1) != VAR_STRING) return Refuse(), void();
  const int team = G_TeamFromString(Scr_GetConstString(1));
  SV_BotSetZoneOwner(zone, static_cast<uint16_t>(team));
}

void GScr_BotFindZone() {
  uint32_t zone = 0, slot = 0;
  int32_t limit = 0;
  // Four arguments are the least: zone, team, limit and one zone-value word that opens the first
  // criterion.
  if (!SV_BotZoneCount() || !NeedArgs(4)) return Refuse(), void();
  if (!ZoneArg(0, &zone) || !TeamSlotArg(1, &slot) || !IntArg(2, &limit)) return;
  BotZoneCriterion criteria[kMaxCriteria];
  int count = 0;
  const uint32_t n = Scr_GetNumParam();
  // Parses a flat list in which the comparison and the value are optional. For example "enemy",
  // "<", 3, "ally" gives two criteria: counter 1 with comparison 1 and value 3, then counter 0
  // with the defaults. The loop has no step of its own because each reader that takes an argument
  // advances i.
  for (uint32_t i = 3; i < n;) {
    // Tested before the new criterion is stored, so a fifth one is refused and not written past
    // the array.
    if (count == kMaxCriteria) return Refuse(), void();
    int counter = 0;
    if (!WordArg(i++, kZoneValueWords, 5, &counter)) return;
    BotZoneCriterion& c = criteria[count++];
    c = {static_cast<uint32_t>(counter), BOT_ZONE_GREATER, 0};
    // A comparison word and a value may follow; the next zone-value word starts a criterion.
    if (i < n && Scr_GetType(i) == VAR_STRING) {
      const char* word = Scr_GetString(i);
      // The word already belongs to the next criterion, so i stays where it is and the loop reads
      // it again as a zone value.
      if (BotName_Lookup(kZoneValueWords, 5, word) < 5) continue;
      int comparison = 0;
      if (!WordArg(i++, kComparisonWords, 2, &comparison)) return;
      c.comparison = static_cast<uint32_t>(comparison);
    }
    if (i < n && Scr_GetType(i) != VAR_STRING) {
      if (!IntArg(i++, &c.value)) return;
    }
  }
  const uint32_t found = SV_BotFindZone(zone, slot, limit, criteria, count);
  // When no zone fits nothing is pushed, so the script gets no index to mistake for a real zone.
  if (found != BOT_ZONE_NONE) Scr_AddInt(static_cast<int32_t>(found));
}

void GScr_BotMemoryFlagBits() {
  int32_t bits = 0;
  // The words' bits are joined into one value, and a call without arguments gives 0.
  for (uint32_t i = 0; i < Scr_GetNumParam(); i++) {
    const char* word = StringArg(i);
    if (!word) return;
    bits |= BotName_ToMemoryFlag(word);
  }
  Scr_AddInt(bits);
}

void GScr_BotMarkMemories() {
  if (!NeedArgs(8)) return;
  int32_t newest = 0, oldest = 0, flags = 0;
  int which = 1;
  float point[3], radius = 0.0f;
  uint32_t kinds = 0, teamMask = 0;
  BotBrain* one = nullptr;
  if (!IntArg(0, &newest) || !IntArg(1, &oldest) || !WhichArg(2, &which) || !VectorArg(3, point) ||
      !FloatArg(4, &radius) || !MemoryKindArg(5, &kinds) || !IntArg(6, &flags) || !BrainsArg(7, &one, &teamMask)) {
    return;
  }
  ForEachBrain(one, teamMask, [&](BotBrain* brain) {
    // Only the low eight bits of the script's flags reach the memories.
    SV_BotMarkMemories(brain, newest, oldest, kinds, which, point, radius, static_cast<uint8_t>(flags));
  });
}

void GScr_BotZoneCoveredShare() {
  uint32_t zone = 0;
  if (!NeedArgs(1) || !ZoneArg(0, &zone)) return;
  Scr_AddFloat(SV_BotGetZoneCoveredShare(zone));
}

void GScr_BotTransferKnowledge() {
  if (!NeedArgs(2)) return;
  GameEntity* newEnt = EntityArg(0);
  // The second argument is read only if the first was good, so a failed call raises a single
  // error.
  GameEntity* oldEnt = newEnt ? EntityArg(1) : nullptr;
  if (!oldEnt) return;
  if (!newEnt->sentient || !oldEnt->sentient) return Refuse(), void();
  SV_BotTransferKnowledge(newEnt, oldEnt);
}

void GScr_IsBotClient() {
  // A missing argument answers 0 here and raises no error.
  GameEntity* ent = Scr_GetNumParam() > 0 ? Scr_GetEntityArgOrNull(0) : nullptr;
  Scr_AddInt(ent && ent->client && SV_BotIsBotEnt(ent) ? 1 : 0);
}

void GScr_BotNothing() {}

void GScr_BotReachablePoint() {
  if (!NeedArgs(2)) return;
  float point[3], distance = 0.0f, out[3];
  if (!VectorArg(0, point) || !FloatArg(1, &distance)) return;
  uint32_t mask = kReachDefaultMask;
  // An undefined third argument counts as left out and keeps the default mask. An entity there
  // lends its clip mask, so the probe collides as that entity would.
  if (Scr_GetNumParam() > 2 && Scr_GetType(2) != VAR_UNDEFINED) {
    GameEntity* ent = EntityArg(2);
    if (!ent) return;
    mask = ent->clipmask;
  }
  if (SV_BotFindReachablePoint(point, distance, mask, out)) Scr_AddVector(out);
}

void GScr_BotTeamConnectSetting() {
  int32_t index = 0;
  if (!TeamIndexArg(&index)) return;
  // The index is passed as it is here and the result is cut to eight bits, while the difficulty
  // builtin below adds one to the index: its 0 and 1 ask for teams 1 and 2.
  Scr_AddInt(SV_BotTeamConnectSetting(static_cast<uint32_t>(index)) & 0xFF);
}

void GScr_BotTeamDifficulty() {
  int32_t index = 0;
  if (!TeamIndexArg(&index)) return;
  Scr_AddString(SV_BotDifficultyName(SV_BotTeamDifficulty(static_cast<uint32_t>(index) + 1)));
}

// ---- the operations behind them ----

void SV_BotTransferKnowledge(GameEntity* newEnt, GameEntity* oldEnt) {
  Sentient* from = oldEnt->sentient;
  Sentient* to = newEnt->sentient;
  // The same sentient on both sides must stop here, because the copy onto itself would be followed
  // by the forget at the end.
  if (!from || !to || from == to) return;
  GameEntity* ents = G_GetEntities();
  for (int n = 0; n < kAIEntities; n++) {
    GameEntity* ent = &ents[n];
    if (!SV_IsActiveCombatant(ent)) continue;
    Sentient* ai = ent->sentient;
    BotBrain* brain = ai->brain;
    // Done before the brain test, so an AI whose sentient has no brain still changes its enemy to
    // the new entity.
    if (EntHandle_GetEnt(&ai->enemy) == oldEnt) Sentient_SetEnemy(ai, newEnt, false);
    if (!brain) continue;
    *Brain_GetRecord(brain, to) = *Brain_GetRecord(brain, from);
    const int fromIndex = Sentient_GetIndex(from) % AI_MAX_SENTIENTS, toIndex = Sentient_GetIndex(to) % AI_MAX_SENTIENTS;
    // The three per-sentient arrays share one index, and each slot of the new sentient is
    // overwritten, not merged.
    brain->botRecords[toIndex] = brain->botRecords[fromIndex];
    brain->sentientInfos[toIndex] = brain->sentientInfos[fromIndex];
    brain->threatTimes[toIndex] = brain->threatTimes[fromIndex];
    // Records with time 0 are unused slots and are skipped. The others keep their place and time,
    // and just the entity number changes.
    for (BotMemory& m : brain->memory.records) {
      if (m.time != 0 && m.entNum == oldEnt->s.number) m.entNum = newEnt->s.number;
    }
    // Must stay last: forgetting the old sentient earlier would destroy what the copies above
    // read.
    Brain_ForgetSentient(brain, from);
  }
}

bool SV_BotFindReachablePoint(const float* point, float distance, uint32_t mask, float* out) {
  if (!Path_GetData()) return false;
  static NodeHit s_hits[kReachNodes];
  const uint32_t found =
      Path_NodesInRadius(point, nullptr, kReachRadius, kReachHeight, s_hits, kReachNodes, static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
  bool any = false;
  // Starts at the caller's limit and shrinks with each better point. With distance 100 it begins
  // at 10000; an end point 60 away lowers it to 3600, and one 80 away, at 6400, is then passed
  // over.
  float bestDistSq = distance * distance;
  for (uint32_t i = 0; i < found; i++) {
    float from[3], end[3];
    Path_GetNodeOrigin(s_hits[i].node, from);
    // A flat probe at the node's height: where it stops is the end point.
    Path_TraceStraight(from, point, ENTITYNUM_NONE, mask, nullptr, false, &g_pathShapeStand, end, 0);
    // The end takes the node's height, so a difference in height between node and point counts in
    // the distance below.
    end[2] = from[2];
    float d = 0.0f;
    for (int k = 0; k < 3; k++) d += (end[k] - point[k]) * (end[k] - point[k]);
    // The cheap distance test comes first, so the nearest-node search runs just for points that
    // would improve the result. An end point without a node near it is dropped.
    if (d >= bestDistSq || !Path_FindNearestNode(end, mask, nullptr)) continue;
    bestDistSq = d;
    std::memcpy(out, end, sizeof(end));
    any = true;
  }
  return any;
}
