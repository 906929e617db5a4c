/*
 * Turns script requests into state on a bot's BotBrain and, for forced enemies and node claims, on
 * its sentient. A goal request first passes a rank test and a sameness test; then the old goal is
 * cleared, the new one filled in, and the yaw and flags written last. That order matters, since
 * clearing reads the old goal to release its claim and then wipes fields the new goal needs.
 * Script words become indexes by their position in the name tables. Timed requests are stored as
 * absolute level times.
 */
#include "ai/bot/bot_settings.h"

#include <cmath>
#include <cstring>

#include "ai/ai_enthandle.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_perceive.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_data.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/sv_bot.h"
#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "script/scr_stringlist.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"

namespace {

int32_t Now() { return G_GetLevel()->time; }

// Position is the value: the index of a word here is what the brain stores, so reordering a table
// changes the meaning of stored settings.
const char* const kDifficulties[] = {"recruit", "regular", "hardened", "veteran", "default"};
const char* const kPersonalities[] = {"default", "run_and_gun", "cqb", "camper"};
const char* const kGoalTypes[] = {"none", "hunt", "guard", "camp", "objective", "critical", "tactical"};
// Must match the length of kGoalTypes, as it bounds both the lookups there and the goal types the
// setters accept.
constexpr int kGoalTypeCount = 7;

// Squared distance, so two goal points within 0.1 units of each other count as the same place.
constexpr float kGoalSameDistSq = 0.01f;

// The script flags' bits by index; "separation" is kept inverted.
constexpr uint32_t kScriptFlagBits[BOT_SCRIPT_FLAG_NOT_FOUND] = {
    0x1,   0x2,   0x4,    0x8,    0x10,   0x20,    0x40,    0x80,   0x100,
    0x400, 0x800, 0x1000, 0x2000, 0x8000, 0x10000, 0x20000, 0x40000};
constexpr int kFlagSeparation = 0;
constexpr int kFlagHideIndoors = 1;
constexpr int kFlagEncourageExplosives = 15;

// Must run after SV_BotClearGoal: it takes back the BOT_STATE_NEW_PATH_FLAG8 that clearing may
// have raised, so the flag outlasts only a clear with no new goal behind it. Without a yaw,
// goalYaw keeps its old number and only the state bit tells that it doesn't count.
void SetYawAndFlags(BotBrain* brain, const float* yaw, bool extraFlag) {
  if (yaw) {
    brain->stateFlags |= BOT_STATE_FACE_GOAL_YAW;
    brain->goalYaw = *yaw;
  } else {
    brain->stateFlags &= ~BOT_STATE_FACE_GOAL_YAW;
  }
  if (extraFlag) {
    brain->stateFlags |= BOT_STATE_EXTRA_GOAL;
  } else {
    brain->stateFlags &= ~BOT_STATE_EXTRA_GOAL;
  }
  brain->stateFlags &= ~BOT_STATE_NEW_PATH_FLAG8;
}

// Whether the yaw asked for is what the goal has now (none then and none now, or the same).
bool SameYaw(const BotBrain* brain, const float* yaw) {
  // The state bit decides whether there is a yaw at all; the stored angle is compared only when
  // both sides have one, and then exactly, with no tolerance.
  const bool had = brain->stateFlags & BOT_STATE_FACE_GOAL_YAW;
  if (had != (yaw != nullptr)) return false;
  return !yaw || *yaw == brain->goalYaw;
}

}  // namespace

// ---- name tables ----

int SV_BotDifficultyFromName(const char* word) { return BotName_Lookup(kDifficulties, 5, word); }

const char* SV_BotDifficultyName(int index) { return index >= 0 && index < 5 ? kDifficulties[index] : ""; }

int SV_BotPersonalityFromName(const char* word) { return BotName_Lookup(kPersonalities, 4, word); }

