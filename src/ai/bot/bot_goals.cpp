/*
 * Keeps a bot's goal, turns it into a path and walks that path. Bot_GoalThink runs the repairs
 * first (requested repaths, goal updates, stalls, bad places, movers in the way) and then
 * Bot_FollowPath, which writes the move into the command. Requests go through Bot_PathTo, which
 * drops the old route, fills the search request and stamps success or failure in the brain; the
 * other steps read those stamps. Path points run backwards: index 0 is the end, pointCount - 1 the
 * point last passed and pointCount - 2 the next one. Path danger is added with each route and must
 * be taken back before the path is cleared.
 */
#include "ai/bot/bot_goals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_badplace.h"
#include "ai/ai_perception.h"
#include "ai/bot_behaviour.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_map.h"
#include "ai/bot/bot_settings.h"
#include "ai/bot/bot_zones.h"
#include "ai/ai_brain.h"
#include "ai/ai_enthandle.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "ai/path/path_search.h"
#include "ai/sv_bot.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "core/config/dvar.h"
#include "core/math/math_vector.h"
#include "core/platform/com_error.h"
#include "game/g_client.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_module.h"
#include "game/g_records.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

namespace {

// Squared distance: a point within 1 unit of the goal counts as the goal itself.
constexpr float kGoalPointEpsilonSq = 1.0f;
constexpr int32_t kSettleMs = 1000;
constexpr float kGrenadeGoalMin = 500.0f;
constexpr float kGrenadeGoalMax = 2000.0f;
constexpr float kClimbHeight = 72.0f;
constexpr uint32_t kPathContentsExtra = 0x2820011;
constexpr uint32_t kPlayerClipBits = 0x10000 | 0x20000;
constexpr float kBadPlaceTolerance = 0.999f;
constexpr float kTraverseFactor = 2.0f;
constexpr int32_t kStallRetryBackMs = 750;
constexpr float kWanderRadius = 128.0f;
constexpr int32_t kSpawnSettleMs = 500;
constexpr float kPassRadius = 20.0f;
constexpr int32_t kProgressMs = 500;
constexpr int32_t kSlowProgressMs = 1000;
constexpr int32_t kTraversalLimitMs = 4000;
constexpr int32_t kTroubleMs = 10000;
// Squared: 10 units of movement count as progress.
constexpr float kProgressMoveSq = 100.0f;
constexpr float kJumpDropAllowed = 5.0f;
constexpr float kJumpReach = 56.0f;
// Squared: below 50 units a second the bot counts as pressed against something.
constexpr float kPressedSpeedSq = 2500.0f;
constexpr int kZoneForbidden = 2048;
// One command angle unit in degrees; 90 degrees are 16384 units.
constexpr float kAngleUnit = 360.0f / 65536.0f;
constexpr int32_t kThinkMs = 50;
constexpr int32_t kDeathMemoryMs = 60000;
constexpr int32_t kAvoidMemoryMs = 10000;
constexpr float kAvoidLosReachSq = 90000.0f;
// Checked in steps of kThinkMs, so the limit is passed at the 51st blocked think, at 2550 ms.
constexpr int32_t kLadderGiveUpMs = 2501;
constexpr float kLadderLook = 105.0f;
constexpr float kLedgeDrop = 54.0f;
constexpr float kFellowRise = 20.0f;
constexpr float kFellowReach = 70.0f;
constexpr float kFellowClose = 35.0f;
constexpr int32_t kScriptMoveMs = 10000;
constexpr float kEnemyBoxReach = 1000.0f;
constexpr float kTargetNearGoal = 1000.0f;
constexpr int32_t kMoverResetMs = 1000;
constexpr float kDegToRad = static_cast<float>(M_PI) / 180.0f;
constexpr uint32_t kGatherMax = 256;
constexpr float kGatherHeight = 80.0f;
constexpr float kSafeZoneValue = 0.5f;
constexpr int kKillerSpots = 18;
constexpr int32_t kKillerWindowMs = 30000;
constexpr float kKillerSpotRadius = 300.0f;
constexpr float kCoverReach = 256.0f;
constexpr float kChooseNear = 500.0f;
constexpr float kChooseAround = 300.0f;
constexpr uint32_t kRandomExposureMax = 70;
constexpr uint32_t kRandomVisibleDirections = 12;

// The traversal kind of each node as its bit number, 4 bits a node (even node in the low half).
struct BotTraversalKinds {
  uint8_t codes[PATH_MAX_NODES / 2];
};
// Filled by Bot_ClassifyAllTraversals and read by Bot_TraversalKind, so that names are not
// compared again during the think.
BotTraversalKinds s_traversalKinds;
int32_t s_splitGroupTime;
bool s_splitGroupsNeeded = true;
// Static because the path request holds a pointer to it; each full search for team 1 or 2 rewrites
// it.
uint16_t s_zonePenalties[256];

int32_t Now() { return G_GetLevel()->time; }
const float* Origin(const BotBrain* brain) { return brain->ps ? brain->ps->origin : brain->ent->currentOrigin; }

float HorizontalDistSq(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1];
  return dx * dx + dy * dy;
}

void PathEnd(const BotBrain* brain, float* out) { Path_GetEndPosWorld(&brain->path, out); }

void Notify(GameEntity* ent, uint32_t name) {
  if (ent && Scr_IsSystemActive()) Scr_NotifyEntity(ent, name, 0);
}

// Team 1 gives 2 and team 2 gives 4.
uint32_t TeamMask(const BotBrain* brain) { return 1u << (brain->team & 3); }

bool OnGround(const BotBrain* brain) { return brain->ps && brain->ps->groundEntityNum != BG_ENTITY_NONE; }

bool DestinationIsGoal(const BotBrain* brain, const float* destination) {
  return brain->goalKind != BOT_GOAL_NONE && Bot_IsGoalPosition(brain, destination);
}

// Writes one half of a byte and keeps the other. For node 7 and bit 5 that is the high half of
// byte 3, which gets 0x50.
void SetKind(uint32_t index, uint32_t bit) {
  uint8_t& b = s_traversalKinds.codes[index >> 1];
  b = (index & 1) ? static_cast<uint8_t>((b & 0x0f) | (bit << 4)) : static_cast<uint8_t>((b & 0xf0) | bit);
}

// Turns a kind with a single bit into its number: 0x20 gives 5. Both 0 and 1 give 0.
uint32_t BitNumber(uint32_t kind) {
  uint32_t n = 0;
  while (kind > 1) {
    kind >>= 1;
    n++;
  }
  return n;
}

// A node number of the stuck record is used only while it names a node in use.
PathNode* RecordNode(int32_t number) {
  if (number < 0 || static_cast<uint32_t>(number) >= Path_NodesInUse()) return nullptr;
  return Path_NodeFromIndex(number);
}

// The node numbers become -1, which RecordNode answers with null, so later readers see that no
// traversal is under way.
void EndTraversal(BotBrain* brain) {
  brain->traversal = 0;
  brain->traverseStartNode = brain->traverseEndNode = -1;
  brain->stuckCount = 0;
}


// Up to the request's five entries from the memory ring: recent deaths whose killer did not die
// (toward the killer), then places to keep off and lines of sight to keep out of.
void AddMemoryAvoidance(BotBrain* brain, PathRequest* request, int entries, int32_t now) {
  constexpr uint32_t kAvoidLocation = BOT_MEMORY_AVOID_LOCATION;
  constexpr uint32_t kAvoidRadiusLos = BOT_MEMORY_AVOID_RADIUS_LOS;
  // Adds one entry while there is room. A place without a nearest node is skipped and uses up no
  // slot. The lambda raises entries itself, so slots filled by the caller are kept.
  const auto add = [&](const float* at, const float* dir, float weight, float radiusSq) {
    PathNode* node = Path_FindNearestNode(at, PATH_DEFAULT_TRACE_MASK, nullptr);
    if (!node || entries >= PATH_DANGER_ENTRIES) return;
    request->dangerNodes[entries] = node;
    std::memcpy(request->dangerDirs[entries], dir, 3 * sizeof(float));
    request->dangerWeights[entries] = weight;
    request->dangerRadiusSq[entries] = radiusSq;
    request->dangerMinDot[entries] = -1.0f;
    entries++;
  };
  const uint32_t side = TeamMask(brain);
  BotMemoryIterator it;
  SV_BotMemoryIterInit(&it);
  for (const BotMemory* m = SV_BotTeamMemoryNext(brain, side, now, now - kDeathMemoryMs, &it);
       m && entries < PATH_DANGER_ENTRIES; m = SV_BotTeamMemoryNext(brain, side, now, now - kDeathMemoryMs, &it)) {
    if (m->kind != BOT_MEMORY_DEATH || (m->flags & BOT_MEMORY_KILLER_DIED)) continue;
    float dir[3] = {m->pos2[0] - m->pos[0], m->pos2[1] - m->pos[1], m->pos2[2] - m->pos[2]};
    const float len = std::sqrt(Vec3_LengthSquared(dir));
    // A killer at the very place of death leaves the direction at zero rather than dividing by it.
    if (len > 0.0f) {
      for (float& d : dir) d /= len;
    }
    add(m->pos, dir, 0.7f, 64.0f * 64.0f);
  }
  // A fresh pass with its own window of 10 seconds against 60 for deaths. As deaths come first,
  // they can take all the slots.
  SV_BotMemoryIterInit(&it);
  for (const BotMemory* m = SV_BotTeamMemoryNext(brain, side, now, now - kAvoidMemoryMs, &it);
       m && entries < PATH_DANGER_ENTRIES; m = SV_BotTeamMemoryNext(brain, side, now, now - kAvoidMemoryMs, &it)) {
    if (m->kind == kAvoidLocation) {
      float dir[3] = {m->pos2[0] - m->pos[0], m->pos2[1] - m->pos[1], m->pos2[2] - m->pos[2]};
      const float len = std::sqrt(Vec3_LengthSquared(dir));
      if (len > 0.0f) {
        for (float& d : dir) d /= len;
      }
      add(m->pos, dir, 0.7f, 64.0f * 64.0f);
    } else if (m->kind == kAvoidRadiusLos) {
      const float dir[3] = {1.0f, 0.0f, 0.0f};
      add(m->pos, dir, -1.0f, kAvoidLosReachSq);
    }
  }
}

}  // namespace

// ---- goal tests ----

void Bot_GetGoalPosition(const BotBrain* brain, float* out) {
  // A goal entity is followed where it stands now; the stored position is used only without one.
  const float* p = brain->goalEntity ? brain->goalEntity->currentOrigin : brain->goalPos;
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
}

// Stores the goal but asks for no path; Bot_UpdateGoalPath does that later. The goal entity is
// cleared, so a caller that wants the goal to follow an entity must set it after this call.
// Clearing the arrival stamp starts the settling time again.
void Bot_SetGoal(BotBrain* brain, const float* pos, float radius, PathNode* node, uint8_t kind) {
  std::memcpy(brain->goalPos, pos, sizeof(brain->goalPos));
  brain->goalRadius = radius;
  brain->goalNode = node;
  brain->goalKind = kind;
  brain->goalEntity = nullptr;
  brain->goalReachedTime = 0;
  if (kind == BOT_GOAL_WITHIN_RADIUS && brain->goalStayRadius <= 0.0f) brain->goalStayRadius = BOT_DEFAULT_STAY_RADIUS;
}

