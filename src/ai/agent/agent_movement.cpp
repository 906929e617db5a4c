// The move state machine of animation-class agents: goals, path planning and following over the
// path nodes, traversal starts, sharp-turn warnings and the notifies the agent scripts run on.
#include "ai/agent/agent_movement.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/agent/agent_pool.h"
#include "ai/agent_anim.h"
#include "ai/ai_sentient.h"
#include "ai/ai_sentient_move.h"
#include "ai/path/path_claims.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_search.h"
#include "collision/cm_trace.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/script/gsc_callbacks.h"
#include "script/scr_thread.h"
#include "script/scr_vm.h"

namespace {

// The constants ending in _SQ are squared distances, compared with squared lengths to avoid a
// square root.
constexpr float AGENT_SIGHT_RANGE_SQ = 8192.0f * 8192.0f;
constexpr float AGENT_DEFAULT_TURN_RATE = 0.17453292f;  // 10 degrees
constexpr float AGENT_DEFAULT_GOAL_RADIUS = 4.0f;
constexpr float AGENT_DEFAULT_ARRIVAL_SQ = 64.0f;
constexpr int16_t AGENT_DEFAULT_NOTIFY_DIST = 100;
constexpr int16_t AGENT_DEFAULT_SHARP_TURN_DIST = 64;
constexpr uint16_t AGENT_DEFAULT_TYPE = 1;  // "dog"
constexpr float AGENT_CLOSE_RADIUS = 2.0f;
constexpr float AGENT_CLOSE_HEIGHT = 80.0f;
// Reaching a waypoint takes less than 2 units, while keeping the current path because the waypoint
// is already underfoot takes less than 1.
constexpr float AGENT_WAYPOINT_REACHED_SQ = 4.0f;
constexpr float AGENT_WAYPOINT_KEEP_SQ = 1.0f;
constexpr float AGENT_PATH_END_KEEP_SQ = 4.0f;
// Used together: a path to an entity or node is kept while its end is less than 128 units from the
// goal and the agent is more than 256 units from it.
constexpr float AGENT_GOAL_MOVED_SQ = 128.0f * 128.0f;
constexpr float AGENT_GOAL_FAR_SQ = 256.0f * 256.0f;
constexpr float AGENT_DROP_ABOVE = 18.0f;
constexpr float AGENT_DROP_BELOW = 1024.0f;
constexpr int32_t AGENT_OCCUPANT_AGE_MS = 500;
constexpr float AGENT_LOOKAHEAD_LOW = 1024.0f;
constexpr float AGENT_LOOKAHEAD_HIGH = 32768.0f;
constexpr float AGENT_NODE_SEARCH_RADIUS = 192.0f;
// The cosine of 30 degrees: between unit directions, a dot product above it is a bend too slight
// to warn about.
constexpr float AGENT_TURN_DOT = 0.866f;
constexpr float AGENT_TURN_NEAR_START = 64.0f;
constexpr float AGENT_TURN_FAR = 100.0f;
constexpr float AGENT_TURN_END_NEAR_SQ = 1024.0f;
constexpr float AGENT_TURN_PROBE = 64.0f;
constexpr float AGENT_TURN_HEIGHT = 64.0f;
constexpr float AGENT_TURN_SPACING_SPEED = 150.0f;
constexpr float AGENT_TURN_SPACING = 10.0f;
constexpr float AGENT_BLOCKER_PAD = 2.0f;
constexpr uint32_t AGENT_STATUS_NO_RIDE = 0x2000000;
constexpr uint32_t AGENT_RIDE_MASK_CLEAR = 0x2000000 | 0x4000;
constexpr float AGENT_RIDE_ABOVE = 10.0f;
constexpr float AGENT_RIDE_BELOW = 50.0f;
constexpr int AGENT_RIDE_FIRST_ENTITY = 116;
constexpr int AGENT_RIDE_LAST_ENTITY = 2045;
constexpr int ET_MOVER_A = 6, ET_MOVER_B = 14;

// Indexed directly by the move state, so the order has to match the AGENT_STATE_ values.
const char* const kMoveStateNames[] = {"none", "idle", "move", "traverse", "melee", "scripted"};

// One block per agent slot, reused by later agents in that slot. Static storage starts zeroed, so
// each block begins out of use.
AgentMoveBlock s_moveBlocks[AGENT_MAX_AGENTS];

int32_t Now() { return G_GetLevel()->time; }

float HorizontalDistSq(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1];
  return dx * dx + dy * dy;
}

// Within the radius horizontally and at most 80 units apart in height.
bool PointWithin(const float* a, const float* b, float radius) {
  return std::fabs(a[2] - b[2]) <= AGENT_CLOSE_HEIGHT && HorizontalDistSq(a, b) <= radius * radius;
}

// The caller pushes argCount script values first. When scripts are not running, those values are
// thrown away so that they do not remain for a later call.
void Notify(GameEntity* ent, uint32_t name, uint32_t argCount = 0) {
  if (Scr_IsSystemActive()) {
    Scr_NotifyEntity(ent, name, argCount);
  } else if (argCount) {
    Scr_ClearOutParams();
  }
}

void NotifyWithVector(GameEntity* ent, uint32_t name, const float* v) {
  // Tested before the vector is pushed, so nothing is left on the script side when no notify can
  // follow.
  if (!Scr_IsSystemActive()) return;
  Scr_AddVector(v);
  Notify(ent, name, 1);
}

bool InWaypointMode(const AgentMoveBlock* rec) { return rec->moveFlags & AGENT_MOVE_WAYPOINT; }
bool StateLocked(const AgentMoveBlock* rec) { return rec->moveFlags & AGENT_MOVE_STATE_LOCKED; }
bool Frozen(const GameEntity* ent) { return ent->agent->ps.moveFlags & PMF_FROZEN; }