const char* SV_BotPersonalityName(const BotBrain* brain) {
  const int p = brain->settings.personality;
  return p >= 0 && p < 4 ? kPersonalities[p] : "";
}

const char* SV_BotGoalTypeName(const BotBrain* brain) {
  // A kind past the table reads as "none".
  return brain->goalKind < kGoalTypeCount ? kGoalTypes[brain->goalKind] : kGoalTypes[0];
}

// ---- goals ----

void SV_BotClearGoal(BotBrain* brain) {
  const bool had = brain->goalKind != BOT_GOAL_NONE;
  // Sent while the old goal is still in the brain, and only if there was one, so clearing twice
  // notifies once.
  if (had && brain->ent && Scr_IsSystemActive()) Scr_NotifyEntity(brain->ent, scr_const.script_goal_changed, 0);
  // The release call names only the sentient, not the node, so first make sure the claim it holds
  // is the one on this goal's node.
  if (brain->sentient && brain->goalNode && Path_IsClaimedBy(brain->goalNode, brain->sentient)) {
    Path_ReleaseNodeClaimNow(brain->sentient);
  }
  // Has to be asked before the goal fields below are wiped, because the answer depends on the goal
  // still being there.
  if (had && Bot_PathLeadsToGoal(brain)) brain->stateFlags |= BOT_STATE_NEW_PATH_FLAG8;
  std::memset(brain->goalPos, 0, sizeof(brain->goalPos));
  brain->goalRadius = 0.0f;
  brain->stateFlags &= ~BOT_STATE_GOAL_CLEARED_BITS;
  brain->goalKind = BOT_GOAL_NONE;
  brain->goalNode = nullptr;
  brain->goalEntity = nullptr;
  brain->nearGoalTime = 0;
  brain->goalNotifyTime = 0;
}

bool SV_BotSetGoalPos(BotBrain* brain, const float* pos, float radius, int goalType, const float* yaw,
                      float objectiveRadius, bool extraFlag) {
  // An equal rank may replace the current goal, a lower one may not: with "objective" (4) held,
  // "camp" (3) is refused while another "objective" or a "critical" (5) goes through.
  if (goalType < 0 || goalType >= kGoalTypeCount || goalType < brain->goalKind) return false;
  float current[3] = {};
  if (brain->goalKind != BOT_GOAL_NONE) Bot_GetGoalPosition(brain, current);
  if (Vec3_DistanceSquared(current, pos) <= kGoalSameDistSq && radius == brain->goalRadius && SameYaw(brain, yaw)) {
    return false;
  }
  SV_BotClearGoal(brain);
  std::memcpy(brain->goalPos, pos, sizeof(brain->goalPos));
  brain->goalRadius = radius;
  brain->goalMinRadius = BOT_GOAL_MIN_APPROACH;
  // A zero trace mask on the path means none was chosen, so the default is used.
  PathNode* node = Path_FindNearestNode(pos, brain->path.traceMask ? brain->path.traceMask : PATH_DEFAULT_TRACE_MASK,
                                        nullptr);
  if (node) Bot_NodeTouched(node);
  brain->goalStayRadius = objectiveRadius;
  brain->goalKind = static_cast<uint8_t>(goalType);
  // A point goal claims no node. The nearest one is kept only in goalEntNode, which becomes null
  // if none was found.
  brain->goalNode = nullptr;
  brain->goalEntNode = node;
  SetYawAndFlags(brain, yaw, extraFlag);
  return true;
}