bool Bot_IsGoalPosition(const BotBrain* brain, const float* point) {
  if (brain->goalKind == BOT_GOAL_NONE) return false;
  float goal[3];
  Bot_GetGoalPosition(brain, goal);
  return Vec3_DistanceSquared(goal, point) <= kGoalPointEpsilonSq;
}

// Compares the end of the path and not the request. A goal entity that moves more than 1 unit
// makes this false, and Bot_UpdateGoalPath then asks for a new path.
bool Bot_PathLeadsToGoal(const BotBrain* brain) {
  if (!Path_Exists(&brain->path)) return false;
  float end[3];
  PathEnd(brain, end);
  return Bot_IsGoalPosition(brain, end);
}

bool SV_BotWithinRouteEnd(const BotBrain* brain, float radius) {
  if (!Path_Exists(&brain->path)) return false;
  if (radius <= 0.0f) radius = brain->moveRadius;
  float end[3];
  PathEnd(brain, end);
  const float* me = Origin(brain);
  // With fewer than three points left the height is ignored. On a longer path it counts, so a bot
  // on the floor below the end is not taken as arrived.
  if (brain->path.pointCount < 3) end[2] = me[2];
  return Vec3_DistanceSquared(end, me) <= radius * radius;
}

// Reads the end without a test for a path, so the caller must know that one exists.
bool Bot_PathEndNear(const BotBrain* brain, float radius, const float* point) {
  float end[3];
  PathEnd(brain, end);
  return Vec3_DistanceSquared(end, point) <= radius * radius;
}

bool Bot_AtGoal(const BotBrain* brain) {
  return brain->goalKind != BOT_GOAL_NONE && Bot_PathLeadsToGoal(brain) && SV_BotWithinRouteEnd(brain, brain->goalRadius);
}
bool Bot_AtGoalNode(const BotBrain* brain) { return brain->goalNode && Bot_AtGoal(brain); }
// The stamp comes from SV_BotChooseGoal and stays when the bot walks off again, which is why
// Bot_AtGoal is tested as well.
bool Bot_SettledAtGoal(const BotBrain* brain) {
  return Bot_AtGoal(brain) && brain->goalReachedTime != 0 && Now() - brain->goalReachedTime >= kSettleMs;
}
bool Bot_SettledAtStayGoal(const BotBrain* brain) {
  return brain->goalKind == BOT_GOAL_STAY && Bot_SettledAtGoal(brain);
}
bool SV_BotAtGuardOrCamp(const BotBrain* brain) {
  return (brain->goalKind == BOT_GOAL_STAY || brain->goalKind == 2) && Bot_SettledAtGoal(brain);
}

// Measures against the stay radius and not the smaller arrival radius, and needs no path.
bool Bot_InGoalRadius(const BotBrain* brain) {
  if (brain->goalKind != BOT_GOAL_WITHIN_RADIUS) return false;
  float goal[3];
  Bot_GetGoalPosition(brain, goal);
  const float r = brain->goalStayRadius > 0.0f ? brain->goalStayRadius : BOT_DEFAULT_STAY_RADIUS;
  return Vec3_DistanceSquared(goal, Origin(brain)) <= r * r;
}

// Gives the goal as a grenade target when it lies 500 to 2000 units away. The output is written
// only on true.
bool Bot_GoalFarForGrenade(const BotBrain* brain, float* outPoint) {
  constexpr uint32_t kGrenadeObjectives = 0x40;
  if (brain->goalKind != BOT_GOAL_WITHIN_RADIUS || !(brain->botFlags & kGrenadeObjectives)) return false;
  float goal[3];
  Bot_GetGoalPosition(brain, goal);
  const float d = std::sqrt(Vec3_DistanceSquared(goal, Origin(brain)));
  if (d < kGrenadeGoalMin || d > kGrenadeGoalMax) return false;
  std::memcpy(outPoint, goal, sizeof(goal));
  return true;
}

bool Bot_FacingGoalYaw(const BotBrain* brain) {
  if (!(brain->stateFlags & BOT_STATE_FACE_GOAL_YAW) || !brain->ps) return true;
  const float a = brain->ps->viewAngles[1] * static_cast<float>(M_PI) / 180.0f;
  const float g = brain->goalYaw * static_cast<float>(M_PI) / 180.0f;
  // The cosine of the difference, so no wrap needs care: 359 and 1 degrees are 2 apart. Above 0.95
  // means within about 18 degrees.
  return std::cos(a) * std::cos(g) + std::sin(a) * std::sin(g) > 0.95f;
}

// Without a node the one nearest the goal position is tested. With neither node nor goal nothing
// is blocked.
bool Bot_GoalBlocked(BotBrain* brain, PathNode* goal) {
  PathNode* node = goal;
  if (!node && brain->goalKind != BOT_GOAL_NONE) {
    float pos[3];
    Bot_GetGoalPosition(brain, pos);
    node = Path_FindNearestNode(pos, PATH_DEFAULT_TRACE_MASK, nullptr);
  }
  return node && BadPlace_IsNodeInside(node, brain->team, TeamMask(brain), brain);
}

// Level 1 allows sprinting within the stay radius of a goal the path leads to. Level 2 also allows
// it wherever the sprint flag is set.
bool Bot_SprintAllowed(const BotBrain* brain) {
  const float level = brain->settings.difficultyValues[BOT_DV_INTELLIGENT_SPRINT_LEVEL];
  if (level >= 1.0f && brain->goalKind == BOT_GOAL_WITHIN_RADIUS && Bot_PathLeadsToGoal(brain) &&
      Bot_InGoalRadius(brain)) {
    return true;
  }
  return level >= 2.0f && (brain->stateFlags & BOT_STATE_SPRINT_GOAL);
}

bool Bot_PathTurnsSharply(const BotBrain* brain, const float* direction) {
  constexpr uint32_t kMeleeCriticalPath = 0x8000;
  if (!(brain->botFlags & kMeleeCriticalPath) || brain->path.pointCount < 2) return false;
  const PathPoint& seg = brain->path.points[brain->path.pointCount - 2];
  // Below 0.25 the next segment turns more than about 75 degrees from the direction, which has to
  // be a horizontal unit vector for this to hold.
  return seg.dir[0] * direction[0] + seg.dir[1] * direction[1] < 0.25f;
}

// Both the point last passed and the next one must be more than 72 units away on the same side,
// above or below. One high point alone is not a climb.
bool Bot_PathClimbs(const BotBrain* brain) {
  const Path& path = brain->path;
  if (path.pointCount < 2) return false;
  const float z = Origin(brain)[2];
  const float a = path.points[path.pointCount - 1].pos[2] - z;
  const float b = path.points[path.pointCount - 2].pos[2] - z;
  return (a > kClimbHeight && b > kClimbHeight) || (a < -kClimbHeight && b < -kClimbHeight);
}

// ---- path requests ----

int Bot_PathStyle(const BotBrain* brain, const float* destination) {
  constexpr uint32_t kUseObjectivePathStyle = 0x80;
  // An override wins over everything, then the kind of goal, then the bot's usual style. A null
  // destination skips the goal tests.
  if (brain->moveStyleOverride) return brain->moveStyleOverride;
  if (destination && DestinationIsGoal(brain, destination)) {
    if (brain->goalKind == BOT_GOAL_STAY) return BOT_PATH_BEELINE;
    if (brain->goalKind == BOT_GOAL_WITHIN_RADIUS && (brain->botFlags & kUseObjectivePathStyle)) {
      return BOT_PATH_OBJECTIVE;
    }
  }
  return brain->moveStyle;
}

// Does nothing without a path, so the bookkeeping and the danger that SV_BotSetRoute added are
// taken back once for each route. Path_Clear comes last, since the danger belongs to the path that
// is still there.
void SV_BotClearPathState(BotBrain* brain) {
  if (!Path_Exists(&brain->path)) return;
  std::memset(brain->actionMemory, 0, sizeof(brain->actionMemory));
  Bot_PathBookkeeping(brain, -1);
  SV_BotAddPathDanger(brain, -1);
  Path_Clear(&brain->path);
}

// Gives the route up and tells the script so, even if there was none. The stamp keeps
// Bot_CheckBlockedByMover quiet for the next second.
void Bot_ResetPath(GameEntity* ent) {
  BotBrain* brain = BotBrain_ForEntity(ent);
  if (!brain) return;
  SV_BotClearPathState(brain);
  Notify(ent, scr_const.bad_path);
  brain->lastResetTime = Now();
}

void Bot_PathStarted(BotBrain* brain, int32_t now) {
  brain->pathBookkeeping = 1;
  brain->pathStallTime = now;
  brain->pathStallCount = 0;
}

// For the brain's own path only: the danger added here is what SV_BotClearPathState takes back.
void SV_BotSetRoute(BotBrain* brain, int32_t now) {
  Bot_PathStarted(brain, now);
  SV_BotAddPathDanger(brain, +1);
}

// The balance never falls below zero, and reaching zero forgets the stalls counted so far.
void Bot_PathBookkeeping(BotBrain* brain, int delta) {
  brain->pathBookkeeping += delta;
  if (brain->pathBookkeeping <= 0) {
    brain->pathBookkeeping = 0;
    brain->pathStallCount = 0;
  }
}

