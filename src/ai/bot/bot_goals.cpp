#include "ai/bot/bot_goals.h"

#include <cmath>
#include <cstring>

#include "ai/ai_badplace.h"
#include "ai/ai_perception.h"
#include "ai/bot_behaviour.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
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
#include "game/g_records.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

namespace {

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
constexpr float kProgressMoveSq = 100.0f;
constexpr float kJumpDropAllowed = 5.0f;
constexpr float kFollowPassRadius = 24.0f;
constexpr float kJumpReach = 56.0f;
constexpr float kPressedSpeedSq = 2500.0f;
constexpr int kZoneForbidden = 2048;
constexpr float kAngleUnit = 360.0f / 65536.0f;
constexpr int32_t kThinkMs = 50;

// The traversal kind of each node as its bit number, 4 bits a node.
uint8_t s_traversalKinds[PATH_MAX_NODES / 2];
int32_t s_splitGroupTime;
bool s_splitGroupsNeeded = true;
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

bool OnGround(const BotBrain* brain) { return brain->ps && brain->ps->groundEntityNum != BG_ENTITY_NONE; }

bool DestinationIsGoal(const BotBrain* brain, const float* destination) {
  return brain->goalKind != BOT_GOAL_NONE && Bot_IsGoalPosition(brain, destination);
}

void SetKind(uint32_t index, uint32_t bit) {
  uint8_t& b = s_traversalKinds[index >> 1];
  b = (index & 1) ? static_cast<uint8_t>((b & 0x0f) | (bit << 4)) : static_cast<uint8_t>((b & 0xf0) | bit);
}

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

void EndTraversal(BotBrain* brain) {
  brain->traversal = 0;
  brain->traverseStartNode = brain->traverseEndNode = -1;
  brain->stuckCount = 0;
}

}  // namespace

// ---- goal tests ----

void Bot_GetGoalPosition(const BotBrain* brain, float* out) {
  const float* p = brain->goalEntity ? brain->goalEntity->currentOrigin : brain->goalPos;
  out[0] = p[0];
  out[1] = p[1];
  out[2] = p[2];
}

void Bot_SetGoal(BotBrain* brain, const float* pos, float radius, PathNode* node, uint8_t kind) {
  std::memcpy(brain->goalPos, pos, sizeof(brain->goalPos));
  brain->goalRadius = radius;
  brain->goalNode = node;
  brain->goalKind = kind;
  brain->goalEntity = nullptr;
  brain->goalTime = 0;
  if (kind == BOT_GOAL_WITHIN_RADIUS && brain->goalStayRadius <= 0.0f) brain->goalStayRadius = BOT_DEFAULT_STAY_RADIUS;
}

bool Bot_IsGoalPosition(const BotBrain* brain, const float* point) {
  if (brain->goalKind == BOT_GOAL_NONE) return false;
  float goal[3];
  Bot_GetGoalPosition(brain, goal);
  return Vec3_DistanceSquared(goal, point) <= kGoalPointEpsilonSq;
}

bool Bot_PathLeadsToGoal(const BotBrain* brain) {
  if (!Path_Exists(&brain->path)) return false;
  float end[3];
  PathEnd(brain, end);
  return Bot_IsGoalPosition(brain, end);
}

bool Bot_NearPathEnd(const BotBrain* brain, float radius) {
  if (!Path_Exists(&brain->path)) return false;
  if (radius <= 0.0f) radius = brain->requestRadius;
  float end[3];
  PathEnd(brain, end);
  const float* me = Origin(brain);
  if (brain->path.pointCount < 3) end[2] = me[2];
  return Vec3_DistanceSquared(end, me) <= radius * radius;
}

bool Bot_PathEndNear(const BotBrain* brain, float radius, const float* point) {
  float end[3];
  PathEnd(brain, end);
  return Vec3_DistanceSquared(end, point) <= radius * radius;
}