bool SV_BotSetGoalNode(BotBrain* brain, int nodeNum, float radius, int goalType, const float* yaw,
                       float objectiveRadius, bool extraFlag) {
  if (goalType < 0 || goalType >= kGoalTypeCount || goalType < brain->goalKind || nodeNum < 0) return false;
  PathNode* node = Path_NodeFromIndex(nodeNum);
  if (!node) return false;
  // Asking again for the node already held keeps the claim, position and radius; only a changed
  // yaw gets through, and then just the yaw and flags are rewritten.
  if (node != brain->goalNode) {
    SV_BotClearGoal(brain);
    // Claimed after the clear, which would otherwise release the new claim along with the old
    // goal.
    if (brain->sentient) Sentient_ClaimNode(brain->sentient, node);
    std::memcpy(brain->goalPos, node->origin, sizeof(brain->goalPos));
    brain->goalStayRadius = objectiveRadius;
    brain->goalRadius = radius;
    brain->goalKind = static_cast<uint8_t>(goalType);
    brain->goalNode = brain->goalEntNode = node;
    Bot_NodeTouched(node);
  } else if (SameYaw(brain, yaw)) {
    return false;
  }
  SetYawAndFlags(brain, yaw, extraFlag);
  return true;
}

void SV_BotGetGoalPos(const BotBrain* brain, float* out) { Bot_GetGoalPosition(brain, out); }
PathNode* SV_BotGetGoalNode(const BotBrain* brain) { return brain->goalNode; }
bool SV_BotHasGoal(const BotBrain* brain) { return brain->goalKind != BOT_GOAL_NONE; }
float SV_BotGetGoalRadius(const BotBrain* brain) { return brain->goalRadius; }
float SV_BotGetGoalYaw(const BotBrain* brain) { return brain->goalYaw; }
bool SV_BotHasRoute(const BotBrain* brain) { return Bot_PathLeadsToGoal(brain); }

// ---- enemy, look, move ----

void SV_BotSetScriptEnemy(BotBrain* brain, GameEntity* ent) {
  Sentient* s = brain->sentient;
  if (!s) return;
  EntHandle_SetEnt(&s->preferredEnemy, ent);
  s->preferredEnemyWeight = 1.0f;
  brain->scriptEnemyAtEye = 0;
  // A null ent is accepted: it skips the bone test, leaves scriptEnemyAtEye at 0 and passes null
  // on as the enemy.
  const DObj* dobj = ent ? Com_GetServerDObjForEntity(ent) : nullptr;
  const uint32_t eye = dobj ? SL_FindString("tag_eye") : 0;
  uint8_t bone = 0xFF;
  // Only the bone's existence matters; the index written to bone is not used.
  if (eye && DObj_GetBoneIndex(dobj, eye, &bone)) brain->scriptEnemyAtEye = 1;
  Sentient_SetEnemy(s, ent, false);
}

void SV_BotClearScriptEnemy(BotBrain* brain) {
  Sentient* s = brain->sentient;
  if (!s) return;
  GameEntity* scripted = EntHandle_GetEnt(&s->preferredEnemy);
  // The current enemy is dropped only if it is the scripted one, so an enemy gained otherwise
  // stays. This needs the handle read before it is emptied below.
  if (scripted && EntHandle_GetEnt(&s->enemy) == scripted) Sentient_SetEnemy(s, nullptr, false);
  EntHandle_SetEnt(&s->preferredEnemy, nullptr);
  brain->scriptEnemyAtEye = 0;
  s->preferredEnemyWeight = 0.0f;
}

void SV_BotSetLookPoint(BotBrain* brain, const float* point, int32_t durationMs, int32_t priority) {
  if (point) {
    Bot_LookAtPoint(brain, point, durationMs, priority);
    return;
  }
  // One millisecond in the past, so the look has already run out: at level time 5000 it ends at
  // 4999.
  brain->lookUntil = Now() - 1;
  brain->lookPriority = 0;
  std::memset(brain->lookPoint, 0, sizeof(brain->lookPoint));
}

void SV_BotSetScriptMove(BotBrain* brain, float yaw, int32_t durationMs, float scale, bool flagA, bool flagB) {
  brain->scriptMoveYaw = yaw;
  brain->scriptMoveUntil = Now() + durationMs;
  brain->scriptMoveScale = scale;
  brain->scriptMoveStrafe = flagA;
  brain->scriptMoveAlt = flagB;
}