bool ThreadRunning(uint16_t id) { return id != 0 && Scr_IsThreadAlive(id); }

// stateThread holds a reference of its own. Zeroing it after the release makes a second call
// harmless to the count.
void DropThread(AgentMoveBlock* rec) {
  if (rec->stateThread) Scr_RemoveObjectRef(rec->stateThread);
  rec->stateThread = 0;
}

// A zero trace mask on the path means the default clip mask.
uint32_t PathClipMask(const AgentMoveBlock* rec) {
  return rec->path.traceMask ? rec->path.traceMask : AGENT_PATH_CLIP_MASK;
}

Bounds EntityBounds(const GameEntity* ent) { return ent->box; }

// A point dropped to the ground under the agent's box, 18 above it down over 1024 units.
void DropToGround(const GameEntity* ent, const AgentMoveBlock* rec, float* point) {
  // Starting 18 units up lets a point slightly below a floor or step still find it. The sweep is
  // 1042 units long, so a fraction of 0.5 puts the point 521 below the start, or 503 below where
  // it was.
  const float start[3] = {point[0], point[1], point[2] + AGENT_DROP_ABOVE};
  const float end[3] = {point[0], point[1], point[2] - AGENT_DROP_BELOW};
  const Bounds box = EntityBounds(ent);
  TraceResult tr{};
  G_TraceBox(&tr, start, end, &box, ent->s.number, PathClipMask(rec));
  // A start in solid, or no ground within reach, leaves the point unchanged.
  if (tr.startSolid || tr.allSolid || tr.fraction >= 1.0f) return;
  for (int i = 0; i < 3; i++) point[i] = start[i] + (end[i] - start[i]) * tr.fraction;
}

// Marks the path for the agent's team when the claim option is set. SV_AgentUpdatePath passes the
// current time on each update; SV_AgentClearPath passes 0 just before it drops the path.
void StampPath(const AgentMoveBlock* rec, int32_t time) {
  if (!(rec->optionFlags & AGENT_OPTION_CLAIM_NODES) || !Path_Exists(&rec->path)) return;
  const uint32_t team = rec->sentient ? rec->sentient->team : rec->path.team;
  Path_MarkPathDangerous(&rec->path, team, time, false);
}

// Re-arms the stop_soon and traverse_soon notifies and also ends waypoint mode. The cast is there
// because ~ widens the 8-bit flags to int.
void ClearFollowFlags(AgentMoveBlock* rec) {
  rec->moveFlags &= static_cast<uint8_t>(~(AGENT_MOVE_STOP_SOON_SENT | AGENT_MOVE_TRAVERSE_SOON_SENT |
                                           AGENT_MOVE_WAYPOINT));
}

// Null for an index outside the path and for a point that has no node behind it, so callers have
// to test the result.
PathNode* PointNode(const Path* path, int index) {
  if (index < 0 || index >= path->pointCount || path->points[index].nodeNum < 0) return nullptr;
  return Path_NodeFromIndex(path->points[index].nodeNum);
}

// The node search of a path request around a point.
PathNode* FindNodeNear(GameEntity* ent, const AgentMoveBlock* rec, const float* point, bool takeFirstUsable) {
  // Shared by all calls and overwritten by the next one; what is returned is the node, not a
  // pointer into this array.
  static NodeHit hits[PATH_NEAREST_CANDIDATES];
  const Bounds box = EntityBounds(ent);
  const TraceShape shape = {{box.centre[0], box.centre[1], box.centre[2]}, {box.half[0], box.half[1], box.half[2]}};
  NodeQuery query{};
  query.origin = point;
  query.traceMask = PathClipMask(rec);
  query.typeMask = PATH_TYPES_ALL_BUT_ERROR;
  query.radius = AGENT_NODE_SEARCH_RADIUS;
  query.shape = &shape;
  query.entNum = ent->s.number;
  query.allowCrouchShape = (rec->navFlags & AGENT_NAV_ALLOW_CROUCH) ? 1 : 0;
  query.allowProneShape = (rec->navFlags & AGENT_NAV_ALLOW_PRONE) ? 1 : 0;
  uint32_t count = 0;
  PathNode* node = Path_FindReachableNode(&query, hits, PATH_NEAREST_CANDIDATES, &count);
  // The fallback takes the first listed candidate that this entity may use, though the search did
  // not report it as reachable. The loop is bounded by the array size as well as by count.
  if (node || !takeFirstUsable) return node;
  for (uint32_t i = 0; i < count && i < PATH_NEAREST_CANDIDATES; i++) {
    if (Path_NodeUsableBy(hits[i].node, ent->s.number)) return hits[i].node;
  }
  return nullptr;
}

}  // namespace

// ---- records ----

AgentMoveBlock* SV_AgentMoveBlockByIndex(int slot) {
  // Null for a slot outside the table, which SV_AgentMoveBlock relies on for entities that have no
  // slot.
  return slot >= 0 && slot < AGENT_MAX_AGENTS ? &s_moveBlocks[slot] : nullptr;
}

// Despite its name, inactive is nonzero while the block is in use: SV_AgentInitMovement sets it to
// 1 and SV_AgentReleaseMovement to 0. The entity has to match too, so a slot held by another
// entity gives null.
AgentMoveBlock* SV_AgentMoveBlock(const GameEntity* ent) {
  AgentMoveBlock* rec = SV_AgentMoveBlockByIndex(SV_AgentSlotForEntity(ent));
  return rec && rec->inactive && rec->ent == ent ? rec : nullptr;
}