bool Bot_AtGoal(const BotBrain* brain) {
  return brain->goalKind != BOT_GOAL_NONE && Bot_PathLeadsToGoal(brain) && Bot_NearPathEnd(brain, brain->goalRadius);
}
bool Bot_AtGoalNode(const BotBrain* brain) { return brain->goalNode && Bot_AtGoal(brain); }
bool Bot_SettledAtGoal(const BotBrain* brain) { return Bot_AtGoal(brain) && brain->goalTime >= kSettleMs; }
bool Bot_SettledAtStayGoal(const BotBrain* brain) {
  return brain->goalKind == BOT_GOAL_STAY && Bot_SettledAtGoal(brain);
}
bool Bot_SettledAtHoldGoal(const BotBrain* brain) {
  return (brain->goalKind == BOT_GOAL_STAY || brain->goalKind == 2) && Bot_SettledAtGoal(brain);
}

bool Bot_InGoalRadius(const BotBrain* brain) {
  if (brain->goalKind != BOT_GOAL_WITHIN_RADIUS) return false;
  float goal[3];
  Bot_GetGoalPosition(brain, goal);
  const float r = brain->goalStayRadius > 0.0f ? brain->goalStayRadius : BOT_DEFAULT_STAY_RADIUS;
  return Vec3_DistanceSquared(goal, Origin(brain)) <= r * r;
}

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
  const float g = (brain->goalNode ? Path_GetNodeWorldYaw(brain->goalNode) : 0.0f) * static_cast<float>(M_PI) / 180.0f;
  return std::cos(a) * std::cos(g) + std::sin(a) * std::sin(g) > 0.95f;
}

bool Bot_GoalBlocked(BotBrain* brain, PathNode* goal) {
  PathNode* node = goal;
  if (!node && brain->goalKind != BOT_GOAL_NONE) {
    float pos[3];
    Bot_GetGoalPosition(brain, pos);
    node = Path_FindNearestNode(pos, PATH_DEFAULT_TRACE_MASK, nullptr);
  }
  return node && BadPlace_IsNodeInside(node, brain->team, 0, brain);
}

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
  return seg.dir[0] * direction[0] + seg.dir[1] * direction[1] < 0.25f;
}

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
  if (brain->pathStyleOverride) return brain->pathStyleOverride;
  if (destination && DestinationIsGoal(brain, destination)) {
    if (brain->goalKind == BOT_GOAL_STAY) return BOT_PATH_BEELINE;
    if (brain->goalKind == BOT_GOAL_WITHIN_RADIUS && (brain->botFlags & kUseObjectivePathStyle)) {
      return BOT_PATH_OBJECTIVE;
    }
  }
  return brain->pathStyle;
}

void Bot_ClearPath(BotBrain* brain) {
  if (!Path_Exists(&brain->path)) return;
  std::memset(brain->actionMemory, 0, sizeof(brain->actionMemory));
  Bot_PathBookkeeping(brain, -1);
  Path_Clear(&brain->path);
}

void Bot_ResetPath(GameEntity* ent) {
  BotBrain* brain = BotBrain_ForEntity(ent);
  if (!brain) return;
  Bot_ClearPath(brain);
  Notify(ent, scr_const.bad_path);
  brain->lastResetTime = Now();
}

void Bot_PathStarted(BotBrain* brain, int32_t now) {
  brain->pathBookkeeping = 1;
  brain->pathStallTime = now;
  brain->pathStallCount = 0;
}

void Bot_PathBookkeeping(BotBrain* brain, int delta) {
  brain->pathBookkeeping += delta;
  if (brain->pathBookkeeping <= 0) {
    brain->pathBookkeeping = 0;
    brain->pathStallCount = 0;
  }
}