void SV_BotSetAwarenessScale(BotBrain* brain, float scale) { brain->awarenessScale = scale; }

// ---- difficulty and personality ----

int SV_BotGetDifficulty(const BotBrain* brain) { return brain->settings.difficulty; }

void SV_BotSetDifficulty(BotBrain* brain, int index) {
  if (index < 0 || index >= BOT_DIFFICULTY_NOT_FOUND) return;
  brain->settings.difficulty = index;
  BotBrain_LoadDifficulty(brain, index);
}

float SV_BotGetDifficultySetting(const BotBrain* brain, const char* key, bool* found) {
  const BotDifficultyField* f = BotDifficulty_FindField(key);
  *found = f != nullptr;
  if (!f) return 0.0f;
  // A negative valueIndex marks an on/off setting kept as a bit in difficultyFlags, reported as 1
  // or 0. Since 0 is also a valid value, found is what tells an unknown key apart.
  if (f->valueIndex < 0) return (brain->settings.difficultyFlags & f->flag) ? 1.0f : 0.0f;
  return brain->settings.difficultyValues[f->valueIndex];
}

bool SV_BotSetDifficultySetting(BotBrain* brain, const char* key, float value) {
  const BotDifficultyField* f = BotDifficulty_FindField(key);
  if (!f) return false;
  if (f->valueIndex >= 0) {
    // Numeric settings are stored as given, while for flag settings any nonzero value means on:
    // writing 0.5 reads back as 1.
    brain->settings.difficultyValues[f->valueIndex] = value;
  } else if (value == 0.0f) {
    brain->settings.difficultyFlags &= ~f->flag;
  } else {
    brain->settings.difficultyFlags |= f->flag;
  }
  return true;
}

void SV_BotSetPersonality(BotBrain* brain, int index) {
  brain->settings.personality = index;
  if (index == BOT_PERSONALITY_DEFAULT || index == BOT_PERSONALITY_RUN_AND_GUN) {
    // An even draw between two hunting styles, made anew on each call, so setting the same
    // personality again can change how the bot moves.
    brain->moveStyle = G_RandomFloat() < 0.5f ? BOT_PATH_HUNT_TRAFFIC : BOT_PATH_HUNT_EDGES;
  } else if (index == BOT_PERSONALITY_CQB) {
    brain->moveStyle = BOT_PATH_CQB;
  } else {
    brain->moveStyle = BOT_PATH_DEFAULT;
  }
}

void SV_BotSetScriptFlag(BotBrain* brain, int index, bool on) {
  if (index < 0 || index >= BOT_SCRIPT_FLAG_NOT_FOUND) return;
  // The table is needed because the bits have gaps at 0x200 and 0x4000: index 8 is 0x100, but
  // index 9 is 0x400.
  const uint32_t bit = kScriptFlagBits[index];
  const uint32_t before = brain->botFlags;
  // Turning "separation" on clears bit 0x1 and turning it off sets it; the other flags follow the
  // argument directly.
  const bool set = index == kFlagSeparation ? !on : on;
  if (set) {
    brain->botFlags |= bit;
  } else {
    brain->botFlags &= ~bit;
  }
  // Requested each time the flag is turned on, even if it was on already; turning it off asks for
  // no new path.
  if (index == kFlagHideIndoors && on) brain->repathFlags |= BOT_REPATH_REQUESTED;
  // Rolled again only when the bit really flips, in either direction, so a script repeating the
  // same value doesn't disturb the earlier roll.
  if (index == kFlagEncourageExplosives && before != brain->botFlags) Bot_RollLauncherCombat(brain);
}

void SV_BotSetBrainFlag(GameEntity* ent) {
  // An entity without a brain is ignored.
  if (BotBrain* brain = BotBrain_ForEntity(ent)) brain->repathFlags |= BOT_REPATH_REQUESTED;
}