// Finds a path to the destination and stores it as the current request. The old route is cleared
// first, so a bot has none after a failure. The radius says how near the end counts as arrived; 0
// takes the default. On success the node claim flag is cleared, and callers that hold a claim must
// set it again.
bool Bot_PathTo(BotBrain* brain, const float* destination, Path* path, float radius) {
  const int32_t now = Now();
  GameEntity* ent = brain->ent;
  // A copy, because it is later overwritten with the origin of the node the search ended at.
  // Whether it is the goal must be decided before that.
  float dest[3] = {destination[0], destination[1], destination[2]};
  const bool toGoal = DestinationIsGoal(brain, dest);
  brain->requestTime = now;
  SV_BotClearPathState(brain);
  brain->stateFlags &= ~BOT_STATE_NEW_PATH_FLAG8;
  Path_Init(path);
  path->team = brain->team;
  path->traceMask = ent->clipmask | kPathContentsExtra;

  PathRequest request = {};
  request.path = path;
  request.startPos = Origin(brain);
  request.goalPos = dest;
  request.entNum = static_cast<uint16_t>(ent->s.number);
  request.badPlaceAvoid = kBadPlaceTolerance;
  request.traverseFactor = kTraverseFactor;
  request.allowAnyTraverse = request.allowLadders = 1;
  request.exposureTeamMask = 1u << (brain->team & 3);

  // Only one full search a tick: later requests take the scripted style without danger data.
  if (!Bot_GetFullSearchRan()) {
    Bot_SetFullSearchRan(true);
    // The target's last known node draws the path or, with its direction known, keeps it off.
    GameEntity* target = brain->sentient ? EntHandle_GetEnt(&brain->sentient->enemy) : nullptr;
    const SentientInfo* info = target && target->sentient ? Brain_GetRecord(brain, target->sentient) : nullptr;
    constexpr uint32_t kHunting = 0x10000;
    const bool hunting =
        target && ((brain->stateFlags & kHunting) || brain->scriptForcedTarget == target->s.number);
    int entries = 0;
    if (info && info->lastKnownTime && info->lastKnownNode) {
      // A hunting bot gets a wide circle of 64 units around the target's last known node, any
      // other bot one of 4.
      const float r = hunting ? 64.0f : 4.0f;
      request.dangerNodes[0] = info->lastKnownNode;
      request.dangerWeights[0] = info->lastKnownReason ? 0.7f : -1.0f;
      request.dangerRadiusSq[0] = r * r;
      request.dangerMinDot[0] = -1.0f;
      entries = 1;
    }
    // Deaths whose killer lives, and the places the memory says to keep off.
    if (!hunting) AddMemoryAvoidance(brain, &request, entries, now);
    constexpr uint32_t kHideIndoors = 0x2;
    if (brain->botFlags & kHideIndoors) {
      request.skyWeight = brain->settings.difficultyValues[BOT_DV_AVOID_SKY_PERCENT] * 16.0f;
    }
    const float* scales = BotPathStyle_Scales(Bot_PathStyle(brain, dest));
    request.exposureWeight = scales[0];
    request.halfExposureWeight = scales[1];
    request.exposureByteWeight = scales[2];
    request.dangerTimeWeight = scales[3];
    if (brain->team == 1 || brain->team == 2) {
      const uint32_t zones = Path_GetZoneCount();
      bool any = false;
      // Zone numbers from 255 up are treated as no zone throughout this code, so the loop stops
      // before them.
      for (uint32_t z = 0; z < zones && z < 255; z++) {
        const bool danger = SV_BotGetZoneDanger(z) > 0.0f;
        s_zonePenalties[z] = danger ? kZoneForbidden : 0;
        any |= danger;
      }
      request.zonePenalties = s_zonePenalties;
      // The table is used only if some zone is in danger; otherwise the search can skip it.
      request.useZonePenalties = any ? 1 : 0;
    }
  }

  const int found = Path_FindPath(&request);
  if (found) {
    // Zero stamps lift the waits in Bot_UpdateGoalPath, in Bot_CheckBadPlace and in the goal
    // choice.
    brain->firstFailTime = brain->lastFailTime = 0;
    // Path danger belongs to the brain's own path; a path built elsewhere gets the bookkeeping
    // alone.
    if (path == &brain->path) {
      SV_BotSetRoute(brain, now);
    } else {
      Bot_PathStarted(brain, now);
    }
    if (request.goalNode) Path_GetNodeOrigin(request.goalNode, dest);
    // A goal keeps its exact position, any other request the origin of the node found. Repaths
    // after a stall or a blocked way start from this value.
    std::memcpy(brain->requestPos, toGoal ? destination : dest, sizeof(brain->requestPos));
    brain->moveRadius = radius != 0.0f ? radius : BOT_DEFAULT_REQUEST_RADIUS;
    brain->requestNode = request.goalNode;
    brain->repathFlags = (brain->repathFlags & ~BOT_REPATH_REQUESTED) | BOT_REPATH_NEW_PATH;
    // Read here because the stuck flag is cleared for success and failure alike further down.
    const bool wasStuck = brain->stateFlags & BOT_STATE_STUCK;
    brain->stateFlags &= ~(BOT_STATE_PATH_CLEARED | 0x1000u | BOT_STATE_NODE_CLAIMED);
    if ((brain->stateFlags & BOT_STATE_DANGEROUS_PATH) && toGoal && wasStuck) Notify(ent, scr_const.bad_path);
  } else {
    // The first failure of a run keeps its time while lastFailTime moves on with each one; success
    // resets both.
    if (!brain->firstFailTime) brain->firstFailTime = now;
    brain->lastFailTime = now;
    if (toGoal) Notify(ent, scr_const.no_path);
  }
  brain->stateFlags &= ~BOT_STATE_STUCK;
  std::memcpy(brain->requestFrom, Origin(brain), sizeof(brain->requestFrom));
  return found != 0;
}

// Returns true when the route leads to the goal, either already or after a new request. Without a
// goal it lets the bot wander, and true then means that a random route was found.
bool Bot_UpdateGoalPath(BotBrain* brain) {
  const int32_t now = Now();
  if (brain->lastFailTime && now - brain->lastFailTime < BOT_REQUEST_RETRY_MS) return false;
  if (brain->goalKind != BOT_GOAL_NONE) {
    if (Bot_GoalBlocked(brain, brain->goalNode)) return false;
    // The goal node can no longer be used by this bot: the route is dropped, and the script is
    // told through Bot_ResetPath.
    if (brain->goalNode && !Path_NodeUsableBy(brain->goalNode, static_cast<uint16_t>(brain->ent->s.number))) {
      Bot_ResetPath(brain->ent);
      return false;
    }
    if (Bot_PathLeadsToGoal(brain)) return true;
    float goal[3];
    Bot_GetGoalPosition(brain, goal);
    if (Bot_PathTo(brain, goal, &brain->path, brain->goalRadius)) {
      if (brain->goalNode) Bot_ClaimNode(brain, brain->goalNode);
      // Takes the radius the request settled on, so a goal radius of 0 becomes the default one.
      brain->goalRadius = brain->moveRadius;
      return true;
    }
    Bot_ResetPath(brain->ent);
    return false;
  }
  // Wandering picks a new node only when the last route is finished, and not in the first half
  // second after spawning.
  if (Path_Exists(&brain->path) && !SV_BotWithinRouteEnd(brain, 0.0f)) return false;
  if (now - brain->ent->birthTime <= kSpawnSettleMs) return false;
  const int node = SV_BotFindNodeRandom(brain, Origin(brain), Origin(brain));
  PathNode* target = node >= 0 ? RecordNode(node) : nullptr;
  if (!target) return false;
  float pos[3];
  Path_GetNodeOrigin(target, pos);
  return Bot_PathTo(brain, pos, &brain->path, kWanderRadius);
}

// The request stays pending while the bot is in the air, on a traversal or out of its turn, and is
// tried again at a later think.
void Bot_RepathRequested(BotBrain* brain) {
  if (!(brain->repathFlags & BOT_REPATH_REQUESTED)) return;
  if (!OnGround(brain) || brain->traversal) return;
  if (Bot_GetThinkTurn() != brain->ent->s.number) return;
  if (Path_Exists(&brain->path) && !SV_BotWithinRouteEnd(brain, brain->moveRadius)) {
    // A bot walking to a claimed node outside all bad places keeps its route; the request is then
    // dropped without a search.
    PathNode* claimed = brain->sentient ? brain->sentient->node : nullptr;
    if (!(claimed && (brain->stateFlags & BOT_STATE_NODE_CLAIMED) &&
          !BadPlace_IsNodeInside(claimed, brain->team, TeamMask(brain), brain))) {
      // Bot_PathTo clears the claim flag on success, so it is saved here and put back.
      const uint32_t keep = brain->stateFlags & BOT_STATE_NODE_CLAIMED;
      // A copy, because Bot_PathTo writes requestPos and may still read the destination at that
      // moment.
      const float dest[3] = {brain->requestPos[0], brain->requestPos[1], brain->requestPos[2]};
      Bot_PathTo(brain, dest, &brain->path, brain->moveRadius);
      brain->stateFlags |= keep;
    }
  }
  brain->repathFlags &= ~BOT_REPATH_REQUESTED;
}

// Two stalls bring a new search to the same place; BOT_STALL_RESET_COUNT of them give the route
// up.
void Bot_CheckPathStall(BotBrain* brain) {
  if (!OnGround(brain) || brain->pathStallCount < 2) return;
  if (brain->pathStallCount >= BOT_STALL_RESET_COUNT) {
    Bot_ResetPath(brain->ent);
    return;
  }
  const int32_t now = Now();
  if (now - brain->pathStallTime < 0 || !Path_Exists(&brain->path) || SV_BotWithinRouteEnd(brain, 0.0f)) return;
  const float dest[3] = {brain->requestPos[0], brain->requestPos[1], brain->requestPos[2]};
  // The request time is set back by the 750 ms for which SV_BotChooseGoal keeps a route, so a
  // repeated search does not hold off a better choice.
  if (Bot_PathTo(brain, dest, &brain->path, brain->moveRadius)) brain->requestTime -= kStallRetryBackMs;
}

// ---- bad places and claims ----

bool Bot_InTrouble(const BotBrain* brain) { return Now() - brain->troubleUntil < 0; }

// Looks along the rest of the path, nearest point first, for a usable node outside every bad
// place.
PathNode* Bot_FindEscapeNodeOnPath(BotBrain* brain) {
  const Path& path = brain->path;
  const uint16_t me = static_cast<uint16_t>(brain->ent->s.number);
  PathNode* start = RecordNode(brain->traverseStartNode);
  const bool startInside = start && BadPlace_IsNodeInside(start, brain->team, TeamMask(brain), brain);
  for (int i = path.pointCount - 2; i >= 0; i--) {
    // If the traversal starts inside a bad place, the points up to its start are skipped and only
    // those beyond it can serve.
    if (startInside && i >= path.traverseIndex && path.traverseIndex > 0) continue;
    PathNode* node = path.points[i].nodeNum >= 0 ? RecordNode(path.points[i].nodeNum) : nullptr;
    if (node && !BadPlace_IsNodeInside(node, brain->team, TeamMask(brain), brain) && Path_NodeUsableBy(node, me)) return node;
  }
  return nullptr;
}

// Walks to the node and holds it: claimed, the goal node.
static bool EscapeTo(BotBrain* brain, PathNode* node) {
  float pos[3];
  Path_GetNodeOrigin(node, pos);
  if (!Bot_PathTo(brain, pos, &brain->path, 0.0f)) return false;
  Bot_ClaimNode(brain, node);
  // Set after Bot_PathTo, which would clear it. Bot_CheckBadPlace releases the claim again once
  // the bot is outside.
  brain->stateFlags |= BOT_STATE_NODE_CLAIMED;
  Brain_SetGoalNode(brain, node);
  return true;
}

// Tries to lead the bot out: first by a node on its own path, then by the nodes around it. Returns
// false when no route was found, and the route it had may then be gone, as each try through
// Bot_PathTo clears it.
bool Bot_LeaveBadPlace(BotBrain* brain) {
  const float r = BadPlace_GetMaxRadius();
  if (r < 0.0f) return false;
  if (!BadPlace_HasGlobal(brain, 0)) {
    if (PathNode* node = Bot_FindEscapeNodeOnPath(brain)) {
      // The path already leads to a way out and the bot holds a node, so it just walks on.
      if (brain->sentient && brain->sentient->node) return true;
      return EscapeTo(brain, node);
    }
  }
  PathNode* nodes[kGatherMax];
  // Reaches 256 units past the largest bad place, so that nodes beyond its edge are among those
  // found.
  const int count = Bot_GatherEscapeNodes(brain, nodes, r + kCoverReach);
  for (int i = 0; i < count; i++) {
    if (EscapeTo(brain, nodes[i])) return true;
  }
  return false;
}