bool Bot_PathTo(BotBrain* brain, const float* destination, Path* path, float radius) {
  const int32_t now = Now();
  GameEntity* ent = brain->ent;
  float dest[3] = {destination[0], destination[1], destination[2]};
  const bool toGoal = DestinationIsGoal(brain, dest);
  brain->requestTime = now;
  Bot_ClearPath(brain);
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
      for (uint32_t z = 0; z < zones && z < 255; z++) {
        const bool danger = SV_BotGetZoneDanger(z) > 0.0f;
        s_zonePenalties[z] = danger ? kZoneForbidden : 0;
        any |= danger;
      }
      request.zonePenalties = s_zonePenalties;
      request.useZonePenalties = any ? 1 : 0;
    }
  }

  const int found = Path_FindPath(&request);
  if (found) {
    brain->firstFailTime = brain->lastFailTime = 0;
    Bot_PathStarted(brain, now);
    if (request.goalNode) Path_GetNodeOrigin(request.goalNode, dest);
    std::memcpy(brain->requestPos, toGoal ? destination : dest, sizeof(brain->requestPos));
    brain->requestRadius = radius != 0.0f ? radius : BOT_DEFAULT_REQUEST_RADIUS;
    brain->requestNode = request.goalNode;
    brain->repathFlags = (brain->repathFlags & ~BOT_REPATH_REQUESTED) | BOT_REPATH_NEW_PATH;
    const bool wasStuck = brain->stateFlags & BOT_STATE_STUCK;
    brain->stateFlags &= ~(BOT_STATE_PATH_CLEARED | 0x1000u | BOT_STATE_NODE_CLAIMED);
    if ((brain->stateFlags & BOT_STATE_DANGEROUS_PATH) && toGoal && wasStuck) Notify(ent, scr_const.bad_path);
  } else {
    if (!brain->firstFailTime) brain->firstFailTime = now;
    brain->lastFailTime = now;
    if (toGoal) Notify(ent, scr_const.no_path);
  }
  brain->stateFlags &= ~BOT_STATE_STUCK;
  std::memcpy(brain->requestFrom, Origin(brain), sizeof(brain->requestFrom));
  return found != 0;
}

bool Bot_UpdateGoalPath(BotBrain* brain) {
  const int32_t now = Now();
  if (brain->lastFailTime && now - brain->lastFailTime < BOT_REQUEST_RETRY_MS) return false;
  if (brain->goalKind != BOT_GOAL_NONE) {
    if (Bot_GoalBlocked(brain, brain->goalNode)) return false;
    if (brain->goalNode && !Path_NodeUsableBy(brain->goalNode, static_cast<uint16_t>(brain->ent->s.number))) {
      Bot_ResetPath(brain->ent);
      return false;
    }
    if (Bot_PathLeadsToGoal(brain)) return true;
    float goal[3];
    Bot_GetGoalPosition(brain, goal);
    if (Bot_PathTo(brain, goal, &brain->path, brain->goalRadius)) {
      if (brain->goalNode) Bot_ClaimNode(brain, brain->goalNode);
      brain->goalRadius = brain->requestRadius;
      return true;
    }
    Bot_ResetPath(brain->ent);
    return false;
  }
  if (Path_Exists(&brain->path) && !Bot_NearPathEnd(brain, 0.0f)) return false;
  if (now - brain->ent->birthTime <= kSpawnSettleMs) return false;
  const int node = SV_BotFindNodeRandom(brain, Origin(brain), Origin(brain));
  PathNode* target = node >= 0 ? RecordNode(node) : nullptr;
  if (!target) return false;
  float pos[3];
  Path_GetNodeOrigin(target, pos);
  return Bot_PathTo(brain, pos, &brain->path, kWanderRadius);
}