void SV_AgentMoveInit() {}

void SV_AgentInitMovement(AgentMoveBlock* rec, GameEntity* ent) {
  // A respawn of an animated agent sets the block up again: what it holds is let go first, so
  // that no handle stays registered in memory the reset clears.
  if (rec->inactive) {
    DropThread(rec);
    Path_Clear(&rec->path);
  }
  // Both handles are emptied before the memset below, and the fields are filled after it; a
  // default set earlier would be wiped.
  EntHandle_SetEnt(&rec->looktarget, nullptr);
  EntHandle_SetEnt(&rec->goalEnt, nullptr);
  std::memset(static_cast<void*>(rec), 0, sizeof(*rec));
  rec->inactive = 1;
  rec->ent = ent;
  Path_Init(&rec->path);
  rec->path.traceMask = AGENT_PATH_CLIP_MASK;
  rec->path.lookaheadAmount = PATH_LOOKAHEAD_START;
  rec->sentient = ent->sentient;
  if (Sentient* s = rec->sentient) Sentient_SetEnemy(s, nullptr, true);
  rec->sightRangeSq = AGENT_SIGHT_RANGE_SQ;
  rec->moveState = AGENT_STATE_NONE;
  rec->physicsMode = AGENT_PHYSICS_GRAVITY;
  rec->animScaleXY = rec->animScaleZ = 1.0f;
  rec->turnRate = rec->approachTurnRate = AGENT_DEFAULT_TURN_RATE;
  // The first goal is the spot the agent stands on. It lies inside goalRadius, so a fresh agent
  // plans no path until it gets another goal.
  Vec3_Copy(ent->currentOrigin, rec->goalPos);
  rec->moveFlags = AGENT_MOVE_AVOID_OTHERS;
  rec->optionFlags = AGENT_OPTION_BODY_FOLLOWS_GROUND | AGENT_OPTION_KEEP_SIDEWAYS;
  rec->sharpturnnotifydist = AGENT_DEFAULT_SHARP_TURN_DIST;
  rec->blockerEnt = AGENT_BLOCKER_NONE;
  rec->goalRadius = AGENT_DEFAULT_GOAL_RADIUS;
  rec->traversesoonnotifydist = rec->stopsoonnotifydist = AGENT_DEFAULT_NOTIFY_DIST;
  rec->runCost = 1.0f;
  rec->arrivalDistSq = AGENT_DEFAULT_ARRIVAL_SQ;
  rec->agentType = AGENT_DEFAULT_TYPE;
}

// Takes a block out of use and accepts a null, unused or already released one. For an entity that
// is gone, the references and the path are still dropped, but no script runs and no node claim is
// released.
void SV_AgentReleaseMovement(AgentMoveBlock* rec, GameEntity* ent) {
  if (!rec || !rec->inactive) return;
  EntHandle_SetEnt(&rec->looktarget, nullptr);
  EntHandle_SetEnt(&rec->goalEnt, nullptr);
  const bool live = ent && ent->inUse;
  // The release script runs just when a state thread is held, and while the block still counts as
  // in use, so that SV_AgentMoveBlock can find it. The new thread's reference is dropped at once,
  // since nothing here waits for it.
  if (rec->stateThread) {
    const uint32_t release = GScr_GetLevelHandles()->scriptedAgentB;
    if (live && release && Scr_IsSystemActive()) {
      Scr_RemoveObjectRef(Scr_ExecEntThreadNum(ent->s.number, 0, release, 0));
      Scr_ClearOutParams();
    }
    DropThread(rec);
  }
  if (live && ent->sentient) Path_ReleaseNodeClaimNow(ent->sentient);
  SV_AgentClearPath(ent, rec);
  // Comes last, because from here on SV_AgentMoveBlock no longer returns this block.
  rec->inactive = 0;
}

// ---- goals and blockers ----

void SV_AgentGetScriptGoalPos(const AgentMoveBlock* rec, float* out) {
  if (const GameEntity* goal = EntHandle_GetEnt(&rec->goalEnt)) {
    Vec3_Copy(goal->currentOrigin, out);
  } else if (rec->goalNode) {
    Path_GetNodeOrigin(rec->goalNode, out);
  } else {
    Vec3_Copy(rec->goalPos, out);
  }
}

// The waypoint stands in front of the script goal while waypoint mode is on; once the flag is
// cleared, the script goal underneath applies again.
void SV_AgentGetGoalPos(const AgentMoveBlock* rec, float* out) {
  if (InWaypointMode(rec)) {
    Vec3_Copy(rec->waypointPos, out);
    return;
  }
  SV_AgentGetScriptGoalPos(rec, out);
}

// True when the blocker and the agent are both close to the point, meaning the blocker occupies it
// and the agent is as near as it can get.
bool SV_AgentBlockerAtPoint(const GameEntity* ent, const AgentMoveBlock* rec, const float* point) {
  if (rec->blockerEnt >= AGENT_BLOCKER_NONE) return false;
  const GameEntity* blocker = &G_GetEntities()[rec->blockerEnt];
  if (!blocker->inUse) return false;
  // With half widths of 16 for both, the radius is 32 + 16 + 2 = 50 units.
  const float r = 2.0f * blocker->box.half[0] + ent->box.half[0] + AGENT_BLOCKER_PAD;
  return PointWithin(blocker->currentOrigin, point, r) && PointWithin(ent->currentOrigin, point, r);
}