void Bot_CheckBadPlace(BotBrain* brain) {
  if (brain->lastFailTime && Now() - brain->lastFailTime < BOT_REQUEST_RETRY_MS) return;
  const bool inside = BadPlace_IsSentientInside(brain, true);
  if (!inside) {
    // Out of the area: the node claimed to leave it is let go.
    if ((brain->stateFlags & BOT_STATE_NODE_CLAIMED) && brain->sentient) {
      Path_ReleaseNodeClaimNow(brain->sentient);
      brain->stateFlags &= ~BOT_STATE_NODE_CLAIMED;
    }
    return;
  }
  // A route that ends outside the bad place is left alone, as following it leads out anyway.
  if (Path_Exists(&brain->path)) {
    float end[3];
    PathEnd(brain, end);
    if (!BadPlace_IsPointInside(end, nullptr, brain->team, TeamMask(brain), 0, 0, brain)) return;
  }
  if (!Bot_LeaveBadPlace(brain) && brain->sentient) Path_ReleaseNodeClaimNow(brain->sentient);
}

void Bot_MarkDangerArea(GameEntity* ent, GameEntity* source, const float* point, float radius, int32_t durationMs) {
  if (!ent || !ent->sentient) return;
  if (source) {
    // A source without an owner stands for itself.
    GameEntity* owner = EntHandle_GetEnt(&source->owner);
    if (!owner) owner = source;
    // A danger made by a teammate is not marked, but the entity's own is. Team 0 has no teammates,
    // so there every source counts.
    if (owner->sentient && owner->sentient != ent->sentient && owner->sentient->team == ent->sentient->team &&
        ent->sentient->team != 0) {
      return;
    }
  }
  BadPlaceArc arc = {};
  std::memcpy(arc.origin, point, sizeof(arc.origin));
  arc.radius = radius;
  arc.halfHeight = 64.0f;
  arc.yawStart = 0.0f;
  arc.yawEnd = 360.0f;
  // Only the entity's own team keeps out of the circle; team 2 gives the mask 4.
  BadPlace_CreateArc(0, durationMs, static_cast<uint8_t>(1u << (ent->sentient->team & 3)), 0, &arc);
}

void Bot_OnNodeClaimLost(Sentient* sentient) {
  BotBrain* brain = sentient ? sentient->brain : nullptr;
  // Without the flag the claim was not one for leaving a bad place, and nothing needs replacing.
  if (brain && (brain->stateFlags & BOT_STATE_NODE_CLAIMED)) Bot_LeaveBadPlace(brain);
}

// Takes the node for this bot and pushes out up to three owners on its side. Nothing happens if
// the bot already holds it; otherwise its old claim is released first, since a sentient holds one
// node at a time.
void Bot_ClaimNode(BotBrain* brain, PathNode* node) {
  Sentient* me = brain->sentient;
  if (!me || !node || me->node == node) return;
  Path_ReleaseNodeClaimNow(me);
  Sentient* displaced[3] = {};
  int count = 0;
  const int side = Path_SideOfTeam(brain->team);
  for (int i = 0; i < 3 && count < 3; i++) {
    Sentient* other = Path_GetNodeOwner(node, i, side);
    if (!other || other == me) continue;
    Path_ReleaseNodeClaimNow(other);
    if (other->ent) Bot_ResetPath(other->ent);
    displaced[count++] = other;
  }
  Path_ClaimNode(node, me);
  // The displaced bots are told last, after the node has its new owner, because
  // Bot_OnNodeClaimLost may at once search for and claim other nodes.
  for (int i = 0; i < count; i++) Bot_OnNodeClaimLost(displaced[i]);
}

// ---- node helpers ----

float Bot_NodeYawTo(const PathNode* a, const PathNode* b, bool strict) {
  float pa[3], pb[3];
  Path_GetNodeOrigin(a, pa);
  Path_GetNodeOrigin(b, pb);
  const float dx = pb[0] - pa[0], dy = pb[1] - pa[1];
  const float yaw = std::atan2(dy, dx) * 180.0f / static_cast<float>(M_PI);
  if (!strict && a->customangles) {
    float fwd[3];
    Path_GetNodeForward(a, fwd);
    const float len = std::sqrt(dx * dx + dy * dy);
    if (len > 0.0f && (fwd[0] * dx + fwd[1] * dy) / len > 0.7f) return Path_GetNodeWorldYaw(a);
  }
  return yaw;
}

float Bot_TraversalYawDelta(const BotBrain* brain) {
  PathNode* start = RecordNode(brain->traverseStartNode);
  PathNode* end = RecordNode(brain->traverseEndNode);
  if (!start || !end || !brain->ps) return 0.0f;
  // Folds the difference into 0 to 180: yaws of 170 and -170 differ by 340 and give 20.
  float d = std::fmod(std::fabs(Bot_NodeYawTo(start, end, false) - brain->ps->viewAngles[1]), 360.0f);
  return d > 180.0f ? 360.0f - d : d;
}

uint32_t Bot_NodeStanceFlags(const PathNode* node) {
  uint32_t stances = Path_NodeAllowedStances(node);
  if (node->type == 5 || node->type == 15) return 4;
  // Bit 1 is dropped where bit 2 is allowed, except on types 2 and 13: a mask of 7 becomes 6.
  if ((stances & 2) && node->type != 2 && node->type != 13) stances &= ~1u;
  return stances;
}

// ---- traversals ----

uint32_t Bot_ClassifyTraversal(const PathNode* node) {
  if (!node || !Path_IsBeginNode(node) || !node->animscript) return BOT_TRAVERSE_OTHER;
  const char* name = SL_ConvertToString(node->animscript);
  if (!name) return BOT_TRAVERSE_OTHER;
  // The oldschool names contain the plain ones, such as jump_across, so they must be tested first.
  if (std::strstr(name, "oldschool_jump_standing")) return BOT_TRAVERSE_OLD_JUMP_STANDING;
  if (std::strstr(name, "oldschool_jump_up")) return BOT_TRAVERSE_OLD_JUMP_UP;
  if (std::strstr(name, "oldschool_jump_across")) return BOT_TRAVERSE_OLD_JUMP_ACROSS;
  if (std::strstr(name, "bot_walk_forward")) return BOT_TRAVERSE_WALK_FORWARD;
  if (std::strstr(name, "ladder_up") || std::strstr(name, "ladder_window_up")) return BOT_TRAVERSE_LADDER;
  if (std::strstr(name, "stepup_") || std::strstr(name, "step_up_") || std::strstr(name, "jump_up_")) {
    // The height is the number after the last underscore: jump_up_40 gives 40. An underscore is
    // sure to be there, since each of the three patterns has one.
    const char* last = std::strrchr(name, '_');
    const float height = static_cast<float>(std::atof(last + 1));
    // A step the walk climbs, or one past a jump, is no jump-up.
    if (height <= PATH_STEP_HEIGHT || height >= BG_GetJumpHeight()) return BOT_TRAVERSE_OTHER;
    return BOT_TRAVERSE_JUMP_UP;
  }
  if (std::strstr(name, "jump_across")) return BOT_TRAVERSE_JUMP_ACROSS;
  if (std::strstr(name, "jump_standing")) return BOT_TRAVERSE_JUMP_STANDING;
  return BOT_TRAVERSE_OTHER;
}

uint32_t Bot_TraversalKind(const PathNode* node) {
  if (!node || !Path_IsBeginNode(node)) return 0;
  const int32_t index = Path_NodeIndex(node);
  if (index < 0 || static_cast<uint32_t>(index) >= PATH_MAX_NODES) return 0;
  const uint8_t b = s_traversalKinds.codes[index >> 1];
  // Turns the stored bit number back into a kind, so 5 gives 0x20. Nodes that begin no traversal
  // have returned 0 before this.
  return 1u << ((index & 1) ? b >> 4 : b & 0x0f);
}

// Must run after the nodes are in place and again whenever they change, since the table goes by
// node number.
void Bot_ClassifyAllTraversals() {
  std::memset(s_traversalKinds.codes, 0, sizeof(s_traversalKinds.codes));
  const uint32_t count = Path_NodesInUse();
  for (uint32_t i = 0; i < count && i < PATH_MAX_NODES; i++) {
    const PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    if (node && Path_IsBeginNode(node)) SetKind(i, BitNumber(Bot_ClassifyTraversal(node)));
  }
}

// Starts the clocks that Bot_TraversalProgress reads. Overwriting the traversal word also drops
// the flags of the last one, such as the jump already tried.
void Bot_BeginTraversal(BotBrain* brain, int32_t startNode, int32_t endNode) {
  PathNode* start = RecordNode(startNode);
  PathNode* end = RecordNode(endNode);
  if (!start || !end) {
    EndTraversal(brain);
    return;
  }
  const int32_t now = Now();
  brain->traverseStartNode = startNode;
  brain->traverseEndNode = endNode;
  brain->traversal = Bot_TraversalKind(start);
  brain->traverseBeginTime = now;
  brain->progressTime = now;
  std::memcpy(brain->progressPos, Origin(brain), sizeof(brain->progressPos));
  brain->stuckCount = 0;
}