void Bot_RepathRequested(BotBrain* brain) {
  if (!(brain->repathFlags & BOT_REPATH_REQUESTED)) return;
  if (!OnGround(brain) || brain->traversal) return;
  if (Bot_GetThinkTurn() != brain->ent->s.number) return;
  if (Path_Exists(&brain->path) && !Bot_NearPathEnd(brain, brain->requestRadius)) {
    PathNode* claimed = brain->sentient ? brain->sentient->node : nullptr;
    if (!(claimed && (brain->stateFlags & BOT_STATE_NODE_CLAIMED) &&
          !BadPlace_IsNodeInside(claimed, brain->team, 0, brain))) {
      const uint32_t keep = brain->stateFlags & BOT_STATE_NODE_CLAIMED;
      const float dest[3] = {brain->requestPos[0], brain->requestPos[1], brain->requestPos[2]};
      Bot_PathTo(brain, dest, &brain->path, brain->requestRadius);
      brain->stateFlags |= keep;
    }
  }
  brain->repathFlags &= ~BOT_REPATH_REQUESTED;
}

void Bot_CheckPathStall(BotBrain* brain) {
  if (!OnGround(brain) || brain->pathStallCount < 2) return;
  if (brain->pathStallCount >= BOT_STALL_RESET_COUNT) {
    Bot_ResetPath(brain->ent);
    return;
  }
  const int32_t now = Now();
  if (now - brain->pathStallTime < 0 || !Path_Exists(&brain->path) || Bot_NearPathEnd(brain, 0.0f)) return;
  const float dest[3] = {brain->requestPos[0], brain->requestPos[1], brain->requestPos[2]};
  if (Bot_PathTo(brain, dest, &brain->path, brain->requestRadius)) brain->requestTime -= kStallRetryBackMs;
}

// ---- bad places and claims ----

bool Bot_InTrouble(const BotBrain* brain) { return Now() - brain->troubleUntil < 0; }

PathNode* Bot_FindEscapeNodeOnPath(BotBrain* brain) {
  const Path& path = brain->path;
  const uint16_t me = static_cast<uint16_t>(brain->ent->s.number);
  PathNode* start = RecordNode(brain->traverseStartNode);
  const bool startInside = start && BadPlace_IsNodeInside(start, brain->team, 0, brain);
  for (int i = path.pointCount - 2; i >= 0; i--) {
    if (startInside && i >= path.traverseIndex && path.traverseIndex > 0) continue;
    PathNode* node = path.points[i].nodeNum >= 0 ? RecordNode(path.points[i].nodeNum) : nullptr;
    if (node && !BadPlace_IsNodeInside(node, brain->team, 0, brain) && Path_NodeUsableBy(node, me)) return node;
  }
  return nullptr;
}

bool Bot_LeaveBadPlace(BotBrain* brain) {
  if (BadPlace_GetMaxRadius() < 0.0f) return false;
  if (BadPlace_HasGlobal(brain, 0)) return false;
  PathNode* node = Bot_FindEscapeNodeOnPath(brain);
  if (!node) return false;
  if (brain->sentient && brain->sentient->node) return true;
  float pos[3];
  Path_GetNodeOrigin(node, pos);
  if (!Bot_PathTo(brain, pos, &brain->path, 0.0f)) return false;
  Bot_ClaimNode(brain, node);
  brain->stateFlags |= BOT_STATE_NODE_CLAIMED;
  Brain_SetGoalNode(brain, node);
  return true;
}

void Bot_CheckBadPlace(BotBrain* brain) {
  if (brain->lastFailTime && Now() - brain->lastFailTime < BOT_REQUEST_RETRY_MS) return;
  const bool inside = BadPlace_IsSentientInside(brain, true);
  const bool claimed = brain->sentient && brain->sentient->node;
  if (!inside && !claimed) {
    if (brain->sentient) Path_ReleaseNodeClaimNow(brain->sentient);
    return;
  }
  if (!inside) return;
  if (!Bot_LeaveBadPlace(brain) && brain->sentient) Path_ReleaseNodeClaimNow(brain->sentient);
}