// The notify carries one argument in either case, undefined when there is no blocker in use, so
// the script side can count on it.
void SV_AgentNotifyPathBlocked(GameEntity* ent, const AgentMoveBlock* rec) {
  if (!Scr_IsSystemActive()) return;
  GameEntity* blocker = rec->blockerEnt < AGENT_BLOCKER_NONE ? &G_GetEntities()[rec->blockerEnt] : nullptr;
  if (blocker && blocker->inUse) {
    Scr_PushEntity(blocker);
  } else {
    Scr_AddUndefined();
  }
  Notify(ent, scr_const.path_blocked, 1);
}

// The stamp needs the points, so it comes before the clear. A missing or freed entity skips the
// stamp but still loses the path.
void SV_AgentClearPath(GameEntity* ent, AgentMoveBlock* rec) {
  if (Path_Exists(&rec->path) && ent && ent->inUse) StampPath(rec, 0);
  Path_Clear(&rec->path);
}

void SV_AgentClaimNode(AgentMoveBlock* rec, PathNode* node) {
  if (rec->sentient && node && Path_CanClaimNode(node, rec->sentient)) Path_ClaimNode(node, rec->sentient);
}

// The release call is given the sentient and no node, so the test keeps a claim on some other node
// from being dropped.
void SV_AgentReleaseNodeIfClaimed(AgentMoveBlock* rec, PathNode* node) {
  if (rec->sentient && node && Path_IsClaimedBy(node, rec->sentient)) Path_ReleaseNodeClaimNow(rec->sentient);
}

// Sets a flag and nothing more; the next SV_AgentUpdatePath acts on it and clears it.
void SV_AgentRequestReplan(GameEntity* ent) {
  if (AgentMoveBlock* rec = SV_AgentMoveBlock(ent)) rec->path.flags |= PATH_FLAG_REPATH;
}

// ---- states ----

uint32_t SV_AgentSetMoveState(GameEntity* ent, int state) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  if (!rec || state < AGENT_STATE_NONE || state > AGENT_STATE_SCRIPTED) return 0;
  // Kept before moveState is overwritten, as the script is told both states.
  const int old = rec->moveState;
  // The old state's thread is let go and the lock lifted, so neither carries over into the new
  // state.
  DropThread(rec);
  rec->moveFlags &= static_cast<uint8_t>(~AGENT_MOVE_STATE_LOCKED);
  rec->moveState = state;
  switch (state) {
    case AGENT_STATE_IDLE:
      rec->animMode = AGENT_ANIM_CODE_MOVE;
      break;
    case AGENT_STATE_MOVE:
      rec->animMode = AGENT_ANIM_CODE_MOVE;
      ClearFollowFlags(rec);
      // Motion recorded before this run is wiped so that it does not mix with the new one.
      std::memset(rec->motionHistory, 0, sizeof(rec->motionHistory));
      rec->motionHistoryIndex = 0;
      break;
    case AGENT_STATE_MELEE: {
      rec->orientMode = AGENT_ORIENT_FACE_ANGLE_ABS;
      const GameEntity* enemy = rec->sentient ? EntHandle_GetEnt(&rec->sentient->enemy) : nullptr;
      if (enemy) {
        // With z left at 0 the agent turns towards the enemy without pitching. If there is no
        // enemy, desiredAngles keeps its earlier value.
        const float d[3] = {enemy->currentOrigin[0] - ent->currentOrigin[0],
                            enemy->currentOrigin[1] - ent->currentOrigin[1], 0.0f};
        Math_VectorToAngles(d, rec->desiredAngles);
      }
      rec->animMode = AGENT_ANIM_DELTAS;
      // The attack moves without collision unless the agent is set to collide with others.
      if (!(rec->optionFlags & AGENT_OPTION_COLLIDE_AGENTS)) rec->physicsMode = AGENT_PHYSICS_NOCLIP;
      break;
    }
    default:
      break;
  }
  const uint32_t handle = GScr_GetLevelHandles()->scriptedAgentA;
  // stateThread is 0 at this point, so a traversal or melee without a handler counts as finished
  // at the next update, unless melee is locked by then.
  if (!handle || !Scr_IsSystemActive()) return 0;
  // Pushed last first: the function takes the old state's name, then the new one's.
  Scr_AddString(kMoveStateNames[state]);
  // An old state outside the name table is reported as the first name, "none".
  Scr_AddString(kMoveStateNames[old >= 0 && old <= AGENT_STATE_SCRIPTED ? old : 0]);
  rec->stateThread = Scr_ExecEntThreadNum(ent->s.number, 0, handle, 2);
  Scr_ClearOutParams();
  return rec->stateThread;
}

// Fills the request for Path_FindPath and returns false when either end has no node. The agent
// must have a block in use. The request keeps pointers to the entity's origin and to goal, so both
// have to outlive the search.
bool SV_AgentBuildPathRequest(GameEntity* ent, PathRequest* req, const float* goal) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  req->startPos = ent->currentOrigin;
  req->path = &rec->path;
  req->goalPos = goal;
  // An agent in solid or without a path may start from a node the search could not reach, so that
  // it can get going again. The goal gets no such fallback.
  const bool takeFirst = (rec->moveFlags & AGENT_MOVE_IN_SOLID) || !Path_Exists(&rec->path);
  req->startNode = FindNodeNear(ent, rec, ent->currentOrigin, takeFirst);
  req->goalNode = FindNodeNear(ent, rec, goal, false);
  req->allowLadders = (rec->navFlags & AGENT_NAV_ALLOW_LADDERS) ? 1 : 0;
  req->entNum = ent->s.number;
  req->allowAnyTraverse = 1;
  req->randomFlagCosts = 0;
  // Bad places are kept off as by every other walker; the search has no weight for claimed
  // nodes or for running, so the claim cost and runCost reach it no further.
  req->badPlaceAvoid = 1.0f;
  req->traverseFactor = rec->traverseCost;
  return req->startNode && req->goalNode;
}