// True means the traversal is over and the path may go on, false that the bot must keep steering.
// Mode 1 measures to the end node, other modes to the start. The function also detects a bot that
// is stuck: it tries one jump, then asks for a new path or gives the route up.
bool Bot_TraversalProgress(BotBrain* brain, int mode, const UserCmd* cmd) {
  const int32_t now = Now();
  PathNode* start = RecordNode(brain->traverseStartNode);
  PathNode* end = RecordNode(brain->traverseEndNode);
  PathNode* target = mode == 1 ? end : start;
  if (!target) return true;
  const uint32_t kind = brain->traversal & BOT_TRAVERSE_KIND_MASK;
  const bool standing = kind & BOT_TRAVERSE_STANDING;
  if (mode == 1 && brain->path.traverseIndex <= 0) return true;
  // A standing jump is over as soon as the bot has left the ground.
  if (mode == 1 && standing && brain->ps && !OnGround(brain)) return true;

  const float* me = Origin(brain);
  float t[3];
  Path_GetNodeOrigin(target, t);
  const float* v = brain->ps ? brain->ps->velocity : nullptr;
  const float speedSq = v ? v[0] * v[0] + v[1] * v[1] + v[2] * v[2] : 0.0f;
  // The faster the bot, the earlier the node counts as reached, so that it is not overshot between
  // two thinks: 100 units a second give 50 units. Below about 63 a second the fixed 20 is larger.
  const float reach = speedSq * 0.005f + 1e-6f;
  const float distSq = Vec3_DistanceSquared(me, t);
  if (distSq <= kPassRadius * kPassRadius || distSq <= reach * reach) return true;
  if ((kind || mode == 1) && start && end) {
    float a[3], b[3];
    Path_GetNodeOrigin(start, a);
    Path_GetNodeOrigin(end, b);
    const float d[2] = {b[0] - a[0], b[1] - a[1]};
    // Positive once the bot is past the line through the end node, square to the traversal,
    // however far to the side it went.
    const float along = (me[0] - b[0]) * d[0] + (me[1] - b[1]) * d[1];
    if (along > 0.0f) return true;
  }

  const bool moving = cmd && (cmd->forwardmove || cmd->rightmove);
  // Without move input the quiet time starts again at each call, so a bot that waits is not taken
  // for stuck.
  if (!moving && !standing) brain->progressTime = now;
  const int32_t quiet = now - brain->progressTime;
  const int32_t lasted = now - brain->traverseBeginTime;
  const bool ladder = kind & BOT_TRAVERSE_LADDER;
  const int32_t patience = (standing || (brain->traversal & BOT_TRAVERSE_SLOW_PROGRESS)) ? kSlowProgressMs : kProgressMs;
  // The traversal's time limit counts only while the bot tries to move: one standing still
  // without move input is never stuck.
  const bool tooLong = moving && !ladder && lasted > kTraversalLimitMs;
  if (quiet <= patience && !tooLong) return false;

  // A climb goes straight up, so on a ladder the height counts; elsewhere hopping on the spot is
  // no progress.
  const float moved = ladder ? Vec3_DistanceSquared(me, brain->progressPos) : HorizontalDistSq(me, brain->progressPos);
  if ((moved >= kProgressMoveSq || (brain->traversal & BOT_TRAVERSE_ALWAYS_PROGRESS)) && brain->stuckCount < 2 &&
      !tooLong) {
    brain->progressTime = now;
    std::memcpy(brain->progressPos, me, sizeof(brain->progressPos));
    return false;
  }
  // One jump for each traversal is tried before the bot counts as stuck. The hold time makes
  // Bot_TraversalNeedsJump answer for the next 500 ms.
  if (!(brain->traversal & BOT_TRAVERSE_JUMP_TRIED) && !standing) {
    brain->traversal |= BOT_TRAVERSE_JUMP_TRIED;
    brain->actionFlags |= 4;
    brain->stuckCount++;
    brain->jumpHoldUntil = now + 500;
  }
  if (quiet <= kSlowProgressMs && !tooLong) return false;
  if (!ladder && !OnGround(brain)) return false;
  // Stuck: the first time the path is asked for again, the second time it is given up.
  brain->stateFlags |= BOT_STATE_STUCK;
  // The end of the trouble time only moves later, never earlier.
  if (brain->troubleUntil - (now + kTroubleMs) < 0) brain->troubleUntil = now + kTroubleMs;
  // Ended before the repath is asked for, because Bot_RepathRequested waits while a traversal is
  // set.
  EndTraversal(brain);
  if (!(brain->stateFlags & BOT_STATE_STUCK_REPATHED)) {
    brain->stateFlags |= BOT_STATE_STUCK_REPATHED;
    brain->repathFlags |= BOT_REPATH_REQUESTED;
  } else {
    brain->stateFlags &= ~BOT_STATE_STUCK_REPATHED;
    Bot_ResetPath(brain->ent);
  }
  return false;
}

// Kinds that jump need it at once; for the others it holds only during the hold time after a
// failed move.
bool Bot_TraversalNeedsJump(const BotBrain* brain) {
  constexpr uint32_t kJumpKinds = BOT_TRAVERSE_JUMP_UP | BOT_TRAVERSE_ACROSS | BOT_TRAVERSE_STANDING |
                                  BOT_TRAVERSE_OLD_JUMP_UP;
  if (!(brain->traversal & kJumpKinds) && Now() - brain->jumpHoldUntil >= 0) return false;
  if (brain->traversal & (BOT_TRAVERSE_ACROSS | BOT_TRAVERSE_STANDING)) return true;
  PathNode* start = RecordNode(brain->traverseStartNode);
  PathNode* end = RecordNode(brain->traverseEndNode);
  if (!start || !end) return false;
  float a[3], b[3];
  Path_GetNodeOrigin(start, a);
  Path_GetNodeOrigin(end, b);
  // No jump where the end lies more than 5 units below the start: there the bot simply drops.
  return b[2] >= a[2] - kJumpDropAllowed;
}

void Bot_AdvancePastTraversal(BotBrain* brain, Path* path) {
  PathNode* start = RecordNode(brain->traverseStartNode);
  // The path and the start node no longer share the same parent entity, so the stored points do
  // not fit, and the path is asked for anew.
  if (start && path->parentEnt != start->parent) {
    const float dest[3] = {brain->requestPos[0], brain->requestPos[1], brain->requestPos[2]};
    Bot_PathTo(brain, dest, path, brain->moveRadius);
    return;
  }
  EndTraversal(brain);
  Path_ReleaseTraverse(path);
  path->traverseIndex = 0;
  // Looks for the next traversal, nearest first. It starts one point on, because the link from
  // pointCount - 1 to pointCount - 2 is the one just finished. The claim is for the new one; the
  // old was released above.
  for (int i = path->pointCount - 2; i >= 1; i--) {
    PathNode* a = RecordNode(path->points[i].nodeNum);
    PathNode* b = RecordNode(path->points[i - 1].nodeNum);
    if (a && b && Path_IsTraverseLink(a, b)) {
      path->traverseIndex = static_cast<int8_t>(i);
      Path_ClaimTraverse(path);
      break;
    }
  }
}

// ---- following ----