void Bot_MarkDangerArea(GameEntity* ent, GameEntity* source, const float* point, float radius, int32_t durationMs) {
  if (!ent || !ent->sentient) return;
  if (source) {
    GameEntity* owner = EntHandle_GetEnt(&source->owner);
    if (!owner) owner = source;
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
  BadPlace_CreateArc(0, durationMs, static_cast<uint8_t>(1u << (ent->sentient->team & 3)), 0, &arc);
}

void Bot_OnNodeClaimLost(Sentient* sentient) {
  BotBrain* brain = sentient ? sentient->brain : nullptr;
  if (brain && (brain->stateFlags & BOT_STATE_NODE_CLAIMED)) Bot_LeaveBadPlace(brain);
}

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
  float d = std::fmod(std::fabs(Bot_NodeYawTo(start, end, false) - brain->ps->viewAngles[1]), 360.0f);
  return d > 180.0f ? 360.0f - d : d;
}

uint32_t Bot_NodeStanceFlags(const PathNode* node) {
  uint32_t stances = Path_NodeStances(node);
  if (node->type == 5 || node->type == 15) return 4;
  if ((stances & 2) && node->type != 2 && node->type != 13) stances &= ~1u;
  return stances;
}

// ---- traversals ----

uint32_t Bot_ClassifyTraversal(const PathNode* node) {
  if (!node || !Path_IsBeginNode(node) || !node->animscript) return BOT_TRAVERSE_OTHER;
  const char* name = SL_ConvertToString(node->animscript);
  if (!name) return BOT_TRAVERSE_OTHER;
  if (std::strstr(name, "oldschool_jump_standing")) return BOT_TRAVERSE_OLD_JUMP_STANDING;
  if (std::strstr(name, "oldschool_jump_up")) return BOT_TRAVERSE_OLD_JUMP_UP;
  if (std::strstr(name, "oldschool_jump_across")) return BOT_TRAVERSE_OLD_JUMP_ACROSS;
  if (std::strstr(name, "bot_walk_forward")) return BOT_TRAVERSE_WALK_FORWARD;
  if (std::strstr(name, "ladder_up") || std::strstr(name, "ladder_window_up")) return BOT_TRAVERSE_LADDER;
  if (std::strstr(name, "stepup_") || std::strstr(name, "step_up_") || std::strstr(name, "jump_up_")) {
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
  const uint8_t b = s_traversalKinds[index >> 1];
  return 1u << ((index & 1) ? b >> 4 : b & 0x0f);
}

void Bot_ClassifyAllTraversals() {
  std::memset(s_traversalKinds, 0, sizeof(s_traversalKinds));
  const uint32_t count = Path_NodesInUse();
  for (uint32_t i = 0; i < count && i < PATH_MAX_NODES; i++) {
    const PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    if (node && Path_IsBeginNode(node)) SetKind(i, BitNumber(Bot_ClassifyTraversal(node)));
  }
}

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

bool Bot_TraversalProgress(BotBrain* brain, int mode, const UserCmd* cmd) {
  const int32_t now = Now();
  PathNode* start = RecordNode(brain->traverseStartNode);
  PathNode* end = RecordNode(brain->traverseEndNode);
  PathNode* target = mode == 1 ? end : start;
  if (!target) return true;
  const uint32_t kind = brain->traversal & BOT_TRAVERSE_KIND_MASK;
  const bool standing = kind & BOT_TRAVERSE_STANDING;
  if (mode == 1 && brain->path.traverseIndex <= 0) return true;
  if (mode == 1 && standing && brain->ps && !OnGround(brain)) return true;

  const float* me = Origin(brain);
  float t[3];
  Path_GetNodeOrigin(target, t);
  const float* v = brain->ps ? brain->ps->velocity : nullptr;
  const float speedSq = v ? v[0] * v[0] + v[1] * v[1] + v[2] * v[2] : 0.0f;
  const float reach = speedSq * 0.005f + 1e-6f;
  const float distSq = Vec3_DistanceSquared(me, t);
  if (distSq <= kPassRadius * kPassRadius || distSq <= reach * reach) return true;
  if ((kind || mode == 1) && start && end) {
    float a[3], b[3];
    Path_GetNodeOrigin(start, a);
    Path_GetNodeOrigin(end, b);
    const float d[2] = {b[0] - a[0], b[1] - a[1]};
    const float along = (me[0] - b[0]) * d[0] + (me[1] - b[1]) * d[1];
    if (along > 0.0f) return true;
  }

  const bool moving = cmd && (cmd->forwardmove || cmd->rightmove);
  if (!moving && !standing) brain->progressTime = now;
  const int32_t quiet = now - brain->progressTime;
  const int32_t lasted = now - brain->traverseBeginTime;
  const bool ladder = kind & BOT_TRAVERSE_LADDER;
  const int32_t patience = (standing || (brain->traversal & BOT_TRAVERSE_SLOW_PROGRESS)) ? kSlowProgressMs : kProgressMs;
  // The traversal's time limit counts only while the bot tries to move: one standing still
  // without move input is never stuck.
  const bool tooLong = moving && !ladder && lasted > kTraversalLimitMs;
  if (quiet <= patience && !tooLong) return false;

  const float moved = ladder ? Vec3_DistanceSquared(me, brain->progressPos) : HorizontalDistSq(me, brain->progressPos);
  if ((moved >= kProgressMoveSq || (brain->traversal & BOT_TRAVERSE_ALWAYS_PROGRESS)) && brain->stuckCount < 2 &&
      !tooLong) {
    brain->progressTime = now;
    std::memcpy(brain->progressPos, me, sizeof(brain->progressPos));
    return false;
  }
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
  if (brain->troubleUntil - (now + kTroubleMs) < 0) brain->troubleUntil = now + kTroubleMs;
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
  return b[2] >= a[2] - kJumpDropAllowed;
}

void Bot_AdvancePastTraversal(BotBrain* brain, Path* path) {
  PathNode* start = RecordNode(brain->traverseStartNode);
  if (start && path->parentEnt != start->parent) {
    const float dest[3] = {brain->requestPos[0], brain->requestPos[1], brain->requestPos[2]};
    Bot_PathTo(brain, dest, path, brain->requestRadius);
    return;
  }
  EndTraversal(brain);
  Path_ReleaseTraverse(path);
  path->traverseIndex = 0;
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

bool Bot_PathLookAhead(BotBrain* brain, float* outDirection) {
  const Path& path = brain->path;
  outDirection[0] = outDirection[1] = outDirection[2] = 0.0f;
  if (path.pointCount <= 0) return false;
  const float* me = Origin(brain);
  const uint16_t ent = static_cast<uint16_t>(brain->ent->s.number);
  const uint32_t mask = (brain->ent->clipmask | kPathContentsExtra) & ~kPlayerClipBits;
  const int first = path.pointCount >= 2 ? path.pointCount - 2 : 0;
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
  const int pick = reached >= 0 ? reached : after;
  float p[3];
  Path_GetPointWorld(&path, pick, p);
  const float dx = p[0] - me[0], dy = p[1] - me[1];
  const float len = std::sqrt(dx * dx + dy * dy);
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
  if (now - brain->wanderTime < 0) return;
  const auto pick = [](int n) { return static_cast<int>(static_cast<uint32_t>(G_RandomInt()) % static_cast<uint32_t>(n)); };
  cmd->forwardmove = kForward[pick(6)];
  cmd->rightmove = kRight[pick(9)];
  brain->wanderTime = now + 1500 + pick(1500);
}

void Bot_FollowPath(BotBrain* brain, UserCmd* cmd) {
  Path& path = brain->path;
  cmd->forwardmove = cmd->rightmove = 0;
  if (!Path_Exists(&path) || !brain->ps) return;
  const float* me = Origin(brain);
  // The point the bot stands nearest, among those it stands at or above, is the one it passed:
  // the look-ahead cuts corners, so it need not come close to each.
  int passed = path.pointCount - 1;
  float best = -1.0f;
  for (int i = path.pointCount - 1; i >= 0; i--) {
    float p[3];
    Path_GetPointWorld(&path, i, p);
    if (me[2] < p[2] - PATH_STEP_HEIGHT) break;
    const float d = HorizontalDistSq(p, me);
    if (best < 0.0f || d < best) {
      best = d;
      passed = i;
    }
  }
  if (passed < path.pointCount - 1 && passed >= 1) {
    path.pointCount = static_cast<int8_t>(passed + 1);
    std::memcpy(path.currentPoint, path.points[passed].pos, sizeof(path.currentPoint));
  }
  if (path.pointCount == 1) {
    float end[3];
    Path_GetPointWorld(&path, 0, end);
    const float r = brain->requestRadius > 0.0f ? brain->requestRadius : BOT_DEFAULT_REQUEST_RADIUS;
    if (HorizontalDistSq(end, me) <= r * r && me[2] >= end[2] - PATH_STEP_HEIGHT) {
      brain->goalTime += kThinkMs;
      return;
    }
  }
  float dir[3];
  Bot_PathLookAhead(brain, dir);
  if (dir[0] == 0.0f && dir[1] == 0.0f) return;
  const float yaw = std::atan2(dir[1], dir[0]) * 180.0f / static_cast<float>(M_PI);
  cmd->angles[1] = static_cast<int32_t>(std::lround((yaw - brain->ps->deltaAngles[1]) / kAngleUnit)) & 0xffff;
  cmd->angles[0] = static_cast<int32_t>(std::lround(-brain->ps->deltaAngles[0] / kAngleUnit)) & 0xffff;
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
        next->component = static_cast<uint8_t>(group);
        next->nextInList = nullptr;
        tail->nextInList = next;
        tail = next;
      }
      PathNode* done = head;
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
  if (!Path_GetData()) return;
  Path_BuildSplitGroups();
  Bot_ClassifyAllTraversals();
}

// ---- the think ----

void Bot_GoalThink(BotBrain* brain, int clientNum) {
  if (clientNum < 0 || clientNum >= SV_MAX_CLIENTS || !brain->ps) return;
  ServerClient* client = &g_svs.clients[clientNum];
  UserCmd cmd = client->lastUsercmd;
  cmd.serverTime = g_svs.time + kThinkMs;
  cmd.buttons = 0;
  cmd.forwardmove = cmd.rightmove = 0;
  Bot_RepathRequested(brain);
  Bot_UpdateGoalPath(brain);
  Bot_CheckPathStall(brain);
  Bot_FollowPath(brain, &cmd);
  // Run as the game takes a client's command. Not through the slot's state: a level respawn
  // frees the bot slots while their players stay in the game.
  client->lastUsercmd = cmd;
  G_SetClientCommandTime(clientNum, cmd.serverTime);
  ClientRunUserCmd(clientNum);
}

void GScr_BotSetScriptGoal(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  BotBrain* brain = self ? BotBrain_ForEntity(self) : nullptr;
  if (!brain || Scr_GetNumParam() < 3) {
    Scr_Error();
    return;
  }
  float pos[3];
  Scr_GetVector(0, pos);
  const float radius = Scr_GetFloat(1);
  const int kind = BotName_ToGoalPriority(Scr_GetString(2));
  if (!(radius >= 0.0f) || kind == BOT_GOAL_NONE) {
    Scr_Error();
    return;
  }
  Bot_SetGoal(brain, pos, radius, Path_FindNearestNode(pos, PATH_DEFAULT_TRACE_MASK, nullptr),
              static_cast<uint8_t>(kind));
  Notify(brain->ent, scr_const.goal_changed);
  Scr_AddBool(1);
}