// Begins a traversal once the agent arrives at the path's traverse point. True means the state has
// already been changed to traverse, so callers leave it alone.
bool SV_AgentCheckTraverseStart(GameEntity* ent, Path* path) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  // The traverse point also has to be the one the agent is heading for. Index 0 is the path's last
  // point, with nothing after it to traverse to.
  if (path->traverseIndex < 1 || path->traverseIndex != path->lookaheadIndex) return false;
  const PathNode* node = PointNode(path, path->traverseIndex);
  if (!node) return false;
  float p[3];
  Path_GetNodeOrigin(node, p);
  // During a jump, landing decides instead of distance. Otherwise the agent must be within
  // arrivalDistSq, which at its default of 64 means 8 units; if the blocker occupies the node, the
  // script hears path_blocked while the agent waits.
  if (rec->animMode == AGENT_ANIM_JUMP) {
    if (!rec->special.jump.landed) return false;
  } else if (Vec3_DistanceSquared(ent->currentOrigin, p) >= rec->arrivalDistSq) {
    if (SV_AgentBlockerAtPoint(ent, rec, p)) SV_AgentNotifyPathBlocked(ent, rec);
    return false;
  }
  // The agent is put exactly on the node before the state changes, so that the traversal starts
  // from a fixed spot.
  SV_AgentSetOrigin(ent, p, false);
  G_SetEntityOrigin(ent, p);
  SV_AgentSetMoveState(ent, AGENT_STATE_TRAVERSE);
  return true;
}

// Warns scripts of a sharp corner before the agent gets to it, once per lookahead point. Points
// are numbered backwards: pointCount - 1 is the start of the path and 0 its end. With replanned
// set, the corner is measured from the agent's facing instead of from the path.
void SV_AgentCheckPathDirChange(GameEntity* ent, AgentMoveBlock* rec, bool replanned) {
  Path* path = &rec->path;
  const int look = path->lookaheadIndex;
  if (rec->lastDirChangeIndex == look) return;
  // All zeros means there is no earlier look position to measure a bend from.
  if (!replanned && Vec3_LengthSquared(path->lastGoodLookPos) == 0.0f) return;
  if (path->traverseIndex >= 1) {
    float t[3], s[3];
    Path_GetPointWorld(path, path->traverseIndex, t);
    Path_GetPointWorld(path, path->pointCount - 1, s);
    // No warning when the traversal begins within 64 units of the path's start.
    if (PointWithin(t, s, AGENT_TURN_NEAR_START)) return;
  }
  if (!replanned && path->lookaheadDist > AGENT_TURN_FAR) return;

  const Bounds box = EntityBounds(ent);
  const TraceShape shape = {{box.centre[0], box.centre[1], box.centre[2]}, {box.half[0], box.half[1], box.half[2]}};
  const uint32_t mask = PathClipMask(rec);
  const float* origin = ent->currentOrigin;
  float turn[3], prev[3], next[3];
  if (replanned) {
    int found = -1;
    // Goes from the first point after the start towards the goal and stops at the first one the
    // agent cannot walk to in a straight line. found is then the furthest point of that unbroken
    // run, and points past an obstacle are not tried.
    for (int i = path->pointCount - 2; i >= look; i--) {
      float p[3], out[3];
      Path_GetPointWorld(path, i, p);
      if (!Path_TraceWalk(origin, p, ent->s.number, mask, out, PATH_STEP_HEIGHT, true, false, nullptr, &shape,
                          path->parentEnt)) {
        break;
      }
      found = i;
    }
    if (found < 0) {
      // When not even the first point can be walked to directly, it is still used, provided it is
      // not past the lookahead point.
      found = path->pointCount - 2;
      if (found < look || found < 0) return;
    }
    Path_GetPointWorld(path, found, turn);
    Math_AngleVectors(ent->currentAngles, prev, nullptr, nullptr);
    Vec3_Sub(turn, origin, next);
    // The path's own lookahead is moved to the chosen point as well, so this branch changes what
    // the agent follows and not just the warning.
    Vec3_Copy(next, path->lookaheadDir);
    path->lookaheadIndex = static_cast<int8_t>(found);
    Vec3_Copy(turn, path->lastGoodLookPos);
  } else {
    Path_GetPointWorld(path, look, turn);
    Path_GetLookaheadDirWorld(path, prev);
    Vec3_Sub(turn, path->lastGoodLookPos, next);
    // When the last look position is the corner itself there is no direction between them, so the
    // current one is used and no bend is seen.
    if (Math_NormalizeVec3(next) == 0.0f) Vec3_Copy(prev, next);
  }
  if (Vec3_Dot(prev, next) > AGENT_TURN_DOT) return;
  // For the path's last point, a bend within 32 units of where it is measured from is dropped.
  if (path->lookaheadIndex == 0) {
    const float* near = replanned ? origin : path->lastGoodLookPos;
    if (Vec3_DistanceSquared(turn, near) < AGENT_TURN_END_NEAR_SQ) return;
  }
  // Predicts where the agent will be when it should turn: q lies reach units along the current
  // heading, and s up to 64 units from q towards the corner. With 90 units to the corner and a
  // notify distance of 64, q is 64 units ahead.
  const float reach = std::min(path->lookaheadDist, static_cast<float>(rec->sharpturnnotifydist));
  float q[3], r[3], s[3];
  Vec3_MA(origin, reach, prev, q);
  Vec3_Sub(turn, q, r);
  Math_NormalizeVec3(r);
  Vec3_MA(q, AGENT_TURN_PROBE, r, s);
  if (!replanned && (rec->lastDirChangePoint[0] != 0.0f || rec->lastDirChangePoint[1] != 0.0f)) {
    const float speed = Vec3_Length(ent->agent->ps.velocity);
    // Warnings have to be spaced further apart at higher speed: 10 units at 150 units per second,
    // 20 at 300. Zeros in lastDirChangePoint mean that none has been recorded yet.
    const float spacing = speed / AGENT_TURN_SPACING_SPEED * AGENT_TURN_SPACING;
    const float dx = rec->lastDirChangePoint[0] - q[0], dy = rec->lastDirChangePoint[1] - q[1];
    if (dx * dx + dy * dy < spacing * spacing) return;
  }
  float out[3];
  uint8_t slope = 0;
  // The walk from the turning spot towards the corner has to be possible, or scripts would be told
  // to turn into something solid.
  if (!Path_TraceWalk(q, s, ent->s.number, mask, out, PATH_STEP_HEIGHT, true, false, &slope, &shape,
                      path->parentEnt)) {
    return;
  }
  rec->lastDirChangePoint[0] = q[0];
  rec->lastDirChangePoint[1] = q[1];
  // A corner more than 64 units higher or lower is reported just when the walk found a slope. The
  // index is stored with the notify, so a corner held back here can be tried again.
  if (std::fabs(turn[2] - q[2]) <= AGENT_TURN_HEIGHT || slope) {
    NotifyWithVector(ent, scr_const.path_dir_change, next);
    rec->lastDirChangeIndex = static_cast<int8_t>(path->lookaheadIndex);
  }
}