void Bot_TraversalMove(BotBrain* brain, UserCmd* cmd) {
  constexpr uint32_t kClimbBlocked = 0x1000;
  constexpr uint32_t kMoveStarted = 0x20000;
  cmd->forwardmove = cmd->rightmove = 0;
  // Cleared on each call, so the flag shows whether the ladder is blocked at this think.
  brain->traversal &= ~kClimbBlocked;
  PathNode* start = RecordNode(brain->traverseStartNode);
  PathNode* end = RecordNode(brain->traverseEndNode);
  if (!start || !end || !brain->ps) return;
  const int32_t now = Now();
  const float* me = Origin(brain);
  if (brain->traversal & BOT_TRAVERSE_LADDER) {
    bool blocked = false;
    if (Bot_LadderBlocked(brain, &blocked) && blocked) {
      float at[3];
      Path_GetNodeOrigin(start, at);
      BadPlaceArc arc = {};
      std::memcpy(arc.origin, at, sizeof(arc.origin));
      arc.radius = 32.0f;
      arc.halfHeight = 64.0f;
      arc.yawEnd = 360.0f;
      const bool added = BadPlace_CreateArc(0, kTroubleMs, static_cast<uint8_t>(1u << (brain->team & 3)), 0, &arc);
      brain->traversal |= kClimbBlocked;
      // Blocked time adds up over the thinks. The route is dropped when it passes the limit, or at
      // once if a bad place could be set at the foot of the ladder.
      brain->ladderBlockedMs += kThinkMs;
      if (brain->ladderBlockedMs >= kLadderGiveUpMs || added) {
        SV_BotClearPathState(brain);
        if (brain->troubleUntil - (now + kTroubleMs) < 0) brain->troubleUntil = now + kTroubleMs;
      }
      return;
    }
  }
  float a[3], b[3];
  Path_GetNodeOrigin(start, a);
  Path_GetNodeOrigin(end, b);
  // During a traversal the nearest node is one of its two ends, so that other searches do not
  // start from a node the bot merely passes over.
  if (brain->sentient) {
    brain->sentient->nearestNode = Vec3_DistanceSquared(me, a) <= Vec3_DistanceSquared(me, b) ? start : end;
    brain->sentient->nearestNodeValid = 1;
  }
  const float yaw = brain->ps->viewAngles[1] * kDegToRad;
  const float fwd[2] = {std::cos(yaw), std::sin(yaw)};
  // The forward vector turned a quarter to the right; a yaw of 0 gives (0, -1).
  const float right[2] = {fwd[1], -fwd[0]};
  // A standing jump must start at its node: the bot creeps back to within 2 units at a quarter of
  // full speed. The jump itself is added by Bot_FollowPath.
  if (brain->traversal & BOT_TRAVERSE_STANDING) {
    const float d[2] = {a[0] - me[0], a[1] - me[1]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (len > 2.0f) {
      cmd->forwardmove = static_cast<int8_t>((d[0] * fwd[0] + d[1] * fwd[1]) / len * 32.0f);
      cmd->rightmove = static_cast<int8_t>((d[0] * right[0] + d[1] * right[1]) / len * 32.0f);
    }
    return;
  }
  // Aim at the line through the start along the traversal, 20 units ahead.
  const float t = Bot_NodeYawTo(start, end, false) * kDegToRad;
  const float dir[2] = {std::cos(t), std::sin(t)};
  // The bot's distance along the line plus 20. At 50 along and 10 to the side it aims at 70 on the
  // line, so it closes in on the line while moving on.
  const float along = (me[0] - a[0]) * dir[0] + (me[1] - a[1]) * dir[1] + 20.0f;
  const float aim[2] = {a[0] + dir[0] * along - me[0], a[1] + dir[1] * along - me[1]};
  const float len = std::sqrt(aim[0] * aim[0] + aim[1] * aim[1]);
  if (len <= 0.0f) return;
  cmd->rightmove = static_cast<int8_t>((aim[0] * right[0] + aim[1] * right[1]) / len * 127.0f);
  const bool across = brain->traversal & (BOT_TRAVERSE_ACROSS | BOT_TRAVERSE_OLD_JUMP_UP);
  // Before a jump across the bot first lines up to within 10 units of the line, at low speed. Once
  // the start flag is set this is not tested again, so a jump under way is not braked.
  if (across && !(brain->traversal & kMoveStarted)) {
    const float side = std::fabs((me[0] - a[0]) * -dir[1] + (me[1] - a[1]) * dir[0]);
    if (side > 10.0f) {
      cmd->forwardmove = static_cast<int8_t>((aim[0] * fwd[0] + aim[1] * fwd[1]) / len * 32.0f);
      return;
    }
  }
  brain->traversal |= kMoveStarted;
  cmd->forwardmove = 127;
  // Within 30 units of the end the push stops, so the bot does not run past its landing point.
  if (across && Vec3_DistanceSquared(me, b) < 30.0f * 30.0f) cmd->forwardmove = 0;
  if ((brain->traversal & BOT_TRAVERSE_ACROSS) && OnGround(brain) && brain->stuckCount == 0) cmd->buttons |= BUTTON_JUMP;
}

// Traces the climb in two parts, straight up for at most 105 units and then to the top node. A
// movement blocker other than the bot itself sets the output.
bool Bot_LadderBlocked(BotBrain* brain, bool* outBlocked) {
  *outBlocked = false;
  PathNode* end = RecordNode(brain->traverseEndNode);
  if (!(brain->traversal & BOT_TRAVERSE_LADDER) || !end) return false;
  float top[3];
  Path_GetNodeOrigin(end, top);
  const float* me = Origin(brain);
  const float up[3] = {me[0], me[1], std::min(me[2] + kLadderLook, top[2])};
  const Bounds box = {{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
  const uint16_t skip = static_cast<uint16_t>(brain->ent->s.number);
  const uint32_t mask = brain->ent->clipmask & ~kPlayerClipBits;
  TraceResult tr;
  for (const float* to : {up, static_cast<const float*>(top)}) {
    const float* from = to == up ? me : up;
    G_TraceForMovement(&tr, from, to, &box, skip, mask, 0);
    if (tr.fraction < 1.0f && tr.hitType != 0 && tr.hitId != 2046 && tr.hitId != skip) {
      *outBlocked = true;
      return true;
    }
  }
  return false;
}

// Traces the body to a point a quarter of the move ahead and 54 units down. True means that it met
// nothing, so the move leads over a drop; at full input the point is about 32 units ahead. Without
// move input the answer is false.
bool Bot_MoveBlocked(BotBrain* brain, const UserCmd* cmd) {
  if (!cmd->forwardmove && !cmd->rightmove) return false;
  const float* me = Origin(brain);
  const float yaw = (brain->ps ? brain->ps->viewAngles[1] : 0.0f) * kDegToRad;
  const float f = cmd->forwardmove * 0.25f, r = cmd->rightmove * 0.25f;
  const float end[3] = {me[0] + std::cos(yaw) * f + std::sin(yaw) * r, me[1] + std::sin(yaw) * f - std::cos(yaw) * r,
                        me[2] - kLedgeDrop};
  const Bounds box = {{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
  TraceResult tr;
  G_TraceForMovement(&tr, me, end, &box, static_cast<uint16_t>(brain->ent->s.number),
                     brain->ent->clipmask & ~kPlayerClipBits, 0);
  return tr.fraction >= 1.0f;
}

// Tells whether a fellow bot is on or near the start of the link while this one is close to its
// line. The output is then this bot's sideways offset from the line; on false it is zero.
bool Bot_AvoidFellowOnLink(BotBrain* brain, const PathNode* a, const PathNode* b, float* outOffset) {
  outOffset[0] = outOffset[1] = outOffset[2] = 0.0f;
  float pa[3], pb[3];
  Path_GetNodeOrigin(a, pa);
  Path_GetNodeOrigin(b, pb);
  if (pb[2] - pa[2] > kFellowRise) return false;
  const int32_t aNum = Path_NodeIndex(a);
  const float link[3] = {pb[0] - pa[0], pb[1] - pa[1], 0.0f};
  const float linkLen = std::sqrt(link[0] * link[0] + link[1] * link[1]);
  if (linkLen <= 0.0f) return false;
  const float dir[2] = {link[0] / linkLen, link[1] / linkLen};
  const auto sideOf = [&](const float* p) { return std::fabs((p[0] - pa[0]) * -dir[1] + (p[1] - pa[1]) * dir[0]); };
  bool fellow = false;
  float closest = 0.0f;
  for (int n = 0; n < BOT_THINK_TURN_ENTITIES; n++) {
    GameEntity* ent = &G_GetEntities()[n];
    if (ent == brain->ent || !BotBrain_IsAIEntity(ent) || !ent->sentient || ent->sentient->team != brain->team) continue;
    BotBrain* other = BotBrain_ForEntity(ent);
    if (!other) continue;
    const float* op = Origin(other);
    bool counts = false;
    // A fellow on this same traversal counts while it is nearer the start than the end.
    if (other->traverseStartNode == aNum) {
      counts = Vec3_DistanceSquared(op, pa) < Vec3_DistanceSquared(op, pb);
    } else if (other->path.pointCount >= 2 && other->path.points[other->path.pointCount - 2].nodeNum == aNum) {
      // A fellow on its way counts when this node comes next and its traversal begins at most two
      // points later.
      counts = other->path.traverseIndex > 0 && other->path.pointCount - 2 - other->path.traverseIndex <= 2;
    }
    if (!counts) continue;
    const float d = sideOf(op);
    if (!fellow || d < closest) closest = d;
    fellow = true;
  }
  if (!fellow) return false;
  const float* me = Origin(brain);
  const float along = (me[0] - pa[0]) * dir[0] + (me[1] - pa[1]) * dir[1];
  const float side = sideOf(me);
  // A bot nearer than 35 units to the line gets a reach of 35 past both ends, one further off a
  // reach of 70.
  const float reach = side < kFellowClose ? kFellowClose : kFellowReach;
  if (side > reach || along < -reach || along > linkLen + reach) return false;
  outOffset[0] = me[0] - (pa[0] + dir[0] * along);
  outOffset[1] = me[1] - (pa[1] + dir[1] * along);
  return true;
}

// Tests whether the next path point lies in the box around the enemies near it. The box spans
// their origins, with 200 units added above and below. A traversal at the next point or a recent
// script move answers true at once.
bool Bot_NextPointAmongEnemies(BotBrain* brain) {
  const Path& path = brain->path;
  if (path.pointCount < 2) return false;
  const int32_t now = Now();
  if (path.traverseIndex == path.pointCount - 2 || now - brain->lastScriptMoveTime < kScriptMoveMs) return true;
  float next[3];
  Path_GetPointWorld(&path, path.pointCount - 2, next);
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  bool any = false;
  for (int n = 0; n < BOT_THINK_TURN_ENTITIES; n++) {
    const GameEntity* ent = &G_GetEntities()[n];
    if (!ent->inUse || !ent->sentient || ent->sentient->team == brain->team || ent->sentient->team == 0) continue;
    const float* o = ent->currentOrigin;
    if (Vec3_DistanceSquared(o, next) > kEnemyBoxReach * kEnemyBoxReach) continue;
    for (int k = 0; k < 3; k++) {
      const float l = k == 2 ? o[k] - 200.0f : o[k], h = k == 2 ? o[k] + 200.0f : o[k];
      lo[k] = any ? std::min(lo[k], l) : l;
      hi[k] = any ? std::max(hi[k], h) : h;
    }
    any = true;
  }
  if (!any) return false;
  for (int k = 0; k < 3; k++) {
    if (next[k] < lo[k] || next[k] > hi[k]) return false;
  }
  return true;
}


bool Bot_PathLookAhead(BotBrain* brain, float* outDirection) {
  const Path& path = brain->path;
  outDirection[0] = outDirection[1] = outDirection[2] = 0.0f;
  if (path.pointCount <= 0) return false;
  const float* me = Origin(brain);
  const uint16_t ent = static_cast<uint16_t>(brain->ent->s.number);
  const uint32_t mask = (brain->ent->clipmask | kPathContentsExtra) & ~kPlayerClipBits;
  const int first = path.pointCount >= 2 ? path.pointCount - 2 : 0;
  // The look-ahead stops at the begin point of a traversal, as cutting past it would miss the jump
  // or the ladder.
  const int last = path.traverseIndex > 0 && path.traverseIndex <= first ? path.traverseIndex : 0;
  int reached = -1;
  int after = first;
  for (int i = first; i >= last; i--) {
    float p[3];
    Path_GetPointWorld(&path, i, p);
    if (Vec3_DistanceSquared(p, me) > BOT_LOOKAHEAD_DIST_SQ) break;
    if (!Path_TraceStraight(me, p, ent, mask, nullptr, false, &g_pathShapeStand, nullptr, 0)) {
      after = i;
      break;
    }
    reached = i;
  }
  // The furthest point with a straight way wins; if not even the next one has it, that next point
  // is taken and the return value is false.
  const int pick = reached >= 0 ? reached : after;
  float p[3];
  Path_GetPointWorld(&path, pick, p);
  const float dx = p[0] - me[0], dy = p[1] - me[1];
  const float len = std::sqrt(dx * dx + dy * dy);
  // Standing exactly on the point leaves the direction at zero, which Bot_FollowPath takes as no
  // move.
  if (len > 0.0f) {
    outDirection[0] = dx / len;
    outDirection[1] = dy / len;
  }
  return reached >= 0;
}

void Bot_WanderMove(BotBrain* brain, UserCmd* cmd) {
  static const int8_t kForward[] = {-64, 64, 127, 127, 127, -127};
  static const int8_t kRight[] = {-127, -64, 64, 127, 0, 0, 0, 0, 0};
  const int32_t now = Now();
  // Until the time is up the command is left as it came, so the caller decides what happens
  // between two picks.
  if (now - brain->wanderTime < 0) return;
  // The cast to unsigned keeps the remainder in 0 to n - 1 for negative random numbers too.
  const auto pick = [](int n) { return static_cast<int>(static_cast<uint32_t>(G_RandomInt()) % static_cast<uint32_t>(n)); };
  cmd->forwardmove = kForward[pick(6)];
  // Five of the nine entries are 0, so more than half of the picks do not strafe.
  cmd->rightmove = kRight[pick(9)];
  brain->wanderTime = now + 1500 + pick(1500);
}

void Bot_AdvanceAlongPath(BotBrain* brain) {
  Path& path = brain->path;
  if (!Path_Exists(&path)) return;
  const float* me = Origin(brain);
  // The point the bot stands nearest, among those it stands at or above, is the one it passed:
  // the look-ahead cuts corners, so it need not come close to each.
  int passed = path.pointCount - 1;
  float best = -1.0f;
  for (int i = path.pointCount - 1; i >= 0; i--) {
    float p[3];
    Path_GetPointWorld(&path, i, p);
    // A point more than a step above the bot is not reached yet, and neither are those after it,
    // even if they are close on the map.
    if (me[2] < p[2] - PATH_STEP_HEIGHT) break;
    const float d = HorizontalDistSq(p, me);
    if (best < 0.0f || d < best) {
      best = d;
      passed = i;
    }
  }
  if (passed < path.pointCount - 1 && passed >= 1) {
    // Cutting the count makes the passed point the last one: with 6 points and index 3 passed, 4
    // remain and index 2 is next.
    path.pointCount = static_cast<int8_t>(passed + 1);
    std::memcpy(path.currentPoint, path.points[passed].pos, sizeof(path.currentPoint));
  }
}

// Writes the move for this command. A traversal under way has priority, then one that begins at
// the current point, and last the plain walk toward the look-ahead point. Without a path the move
// stays zero.
void Bot_FollowPath(BotBrain* brain, UserCmd* cmd) {
  Path& path = brain->path;
  cmd->forwardmove = cmd->rightmove = 0;
  if (!Path_Exists(&path) || !brain->ps) return;
  const float* me = Origin(brain);
  // A node traversal: steered by its kind until its end is passed.
  const auto traverse = [brain, cmd] {
    Bot_TraversalMove(brain, cmd);
    // The server jumps on a new press, so a button held in the last command has to be let go
    // first.
    const bool held = brain->prevCmd && (brain->prevCmd->buttons & BUTTON_JUMP);
    if (Bot_TraversalNeedsJump(brain) && OnGround(brain) && !held) cmd->buttons |= BUTTON_JUMP;
  };
  if (brain->traversal) {
    // The command sent last shows whether the bot was trying to move, which decides whether it can
    // count as stuck.
    if (!Bot_TraversalProgress(brain, 1, brain->prevCmd)) {
      traverse();
      return;
    }
    Bot_AdvancePastTraversal(brain, &path);
  }
  Bot_AdvanceAlongPath(brain);
  // At the begin point of the path's traversal it begins.
  if (!brain->traversal && path.traverseIndex > 0 && path.traverseIndex == path.pointCount - 1) {
    Bot_BeginTraversal(brain, path.points[path.traverseIndex].nodeNum, path.points[path.traverseIndex - 1].nodeNum);
    // Still zero if a node of the link was not usable; the bot then walks on as on a plain path.
    if (brain->traversal) {
      traverse();
      return;
    }
  }
  // At the last point the bot stops within its move radius, but not while it stands more than a
  // step below.
  if (path.pointCount == 1) {
    float end[3];
    Path_GetPointWorld(&path, 0, end);
    const float r = brain->moveRadius > 0.0f ? brain->moveRadius : BOT_DEFAULT_REQUEST_RADIUS;
    if (HorizontalDistSq(end, me) <= r * r && me[2] >= end[2] - PATH_STEP_HEIGHT) return;
  }
  float dir[3];
  Bot_PathLookAhead(brain, dir);
  if (dir[0] == 0.0f && dir[1] == 0.0f) return;
  const float yaw = std::atan2(dir[1], dir[0]) * 180.0f / static_cast<float>(M_PI);
  // Command angles are relative to the player's delta angles and wrap at 16 bits: with a delta of
  // 0 a yaw of -90 becomes 49152.
  cmd->angles[1] = static_cast<int32_t>(std::lround((yaw - brain->ps->deltaAngles[1]) / kAngleUnit)) & 0xffff;
  cmd->angles[0] = static_cast<int32_t>(std::lround(-brain->ps->deltaAngles[0] / kAngleUnit)) & 0xffff;
  // Full forward is enough, because the yaw set above already points along the path.
  cmd->forwardmove = 127;
  // The path climbs more than a step just ahead: jump, near the edge or pressed against it.
  const int nextIndex = path.pointCount >= 2 ? path.pointCount - 2 : 0;
  float next[3];
  Path_GetPointWorld(&path, nextIndex, next);
  const float* v = brain->ps->velocity;
  const bool pressed = v[0] * v[0] + v[1] * v[1] < kPressedSpeedSq;
  // A held button jumps once: it is let go for a command after each press.
  const bool held = brain->prevCmd && (brain->prevCmd->buttons & BUTTON_JUMP);
  if (next[2] > me[2] + PATH_STEP_HEIGHT && OnGround(brain) && !held &&
      (HorizontalDistSq(next, me) < kJumpReach * kJumpReach || pressed)) {
    cmd->buttons |= BUTTON_JUMP;
  }
}


// ---- more goal tests ----

bool Bot_TargetNearGoal(BotBrain* brain) {
  if (brain->goalKind == BOT_GOAL_NONE || !brain->sentient) return false;
  GameEntity* target = EntHandle_GetEnt(&brain->sentient->enemy);
  if (!target || !target->sentient) return false;
  const SentientInfo* info = Brain_GetRecord(brain, target->sentient);
  if (!info || !info->lastKnownTime) return false;
  float goal[3];
  Bot_GetGoalPosition(brain, goal);
  return Vec3_DistanceSquared(info->lastKnownPos, goal) <= kTargetNearGoal * kTargetNearGoal;
}

bool Bot_GoalOverridesCombat(BotBrain* brain) {
  if (brain->goalKind == BOT_GOAL_NONE) return false;
  // Danger comes first: with the goal blocked or the bot in a bad place, moving matters more than
  // the fight.
  if (Bot_GoalBlocked(brain, brain->goalNode) || BadPlace_IsSentientInside(brain, true)) return true;
  GameEntity* target = brain->sentient ? EntHandle_GetEnt(&brain->sentient->enemy) : nullptr;
  // 2047 means that no target is forced by script. For goal kinds below 5 a forced target lets the
  // goal win; kinds from 5 up win only while there is no target.
  if (brain->scriptForcedTarget != 2047 && brain->goalKind < 5) return true;
  if (brain->goalKind >= 5) return !target;
  if (brain->goalKind == BOT_GOAL_STAY && !Bot_SettledAtGoal(brain)) return true;
  if (brain->goalKind == BOT_GOAL_WITHIN_RADIUS && Bot_InGoalRadius(brain)) return false;
  if (!target || !target->sentient) return true;
  // A target out of sight, quiet and far, or one in contact: the goal wins when the target was
  // last known near it (how long a contact lasts is kept by the brain stages, not yet here).
  return Bot_TargetNearGoal(brain);
}

// ---- blocking movers ----

bool Bot_PointInFootprint(const float* point, const GameEntity* other, float scale) {
  const float* c = other->currentOrigin;
  const float halfHeight = other->box.half[2];
  const float halfSize = other->box.half[0] > other->box.half[1] ? other->box.half[0] : other->box.half[1];
  if (std::fabs(point[2] - (c[2] + other->box.centre[2])) > 2.0f * halfHeight) return false;
  // Four times the larger half width: 15 gives a reach of 60 at full scale and 27 at 0.45.
  const float reach = halfSize * 4.0f * scale;
  return HorizontalDistSq(point, c) < reach * reach;
}

// Drops the route of a bot that stands still while another player walks into it. It is skipped for
// a second after a reset, so one encounter does not reset the path at every think.
void Bot_CheckBlockedByMover(BotBrain* brain) {
  GameEntity* other = EntHandle_GetEnt(&brain->ent->owner);
  if (!other || Now() - brain->lastResetTime <= kMoverResetMs || !brain->ps) return;
  const float* me = Origin(brain);
  float fwd[3] = {std::cos(brain->ps->viewAngles[1] * kDegToRad), std::sin(brain->ps->viewAngles[1] * kDegToRad), 0};
  float to[3] = {other->currentOrigin[0] - me[0], other->currentOrigin[1] - me[1], 0.0f};
  const float len = std::sqrt(to[0] * to[0] + to[1] * to[1]);
  const bool behind = len > 0.0f && (fwd[0] * to[0] + fwd[1] * to[1]) / len < -0.45f;
  GameEntity* target = brain->sentient ? EntHandle_GetEnt(&brain->sentient->enemy) : nullptr;
  const SentientInfo* info = target && target->sentient ? Brain_GetRecord(brain, target->sentient) : nullptr;
  // A visible target, or a mover more than about 117 degrees off the view, shrinks the footprint,
  // so only a very close one disturbs the bot.
  const float scale = (info && info->visible) || behind ? 0.45f : 1.0f;
  if (!Bot_PointInFootprint(me, other, scale)) return;
  const float* v = brain->ps->velocity;
  if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] >= 100.0f || !other->client) return;
  const float* ov = other->client->ps.velocity;
  const float speedSq = ov[0] * ov[0] + ov[1] * ov[1] + ov[2] * ov[2];
  if (speedSq <= 100.0f || len <= 0.0f) return;
  // Its velocity's direction toward the bot.
  const float toward = -(ov[0] * to[0] + ov[1] * to[1]) / (std::sqrt(speedSq) * len);
  if (toward > 0.5f) Bot_ResetPath(brain->ent);
}

// ---- node choice ----

int Bot_GatherEscapeNodes(BotBrain* brain, PathNode** out, float radius) {
  // The output array must have room for 256 nodes, as many as the search can return.
  NodeHit hits[kGatherMax];
  const uint32_t found =
      Path_NodesInRadius(Origin(brain), nullptr, radius, kGatherHeight, hits, kGatherMax, static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
  const uint16_t me = static_cast<uint16_t>(brain->ent->s.number);
  const bool global = BadPlace_HasGlobal(brain, 0);
  uint32_t zones[8];
  if (global) Bot_FloodSafeZones(brain, kSafeZoneValue, zones);
  Path_SortNodeHits(hits, found);
  int count = 0;
  for (uint32_t i = 0; i < found; i++) {
    PathNode* node = hits[i].node;
    if (BadPlace_IsNodeInside(node, brain->team, TeamMask(brain), brain) || !Path_NodeUsableBy(node, me)) continue;
    if (global) {
      const uint32_t zone = Path_GetNodeZone(node);
      // The flood clears the bits of the zones it reached.
      if (zone >= 255 || (zones[zone >> 5] & (1u << (zone & 31)))) continue;
    }
    out[count++] = node;
  }
  // Under a global bad place one random node is swapped to the front, so that the bots do not all
  // run to the same spot. Otherwise the list stays nearest first.
  if (global && count > 1) {
    const int pick = static_cast<int>(static_cast<uint32_t>(G_RandomInt()) % static_cast<uint32_t>(count));
    PathNode* first = out[pick];
    out[pick] = out[0];
    out[0] = first;
  }
  return count;
}

// Spreads from the bot's node over links through zones whose danger leaves at least the threshold.
// Bits start set and are cleared for each zone reached; the return value counts those zones.
int Bot_FloodSafeZones(BotBrain* brain, float threshold, uint32_t* zoneBits) {
  for (int i = 0; i < 8; i++) zoneBits[i] = 0xffffffffu;
  PathNode* start = brain->sentient ? Sentient_GetNearestNode(brain->sentient) : nullptr;
  if (!start) return 0;
  const auto safe = [threshold](const PathNode* node) {
    const uint32_t zone = Path_GetNodeZone(node);
    // With a threshold of 0.5 a zone of danger 0.4 passes and one of 0.6 does not.
    return zone < 255 && 1.0f - SV_BotGetZoneDanger(zone) >= threshold;
  };
  if (!safe(start)) return 0;
  // The flood uses the search fields of the nodes themselves, so it must not run in the middle of
  // a path search.
  Path_ClearSearchData();
  const uint32_t frame = Path_NextSearchCounter();
  int zones = 0;
  start->searchFrame = frame;
  start->nextInList = nullptr;
  for (PathNode *head = start, *tail = start; head; head = head->nextInList) {
    const uint32_t zone = Path_GetNodeZone(head);
    if (zoneBits[zone >> 5] & (1u << (zone & 31))) {
      zoneBits[zone >> 5] &= ~(1u << (zone & 31));
      zones++;
    }
    for (int l = 0; l < head->linkCount; l++) {
      PathNode* next = Path_NodeFromIndex(head->links[l].nodeNum);
      if (!next || next->searchFrame == frame || !safe(next)) continue;
      next->searchFrame = frame;
      next->nextInList = nullptr;
      tail->nextInList = next;
      tail = next;
    }
  }
  return zones;
}

int Bot_GatherKillerSpots(BotBrain* brain, bool aiOnly, float (*out)[3], int max) {
  struct Spot {
    float pos[3];
    int32_t killer;
    int count;
  };
  Spot spots[kKillerSpots];
  int spotCount = 0;
  const int32_t now = Now();
  // The bit of the opposing side in the same form as TeamMask: 4 for team 1, otherwise 2.
  const uint32_t enemySide = brain->team == 1 ? 4u : 2u;
  BotMemoryIterator it;
  SV_BotMemoryIterInit(&it);
  for (const BotMemory* m = SV_BotTeamMemoryNext(brain, enemySide, now, now - kKillerWindowMs, &it); m;
       m = SV_BotTeamMemoryNext(brain, enemySide, now, now - kKillerWindowMs, &it)) {
    if (m->kind != BOT_MEMORY_DEATH || !(m->flags & BOT_MEMORY_KILLER_CAMPER) || (m->flags & BOT_MEMORY_KILLER_DIED)) continue;
    if (m->entNum >= 2046) continue;
    const GameEntity* killer = &G_GetEntities()[m->entNum];
    // With aiOnly set, killers that have a bot brain are passed over.
    if (!killer->inUse || (aiOnly && BotBrain_ForEntity(killer))) continue;
    Spot* same = nullptr;
    for (int i = 0; i < spotCount; i++) {
      // Deaths by one killer within 300 units of the first belong to one spot, whose position
      // stays that of the first.
      if (spots[i].killer == m->entNum && Vec3_DistanceSquared(spots[i].pos, m->pos) <= kKillerSpotRadius * kKillerSpotRadius) {
        same = &spots[i];
        break;
      }
    }
    if (same) {
      same->count++;
    } else if (spotCount < kKillerSpots) {
      Spot& s = spots[spotCount++];
      std::memcpy(s.pos, m->pos, sizeof(s.pos));
      s.killer = m->entNum;
      s.count = 1;
    }
  }
  int n = 0;
  for (int i = 0; i < spotCount && n < max; i++) {
    // One death is no pattern; a spot is given out from the second on.
    if (spots[i].count >= 2) std::memcpy(out[n++], spots[i].pos, sizeof(out[0]));
  }
  return n;
}

// Walks from the point toward the nearby nodes that are not open and takes the places where each
// walk ends. The nearest one within the radius that has a node near it is the result. The output
// is written only on true.
bool Bot_FindCoverNear(const float* point, float radius, uint32_t mask, float* outPos, uint32_t) {
  NodeHit hits[kGatherMax];
  const uint32_t found = Path_NodesInRadius(point, nullptr, kCoverReach, kGatherHeight, hits, kGatherMax,
                                            static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
  Path_SortNodeHits(hits, found);
  NodeHit ends[kGatherMax];
  float endPos[kGatherMax][3];
  uint32_t count = 0;
  for (uint32_t i = 0; i < found; i++) {
    const PathNode* node = hits[i].node;
    if (Path_NodeIsOpen(node) || Path_NodeScriptFlag(node) == 2) continue;
    float to[3], end[3];
    Path_GetNodeOrigin(node, to);
    Path_TraceWalk(point, to, PATH_ENTITY_NONE, mask, end, PATH_STEP_HEIGHT, false, false, nullptr, nullptr, 0);
    const float d = Vec3_DistanceSquared(end, point);
    if (d > radius * radius) continue;
    std::memcpy(endPos[count], end, sizeof(end));
    // The node field carries the index into endPos through the sort. It is not a pointer to a node
    // and must not be followed.
    ends[count] = {reinterpret_cast<PathNode*>(static_cast<uintptr_t>(count)), d};
    count++;
  }
  Path_SortNodeHits(ends, count);
  for (uint32_t i = 0; i < count; i++) {
    const float* p = endPos[reinterpret_cast<uintptr_t>(ends[i].node)];
    if (Path_FindNearestNode(p, mask, nullptr)) {
      std::memcpy(outPos, p, 3 * sizeof(float));
      return true;
    }
  }
  return false;
}

// A radius of 0 or less searches 500 units. Exactly one node chosen counts as success.
bool Bot_ChooseNodeNear(BotBrain* brain, const float* point, float radius, PathNode** out) {
  NodeHit hits[kGatherMax];
  PathNode* nodes[kGatherMax];
  const uint32_t found = Path_NodesInRadius(point, nullptr, radius > 0.0f ? radius : kChooseNear, kGatherHeight, hits,
                                            kGatherMax, static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
  for (uint32_t i = 0; i < found; i++) nodes[i] = hits[i].node;
  return Bot_ChooseNode(brain, 0, 4, nodes, static_cast<int>(found), 0.0f, out) == 1;
}

bool Bot_ChooseNodeAround(BotBrain* brain, PathNode* node, PathNode** out) {
  NodeHit hits[kGatherMax];
  PathNode* nodes[kGatherMax];
  float at[3];
  Path_GetNodeOrigin(node, at);
  const uint32_t found = Path_NodesInRadius(at, nullptr, kChooseAround, kGatherHeight, hits, kGatherMax,
                                            static_cast<uint32_t>(PATH_TYPES_ALL_BUT_ERROR));
  for (uint32_t i = 0; i < found; i++) nodes[i] = hits[i].node;
  return Bot_ChooseNode(brain, 1, 12, nodes, static_cast<int>(found), kChooseAround, out) == 1;
}

// Finds a place from which the node can be seen: the bot's own nearest node, or else one linked to
// it. The output is that place and not the node looked at, and it is left alone on false.
bool Bot_NodeVisibleFromMe(BotBrain* brain, PathNode* node, float* outPos) {
  PathNode* mine = brain->sentient ? Sentient_GetNearestNode(brain->sentient) : nullptr;
  if (!mine || !node) return false;
  if (Path_NodesVisible(mine, node)) {
    Path_GetNodeOrigin(mine, outPos);
    return true;
  }
  for (int l = mine->linkCount - 1; l >= 0; l--) {
    PathNode* linked = Path_NodeFromIndex(mine->links[l].nodeNum);
    if (linked && Path_NodesVisible(linked, node)) {
      Path_GetNodeOrigin(linked, outPos);
      return true;
    }
  }
  return false;
}

bool Bot_PointVisibleFromMe(BotBrain* brain, const float* point, PathNode* node, float* outPos) {
  PathNode* target = node ? node : Path_FindNearestNode(point, PATH_DEFAULT_TRACE_MASK, nullptr);
  return target && Bot_NodeVisibleFromMe(brain, target, outPos);
}

bool Bot_NodeUsableForRandomPath(BotBrain* brain, PathNode* node, const uint32_t* zoneBits, bool checkZones) {
  if (!node || node->type != NODE_PATHNODE || Path_IsTraverseNode(node)) return false;
  if (checkZones && zoneBits) {
    const uint32_t zone = Path_GetNodeZone(node);
    // Here a set bit admits the zone.
    if (zone >= 255 || !(zoneBits[zone >> 5] & (1u << (zone & 31)))) return false;
  }
  if (BadPlace_IsNodeInside(node, brain->team, TeamMask(brain), brain)) return false;
  // Bots of the CQB personality skip the exposure limits. The others refuse nodes with a summary
  // over 70 and those with 12 or less in the 90 degree arc they face.
  if (brain->settings.personality != BOT_PERSONALITY_CQB) {
    const uint32_t group = 1u << (brain->team & 3);
    if (Path_NodeExposureSummary(node) > kRandomExposureMax) return false;
    if (Path_NodeExposureSumArc(node, Path_GetNodeWorldYaw(node), 90.0f, group) <= kRandomVisibleDirections) return false;
  }
  return true;
}

// ---- node groups ----

PathNode* Path_FindUngroupedNode() {
  static uint32_t s_noBotRandomPath;
  if (!s_noBotRandomPath) s_noBotRandomPath = SL_GetString("no_bot_random_path", 0);
  const auto usable = [](const PathNode* node) {
    return node && node->component == 0 && node->linkCount > 0 && node->minusedistsq == 0.0f &&
           node->targetname != s_noBotRandomPath;
  };
  const uint32_t zones = Path_GetZoneCount();
  for (uint32_t z = 0; z < zones; z++) {
    PathNode* node = Path_ZoneNode(z);
    if (usable(node)) return node;
  }
  const uint32_t count = Path_NodesInUse();
  for (uint32_t i = 0; i < count; i++) {
    PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    if (usable(node)) return node;
  }
  return nullptr;
}

// Gives each set of linked nodes a number from 1 up, so two separate areas become 1 and 2. Zero
// means no group and must be set on all nodes first. Each round numbers at least its seed, so the
// outer loop comes to an end.
void Path_BuildSplitGroups() {
  const uint32_t count = Path_NodesInUse();
  for (uint32_t i = 0; i < count; i++) {
    if (PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i))) node->component = 0;
  }
  Path_ClearSearchData();
  int group = 1;
  for (PathNode* seed = Path_FindUngroupedNode(); seed; seed = Path_FindUngroupedNode()) {
    if (group > BOT_MAX_SPLIT_GROUPS) {
      Com_Error(ERR_DROP, "\x1f" "ERROR: Exceeded maximum number of pathnode split groups.  Map name: %s",
                Dvar_GetStringByHash(G_DVAR_MAPNAME));
    }
    // Breadth first through the nodes' work-list link.
    seed->component = static_cast<uint8_t>(group);
    seed->nextInList = nullptr;
    PathNode* head = seed;
    PathNode* tail = seed;
    while (head) {
      for (int l = 0; l < head->linkCount; l++) {
        PathNode* next = Path_NodeFromIndex(head->links[l].nodeNum);
        if (!next || next->component) continue;
        // Numbered when queued, not when taken out, so that a node with several links enters the
        // list once.
        next->component = static_cast<uint8_t>(group);
        next->nextInList = nullptr;
        tail->nextInList = next;
        tail = next;
      }
      PathNode* done = head;
      // The next node is read before the link is cleared, which leaves the nodes without old list
      // links.
      head = head->nextInList;
      done->nextInList = nullptr;
    }
    group++;
  }
  s_splitGroupTime = G_GetLevel()->time;
  s_splitGroupsNeeded = false;
}

int32_t Bot_SplitGroupTime() { return s_splitGroupTime; }
bool Bot_SplitGroupsNeeded() { return s_splitGroupsNeeded; }

void Bot_PathSetUp() {
  // Without path data there is nothing to group, and the bot map is not set up either.
  if (!Path_GetData()) return;
  Path_BuildSplitGroups();
  SV_BotMapInit();
}

// ---- the think ----

void Bot_GoalThink(BotBrain* brain, UserCmd* cmd) {
  if (!brain->ps) return;
  // The order matters: each of these steps may replace or drop the route, and Bot_FollowPath runs
  // last so that the move fits the route that is left.
  Bot_RepathRequested(brain);
  Bot_UpdateGoalPath(brain);
  Bot_CheckPathStall(brain);
  Bot_CheckBadPlace(brain);
  Bot_CheckBlockedByMover(brain);
  Bot_FollowPath(brain, cmd);
}