// Decides whether the current path still serves the goal, plans a new one if not, then checks for
// a traversal or a sharp turn. Returns true just when a traversal has begun; otherwise callers
// look at Path_Exists. force skips the goal radius test, so that an agent leaving a traversal
// plans again.
bool SV_AgentUpdatePath(GameEntity* ent, bool force) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  Path* path = &rec->path;
  float goal[3];
  SV_AgentGetGoalPos(rec, goal);
  StampPath(rec, Now());
  bool replan = true;
  const bool hasPath = Path_Exists(path);
  float end[3] = {};
  if (hasPath) Path_GetEndPosWorld(path, end);
  const float d2 = Vec3_DistanceSquared(ent->currentOrigin, goal);
  if (InWaypointMode(rec) && d2 < AGENT_WAYPOINT_KEEP_SQ) {
    // Within 1 unit of the waypoint, a new path would lead nowhere.
    replan = false;
  } else if (!InWaypointMode(rec) && !force && PointWithin(ent->currentOrigin, goal, rec->goalRadius)) {
    replan = false;
    Notify(ent, scr_const.goal_reached);
  } else if (hasPath) {
    const float e2 = Vec3_DistanceSquared(end, goal);
    // A moving goal does not cause a new search at each step while it is far off. If it has moved
    // 100 units and the agent is 300 away, the path stays; at 200 away it goes on to the ground
    // test below.
    const bool targetGoal = EntHandle_GetEnt(&rec->goalEnt) || rec->goalNode;
    if (e2 < AGENT_PATH_END_KEEP_SQ || rec->moveState == AGENT_STATE_TRAVERSE ||
        (targetGoal && e2 < AGENT_GOAL_MOVED_SQ && d2 > AGENT_GOAL_FAR_SQ)) {
      replan = false;
    } else {
      // A goal in the air is dropped to the floor before it is compared, because the path may
      // already end right beneath it. The dropped point is also what the new search aims for.
      DropToGround(ent, rec, goal);
      if (Vec3_DistanceSquared(end, goal) <= 1.0f) replan = false;
    }
  } else {
    DropToGround(ent, rec, goal);
  }
  // A lookahead amount below 1 marks a path the agent can no longer follow, so it overrides the
  // reasons to keep it. A running traversal is left alone.
  if (hasPath && path->lookaheadAmount < 1.0f && rec->moveState != AGENT_STATE_TRAVERSE) {
    replan = true;
    NotifyWithVector(ent, scr_const.bad_path, goal);
  }
  // Once a path is more than half a second old, the node ahead is looked up, and if another
  // sentient owns it the agent plans a way round. This waits while the traverse point is still
  // further ahead in index or a traversal is running.
  if (!replan && hasPath && path->lookaheadIndex >= path->traverseIndex && Now() - path->buildTime > AGENT_OCCUPANT_AGE_MS &&
      rec->moveState != AGENT_STATE_TRAVERSE) {
    if (const PathNode* node = PointNode(path, path->lookaheadIndex)) {
      const uint32_t team = rec->sentient ? rec->sentient->team : 0;
      const Sentient* owner = Path_GetNodeOwner(node, 0, Path_SideOfTeam(team));
      if (owner && owner != rec->sentient) replan = true;
    }
  }
  if (replan || (path->flags & PATH_FLAG_REPATH)) {
    // The old path is cleared before the request is built, which removes its stamp while the
    // points still exist. If the search then fails, the agent is left without a path.
    SV_AgentClearPath(ent, rec);
    path->flags &= ~PATH_FLAG_REPATH;
    path->team = rec->sentient ? rec->sentient->team : 0;
    PathRequest req{};
    if (!SV_AgentBuildPathRequest(ent, &req, goal)) {
      NotifyWithVector(ent, scr_const.bad_path, goal);
      return false;
    }
    if (path->lookaheadAmount < AGENT_LOOKAHEAD_LOW || path->lookaheadAmount > AGENT_LOOKAHEAD_HIGH) {
      path->flags |= PATH_FLAG_LARGE_START;
    }
    // Read before the search, which is handed this same path to fill.
    const bool largeStart = path->flags & PATH_FLAG_LARGE_START;
    if (Path_FindPath(&req)) {
      // A path to a waypoint is a detour, so it sends no path_set, and it must not clear the
      // flags, since that would end waypoint mode.
      if (!InWaypointMode(rec)) {
        ClearFollowFlags(rec);
        Notify(ent, scr_const.path_set);
      }
      // One past the highest point index, so no lookahead index matches it and the first corner of
      // the new path can be announced.
      rec->lastDirChangeIndex = path->pointCount;
      StampPath(rec, Now());
    } else {
      NotifyWithVector(ent, scr_const.bad_path, goal);
    }
    if (!Path_Exists(path)) return false;
    // A locked state may not be swapped for a traversal, though the path is still followed and
    // checked for turns.
    if (!StateLocked(rec) && SV_AgentCheckTraverseStart(ent, path)) return true;
    SV_AgentCheckPathDirChange(ent, rec, !InWaypointMode(rec) && largeStart);
    return false;
  }
  if (!Path_Exists(path)) return false;
  if (!StateLocked(rec) && SV_AgentCheckTraverseStart(ent, path)) return true;
  SV_AgentCheckPathDirChange(ent, rec, false);
  return false;
}

// One step of the state machine, followed by the motion step. Notifies sent on the way run
// scripts, so state and path are read again after calls that can change them. A dead agent neither
// changes state nor moves.
void SV_AgentUpdateMoveState(GameEntity* ent) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  if (!rec || (ent->agent->flags & AGENT_FLAG_DIED)) return;
  if (rec->moveState == AGENT_STATE_NONE) SV_AgentSetMoveState(ent, AGENT_STATE_IDLE);
  Path* path = &rec->path;
  bool forced = false;
  switch (rec->moveState) {
    case AGENT_STATE_IDLE:
      // When SV_AgentUpdatePath returns true the state is already traverse, and setting move here
      // would undo it.
      if (Frozen(ent) || StateLocked(rec) || SV_AgentUpdatePath(ent, false)) break;
      if (Path_Exists(path)) SV_AgentSetMoveState(ent, AGENT_STATE_MOVE);
      break;
    case AGENT_STATE_MOVE: {
      if (Frozen(ent)) {
        SV_AgentSetMoveState(ent, AGENT_STATE_IDLE);
        break;
      }
      const bool t = SV_AgentUpdatePath(ent, false);
      // The path is gone: the agent goes idle unless a traversal has just begun or the state is
      // locked.
      if (!Path_Exists(path)) {
        if (!t && !StateLocked(rec)) SV_AgentSetMoveState(ent, AGENT_STATE_IDLE);
        break;
      }
      float end[3];
      Path_GetEndPosWorld(path, end);
      const float d2 = Vec3_DistanceSquared(ent->currentOrigin, end);
      const bool blocked = SV_AgentBlockerAtPoint(ent, rec, end);
      if (InWaypointMode(rec)) {
        if (d2 < AGENT_WAYPOINT_REACHED_SQ) {
          // Once the flag is cleared, the next update aims for the script goal again.
          rec->moveFlags &= static_cast<uint8_t>(~AGENT_MOVE_WAYPOINT);
          Notify(ent, scr_const.waypoint_reached);
        } else if (blocked) {
          SV_AgentNotifyPathBlocked(ent, rec);
        }
        break;
      }
      if (!t && !StateLocked(rec)) {
        float goal[3];
        SV_AgentGetGoalPos(rec, goal);
        // A path end occupied by the blocker counts as reached, so agents sent to one spot settle
        // around it instead of pushing for it.
        if (PointWithin(ent->currentOrigin, end, AGENT_CLOSE_RADIUS) || blocked ||
            PointWithin(ent->currentOrigin, goal, AGENT_CLOSE_RADIUS)) {
          Notify(ent, scr_const.goal_reached);
          SV_AgentClearPath(ent, rec);
          SV_AgentSetMoveState(ent, AGENT_STATE_IDLE);
          break;
        }
      }
      const float stopSoon = static_cast<float>(rec->stopsoonnotifydist);
      // Sent once until ClearFollowFlags re-arms it, and just on the last stretch, where the
      // lookahead point is the path's end. The default distance is 100 units.
      if (!(rec->moveFlags & AGENT_MOVE_STOP_SOON_SENT) && stopSoon * stopSoon > d2 && path->lookaheadIndex == 0) {
        Notify(ent, scr_const.stop_soon);
        rec->moveFlags |= AGENT_MOVE_STOP_SOON_SENT;
      }
      const float soon = static_cast<float>(rec->traversesoonnotifydist);
      // A notify distance below 1 turns this warning off.
      if (path->traverseIndex >= 1 && !(rec->moveFlags & AGENT_MOVE_TRAVERSE_SOON_SENT) && rec->traversesoonnotifydist >= 1) {
        float p[3];
        Path_GetPointWorld(path, path->traverseIndex, p);
        if (soon * soon > Vec3_DistanceSquared(ent->currentOrigin, p)) {
          Notify(ent, scr_const.traverse_soon);
          rec->moveFlags |= AGENT_MOVE_TRAVERSE_SOON_SENT;
        }
      }
      break;
    }
    case AGENT_STATE_TRAVERSE: {
      // The traversal lasts as long as its script thread; the path is looked at once that thread
      // has ended.
      if (ThreadRunning(rec->stateThread)) break;
      float end[3] = {};
      if (Path_Exists(path)) Path_GetEndPosWorld(path, end);
      if (Path_Exists(path) && Vec3_DistanceSquared(ent->currentOrigin, end) < rec->arrivalDistSq) {
        Notify(ent, scr_const.goal_reached);
        SV_AgentClearPath(ent, rec);
        SV_AgentSetMoveState(ent, AGENT_STATE_IDLE);
        break;
      }
      // The agent now stands somewhere else, so the old path is dropped and a new one is forced
      // from here.
      SV_AgentClearPath(ent, rec);
      path->flags |= PATH_FLAG_LARGE_START;
      forced = true;
      [[fallthrough]];
    }
    case AGENT_STATE_MELEE:
      // A traversal that falls through skips this block, as its state is not melee, and shares the
      // planning below.
      if (rec->moveState == AGENT_STATE_MELEE) {
        // An attack that does not scale horizontal motion, or a frozen agent, must not drift on
        // the speed it had before.
        if (rec->animScaleXY == 0.0f || Frozen(ent)) Vec3_Set(ent->agent->ps.velocity, 0.0f, 0.0f, 0.0f);
        if (StateLocked(rec) || ThreadRunning(rec->stateThread)) break;
        path->flags |= PATH_FLAG_LARGE_START;
        float goal[3];
        SV_AgentGetGoalPos(rec, goal);
        // After an attack the full goalRadius is enough to count as arrived, where the move state
        // asks for 2 units.
        if (PointWithin(ent->currentOrigin, goal, rec->goalRadius)) {
          Notify(ent, scr_const.goal_reached);
          SV_AgentClearPath(ent, rec);
          SV_AgentSetMoveState(ent, AGENT_STATE_IDLE);
          break;
        }
      }
      if (SV_AgentUpdatePath(ent, forced)) break;
      ClearFollowFlags(rec);
      SV_AgentSetMoveState(ent, Path_Exists(path) ? AGENT_STATE_MOVE : AGENT_STATE_IDLE);
      break;
    default:
      break;
  }
  // A script started by a notify above may have freed the entity or given its slot away, so both
  // are checked again before moving.
  if (ent->inUse && SV_AgentMoveBlock(ent) == rec) SV_AgentMotionStep(ent);
}

// Runs an agent's frame: state and motion first, then the look offsets, which are thus worked out
// from the position after the move.
void SV_AgentMoveFrame(GameEntity* ent) {
  AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  if (!rec) return;
  SV_AgentUpdateMoveState(ent);
  // The update runs scripts that can remove the agent, so the block is looked up again before use.
  if (!ent->inUse || SV_AgentMoveBlock(ent) != rec) return;
  if (rec->optionFlags & AGENT_OPTION_BODY_FOLLOWS_GROUND) {
    // The body-on-ground pitch and roll of the movement rules are not built for agents: the
    // offsets stay as they are; the client record follows the entity.
    Vec3_Copy(ent->currentOrigin, ent->agent->ps.origin);
    return;
  }
  float* offsets = rec->lookOffsets;
  if (GameEntity* target = EntHandle_GetEnt(&rec->looktarget)) {
    int32_t hint = 0;
    float eye[3] = {ent->currentOrigin[0], ent->currentOrigin[1],
                    ent->currentOrigin[2] + static_cast<float>(ent->agent->ps.viewHeightTarget)};
    // A result of 0 is a clear line of sight. When the view is blocked, the offsets keep their
    // last values, so the head does not snap back; they go to zero once there is no target.
    if (G_SightTrace(&hint, eye, target->currentOrigin, ent->s.number, target->s.number, AGENT_PATH_CLIP_MASK) == 0) {
      float d[3], a[3];
      Vec3_Sub(target->currentOrigin, ent->currentOrigin, d);
      Math_VectorToAngles(d, a);
      // The offsets are relative to the body and held to 70 degrees either way: a target 100
      // degrees to the side gives 70.
      offsets[0] = std::clamp(Math_AngleDelta(a[YAW], ent->currentAngles[YAW]), -70.0f, 70.0f);
      offsets[1] = std::clamp(Math_AngleDelta(a[PITCH], ent->currentAngles[PITCH]), -70.0f, 70.0f);
    }
  } else {
    offsets[0] = offsets[1] = 0.0f;
  }
}

// Holds back riding just while a traversal with a traverse point is under way; then the landing
// spot has to lie on a mover. In other states the answer is true.
bool SV_AgentMayRideMover(const GameEntity* ent) {
  const AgentMoveBlock* rec = SV_AgentMoveBlock(ent);
  if (!ent->agent || !rec || rec->moveState != AGENT_STATE_TRAVERSE || rec->path.traverseIndex < 1) return true;
  if (ent->agent->ps.statusFlags & AGENT_STATUS_NO_RIDE) return false;
  // Indices fall towards the goal, so one below the traverse point is where the agent comes down.
  const int landing = rec->path.traverseIndex - 1;
  float p[3];
  Path_GetPointWorld(&rec->path, landing, p);
  const float start[3] = {p[0], p[1], p[2] + AGENT_RIDE_ABOVE};
  const float end[3] = {p[0], p[1], p[2] - AGENT_RIDE_BELOW};
  TraceResult tr{};
  G_PointTrace(&tr, start, end, ent->s.number, ent->clipmask & ~AGENT_RIDE_MASK_CLEAR, nullptr);
  const int hit = Trace_GetEntityHitId(&tr);
  // A hit outside this range of entity numbers is not looked up in the entity table and means no
  // ride.
  if (hit < AGENT_RIDE_FIRST_ENTITY || hit > AGENT_RIDE_LAST_ENTITY) return false;
  const int type = G_GetEntities()[hit].s.eType;
  return type == ET_MOVER_A || type == ET_MOVER_B;
}
