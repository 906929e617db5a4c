/*
 * Picks a bot's view angles by walking a ladder of sources and stopping at the first that answers.
 * SV_BotChooseLook refreshes the search point, then tries the rungs in order; a rung writes the
 * angles and returns true, or returns false and the next is asked. The shared slot in the brain
 * (lookPoint, lookPriority, lookUntil) carries points between calls: idle, route and rear sources
 * fill it, and a later SV_BotLookAtLookPoint turns it into angles. Enemy and idle memory lives in
 * brain->look, with times in level milliseconds. The look-ahead and rear functions take no angles,
 * so their effect shows when the ladder next runs.
 */
#include "ai/bot/bot_look.h"

#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_enthandle.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_perceive.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "bgame/bg_state.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"

namespace {

int32_t Now() { return G_GetLevel()->time; }

constexpr int32_t kPredictMs = 100;
constexpr float kLastKnownRaise = 64.0f;
constexpr float kLastKnownNear = 250.0f;
constexpr int32_t kLastKnownFreshMs = 500;
constexpr int32_t kSearchAgeMs = 3000;
constexpr float kSearchNear = 500.0f;
constexpr uint32_t kSearchCandidates = 256;
constexpr float kIdleNear = 200.0f;
constexpr float kIdleRaise = 40.0f;
constexpr float kLookAheadDist = 150.0f;
constexpr float kLookAheadRaise = 50.0f;
constexpr float kLookAheadArrival = 200.0f;
constexpr int32_t kLookAheadMs = 500;
// Cosine of the widest angle allowed between the look and the route, about 45.6 degrees.
constexpr float kFacingDot = 0.7f;
constexpr int32_t kRearLookMs = 1000;
constexpr int32_t kRearPauseMs = 2000;
constexpr float kRearDist = 100.0f;
constexpr float kRearFriendRadius = 400.0f;
constexpr int kRearFriends = 5;
// The low nine bits of brain->traversal; a value with none of them set counts as no traversal.
constexpr uint32_t kTraverseKinds = 0x1FF;
constexpr uint32_t kCmdUse = 0x8;
constexpr uint32_t kCmdUseReload = 0x20;
constexpr int kGoalGuard = 2;
constexpr float kAwareViewAngleDefault = 65.0f;

// Null both without a sentient and without an enemy, so callers test one pointer.
GameEntity* Enemy(const BotBrain* brain) { return brain->sentient ? Brain_GetEnemyEntity(brain) : nullptr; }

// Without a player state the entity must exist, since its origin is the fallback.
const float* Origin(const BotBrain* brain) { return brain->ps ? brain->ps->origin : brain->ent->currentOrigin; }

// The origin advanced by the velocity over 100 ms, raised by the view height when asked.
void PredictedPos(const BotBrain* brain, bool eye, float* out) {
  // No player state means no velocity or view height to apply, so the plain origin is used even
  // when the eye was asked for.
  if (!brain->ps) {
    std::memcpy(out, Origin(brain), sizeof(float) * 3);
    return;
  }
  SV_BotPredictPos(brain, out, brain->ps->origin, brain->ps->velocity);
  if (eye) out[2] += brain->ps->viewHeightCurrent;
}

void AnglesTo(const float* from, const float* to, float* angles) {
  const float dir[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  Math_VectorToAngles(dir, angles);
  angles[2] = 0.0f;
}

// Leaves angles as the caller passed them when there is no player state.
void CurrentView(const BotBrain* brain, float* angles) {
  if (!brain->ps) return;
  std::memcpy(angles, brain->ps->viewAngles, sizeof(float) * 3);
}

float HorizontalDist(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1];
  return std::sqrt(dx * dx + dy * dy);
}

// An exact compare is enough: the idle point is cleared with memset, and (0, 0, 0) is its mark for
// none.
bool Zero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

// The enemy's last known position and its age (its origin, age 0, without a sentient).
bool EnemyLastKnown(BotBrain* brain, GameEntity* enemy, float* out, int32_t* age) {
  if (!enemy->sentient) {
    std::memcpy(out, enemy->currentOrigin, sizeof(float) * 3);
    *age = 0;
    return true;
  }
  const SentientInfo* info = Brain_GetRecord(brain, enemy->sentient);
  // A last known time of 0 stands for never known, so out and age are left unset and callers must
  // not read them.
  if (!info || info->lastKnownTime == 0) return false;
  std::memcpy(out, info->lastKnownPos, sizeof(float) * 3);
  *age = Now() - info->lastKnownTime;
  return true;
}

// Puts an idle point in the shared slot for 100 ms. A live point of priority 2 or more, such as a
// missile or rear look, is kept; a route point (0) is replaced.
void Publish(BotBrain* brain, const float* point) {
  const int32_t now = Now();
  if (brain->lookPriority >= 2 && now < brain->lookUntil) return;
  brain->lookPriority = BOT_LOOK_IDLE;
  brain->lookUntil = now + 100;
  std::memcpy(brain->lookPoint, point, sizeof(brain->lookPoint));
}

bool InsideMoveTarget(const BotBrain* brain) { return SV_BotWithinRouteEnd(brain, brain->moveRadius); }

}  // namespace

void SV_BotPredictPos(const BotBrain*, float* out, const float* position, const float* velocity) {
  // 100 ms is 0.1 s, so a velocity of 200 units per second moves the point 20 units.
  const float t = static_cast<float>(kPredictMs) / 1000.0f;
  for (int i = 0; i < 3; i++) out[i] = position[i] + velocity[i] * t;
}

// Sets the yaw alone. Pitch and roll stay as the caller passed them, unlike the rungs that go
// through AnglesTo.
bool SV_BotTraverseYaw(BotBrain* brain, float* angles) {
  if (!(brain->traversal & kTraverseKinds)) return false;
  const PathNode* from = Path_NodeFromIndex(brain->traverseStartNode);
  const PathNode* to = Path_NodeFromIndex(brain->traverseEndNode);
  if (!from || !to) return false;
  // Jumps and climbs face along the link; other traversals may take the node's own facing.
  constexpr uint32_t kJumpOrClimb = 0x104 | 0x1C0;
  angles[1] = Bot_NodeYawTo(from, to, (brain->traversal & kJumpOrClimb) != 0);
  return true;
}

// Takes the slot when its priority is at least minPriority and it has not expired. A threshold of
// 5 admits just rear looks, 3 adds missile looks and 0 takes whatever is live, which is how one
// slot serves several rungs. The expiry is inclusive: a point set until 5000 still counts at 5000.
bool SV_BotLookAtLookPoint(BotBrain* brain, int32_t minPriority, float* angles) {
  if (brain->lookPriority < minPriority || Now() > brain->lookUntil || !Bot_LookAllowed(brain)) return false;
  float eye[3];
  PredictedPos(brain, true, eye);
  AnglesTo(eye, brain->lookPoint, angles);
  return true;
}

bool SV_BotLookAtThrowPoint(BotBrain* brain, float* angles) {
  if (!(brain->combat.grenadeFlags & BOT_GRENADE_THROWING)) return false;
  float from[3];
  // The throw is aimed from the predicted origin, without the view height the other predicted
  // looks add.
  PredictedPos(brain, false, from);
  AnglesTo(from, brain->combat.grenadeTarget, angles);
  return true;
}

bool SV_BotLookAtTarget(BotBrain* brain, float* angles) {
  GameEntity* enemy = Enemy(brain);
  if (!enemy || !Bot_TargetSeen(brain)) return false;
  float point[3], eye[3];
  // The enemy's origin is the starting value, so point is defined whatever Bot_GetAimPoint writes
  // to it.
  std::memcpy(point, enemy->currentOrigin, sizeof(point));
  Bot_GetAimPoint(brain, enemy, point);
  PredictedPos(brain, true, eye);
  AnglesTo(eye, point, angles);
  return true;
}

// Looks toward the enemy's last known area, fed by SV_BotUpdateSearchLook. The search point must
// have been confirmed within the last 500 ms.
bool SV_BotLookAtLastKnown(BotBrain* brain, float* angles) {
  GameEntity* enemy = Enemy(brain);
  const int32_t now = Now();
  if (!enemy || !brain->look.lookSearchTime || now - brain->look.lookSearchTime > kLastKnownFreshMs) return false;
  float point[3];
  // Beyond 250 units horizontally the search point is used. Closer in, the recorded last known
  // position takes over.
  if (HorizontalDist(Origin(brain), brain->look.lookSearchPos) > kLastKnownNear) {
    std::memcpy(point, brain->look.lookSearchPos, sizeof(point));
  } else {
    int32_t age = 0;
    if (!EnemyLastKnown(brain, enemy, point, &age)) return false;
    // Near where it was last known: nothing to look at there once it was seen since.
    const SentientInfo* info = enemy->sentient ? Brain_GetRecord(brain, enemy->sentient) : nullptr;
    if (info && !Bot_TargetSeen(brain) && static_cast<int32_t>(info->lastVisibleTime) >= info->lastKnownTime) {
      return false;
    }
  }
  point[2] += kLastKnownRaise;
  float eye[3];
  PredictedPos(brain, true, eye);
  AnglesTo(eye, point, angles);
  // The flag tells that this rung was taken; SV_BotUpdateSearchLook clears it at the start of the
  // next ladder run.
  brain->stateFlags |= BOT_STATE_LOOK_LAST_KNOWN;
  return true;
}

// Keeps lookSearchPos near the enemy's last known position while that is under 3 s old and visible
// from the bot. An early return leaves the old point and time, so SV_BotLookAtLastKnown stops
// using it 500 ms after the last confirmation.
void SV_BotUpdateSearchLook(BotBrain* brain) {
  brain->stateFlags &= ~BOT_STATE_LOOK_LAST_KNOWN;
  GameEntity* enemy = Enemy(brain);
  if (!enemy) return;
  float known[3];
  int32_t age = 0;
  if (!EnemyLastKnown(brain, enemy, known, &age) || age >= kSearchAgeMs) return;
  PathNode* node = Path_FindNearestNode(known, PATH_DEFAULT_TRACE_MASK, nullptr);
  float p[3];
  if (!node || !Bot_PointVisibleFromMe(brain, known, node, p)) return;
  const int32_t now = Now();
  const float dist = std::sqrt(Vec3_DistanceSquared(Origin(brain), p));
  if (dist > kSearchNear) {
    const float view = brain->settings.difficultyValues[BOT_DV_AWARE_VIEW_ANGLE] > 0.0f
                           ? brain->settings.difficultyValues[BOT_DV_AWARE_VIEW_ANGLE]
                           : kAwareViewAngleDefault;
    // The radius is half the view cone's width at that distance, plus 50. With the default 65
    // degrees at 1000 units it is about 637 + 50 = 687.
    const float r = std::tan(view * 0.5f * static_cast<float>(M_PI) / 180.0f) * dist + 50.0f;
    // A point still within r of the known position is kept. This, with the pick delay below, stops
    // the view from jumping between nodes on each call.
    if (Vec3_DistanceSquared(brain->look.lookSearchPos, p) > r * r && now >= brain->look.nextLookSearchTime) {
      // One static buffer serves all bots, so this must not run on two threads at once.
      static NodeHit hits[kSearchCandidates];
      const uint32_t n = Path_NodesInRadius(p, nullptr, r, r * 0.5f, hits, kSearchCandidates, 0xFFFFFFFFu);
      if (n > 0) {
        Path_SortNodeHits(hits, n);
        // The square root of a uniform number favours later entries of the sorted hits. With n =
        // 4, x runs 0 to 15: index 0 comes from one value, 1 from three, 2 from five and 3 from
        // seven.
        const uint32_t x = static_cast<uint32_t>(G_RandomInt() & 0x7FFF) % (n * n);
        uint32_t pick = static_cast<uint32_t>(std::sqrt(static_cast<double>(x)));
        if (pick >= n) pick = n - 1;
        Path_GetNodeOrigin(hits[pick].node, brain->look.lookSearchPos);
      } else {
        std::memcpy(brain->look.lookSearchPos, p, sizeof(p));
      }
      // The next pick waits 300 to 399 ms.
      brain->look.nextLookSearchTime = now + 300 + (G_RandomInt() & 0x7FFF) % 100;
    }
  } else {
    std::memcpy(brain->look.lookSearchPos, p, sizeof(p));
  }
  // Stamped even when the point was kept, because the time records the last confirmation and not
  // the last change.
  brain->look.lookSearchTime = now;
}

bool SV_BotLookAlongPath(BotBrain* brain, float* angles) {
  if (!Path_Exists(&brain->path) || InsideMoveTarget(brain)) return false;
  float dir[3];
  Path_GetLookaheadDirWorld(&brain->path, dir);
  // Flattened so slopes don't tilt the view; a purely vertical direction then becomes zero and is
  // refused, as it has no yaw.
  dir[2] = 0.0f;
  if (Zero(dir)) return false;
  Math_VectorToAngles(dir, angles);
  angles[2] = 0.0f;
  return true;
}

bool SV_BotLookAtEnemyEntity(BotBrain* brain, float* angles) {
  GameEntity* enemy = Enemy(brain);
  // Applies just to a bot without a path, so a moving bot goes on to look along its route. The
  // enemy need not be seen here, unlike in SV_BotLookAtTarget.
  if (Path_Exists(&brain->path) || !enemy) return false;
  float eye[3];
  std::memcpy(eye, Origin(brain), sizeof(eye));
  if (brain->ps) eye[2] += brain->ps->viewHeightCurrent;
  AnglesTo(eye, enemy->currentOrigin, angles);
  return true;
}

bool SV_BotLookAtGoalYaw(BotBrain* brain, float* angles) {
  // The yaw counts only once the bot is inside the radius of the goal its path leads to; before
  // that the route decides.
  if (!(brain->stateFlags & BOT_STATE_FACE_GOAL_YAW) || brain->goalKind == BOT_GOAL_NONE) return false;
  if (!Bot_PathLeadsToGoal(brain) || !Bot_InGoalRadius(brain)) return false;
  angles[0] = 0.0f;
  angles[1] = brain->goalYaw;
  angles[2] = 0.0f;
  return true;
}

// Chooses and publishes an idle point. True means the idle rung is taken, not that a point was
// published: a fresh choice on foot is stored now and published by the next call.
bool SV_BotIdleLookPoint(BotBrain* brain) {
  BotLookState& look = brain->look;
  const int32_t now = Now();
  if (!brain->sentient) return false;
  if (Bot_RidingHelicopter(brain)) {
    // From the air any node may be worth a look: a few random ones are tried.
    const int32_t count = static_cast<int32_t>(Path_NodesInUse());
    if (now > look.idleLookUntil && count > 0) {
      for (int tries = 0; tries < BOT_IDLE_LOOK_NODES; tries++) {
        const PathNode* node = Path_NodeFromIndex(G_RandomIntRange(0, count));
        if (!node || node->type == NODE_ERROR) continue;
        Path_GetNodeOrigin(node, look.idleLookPos);
        look.idleLookUntil = now + G_RandomIntRange(1500, 3000);
        break;
      }
    }
    // Still expired here means no try found a usable node.
    if (now > look.idleLookUntil || Zero(look.idleLookPos)) return false;
    Publish(brain, look.idleLookPos);
    return true;
  }
  PathNode* here = Sentient_GetNearestNode(brain->sentient);
  if (!here) return false;
  const int32_t hereNum = Path_NodeIndex(here) + 1;
  // Standing at another node makes the old candidates and their seen times meaningless, so the
  // list is rebuilt.
  if (hereNum != look.idleNode) {
    // The candidates: the nodes this node's links reach.
    look.idleNode = hereNum;
    look.idleCount = 0;
    for (int i = 0; i < here->totalLinkCount && look.idleCount < BOT_IDLE_LOOK_NODES; i++) {
      look.idleSeen[look.idleCount] = 0;
      look.idleNodes[look.idleCount++] = here->links[i].nodeNum;
    }
    // Clearing both point and time forces a new choice below instead of keeping one made from the
    // previous node.
    std::memset(look.idleLookPos, 0, sizeof(look.idleLookPos));
    look.idleLookUntil = 0;
  }
  if (now <= look.idleLookUntil && !Zero(look.idleLookPos)) {
    Publish(brain, look.idleLookPos);
    return true;
  }
  // A node without links offers nothing to look at; true makes the caller hold the current view.
  if (look.idleCount == 0) {
    look.idleLookUntil = now + G_RandomIntRange(3000, 6000);
    return true;
  }
  const float* me = Origin(brain);
  GameEntity* friends[BOT_NEAREST_SCAN_ENTITIES];
  int friendCount = 0;
  // Outside free-for-all, teammates are gathered so the bot can prefer directions they don't
  // already cover.
  if (G_GetLevel()->freeForAll != 1) {
    friendCount = Bot_FindNearestEntities(brain->ent, me, 0.0f, false, true, false, 1u << (brain->team & 31), friends,
                                          BOT_NEAREST_SCAN_ENTITIES);
  }
  const float cone = brain->viewConeCos;
  int chosen = -1;
  bool chosenCovered = true;
  for (int i = 0; i < look.idleCount; i++) {
    const PathNode* node = Path_NodeFromIndex(look.idleNodes[i]);
    if (!node) continue;
    float at[3];
    Path_GetNodeOrigin(node, at);
    float dir[3] = {at[0] - me[0], at[1] - me[1], at[2] - me[2]};
    const float len = std::sqrt(Vec3_LengthSquared(dir));
    bool covered = false;
    // Nodes within 200 units are not tested and count as uncovered.
    if (len > kIdleNear && len > 0.0f) {
      for (float& d : dir) d /= len;
      for (int f = 0; f < friendCount && !covered; f++) {
        float to[3] = {friends[f]->currentOrigin[0] - me[0], friends[f]->currentOrigin[1] - me[1],
                       friends[f]->currentOrigin[2] - me[2]};
        const float l = std::sqrt(Vec3_LengthSquared(to));
        // Covered when a friend stands inside the view cone around the node's direction. With a
        // cone cosine of 0.7, a friend at dot 0.9 covers it and one at 0.5 does not.
        covered = l > 0.0f && (to[0] * dir[0] + to[1] * dir[1] + to[2] * dir[2]) / l > cone;
      }
    }
    // A node in view now gets the newest time and so ranks last within its group.
    if (Bot_InFovPoint(brain, at)) look.idleSeen[i] = now;
    // Uncovered beats covered; within a group the longest unseen wins, and a tie keeps the earlier
    // link. With no cover and seen times 5000, 2000 and 0, the third is chosen, 0 being never
    // seen.
    const bool better = chosen < 0 || (chosenCovered && !covered) ||
                        (covered == chosenCovered && look.idleSeen[i] < look.idleSeen[chosen]);
    if (better) {
      chosen = i;
      chosenCovered = covered;
    }
  }
  if (chosen >= 0) {
    Path_GetNodeOrigin(Path_NodeFromIndex(look.idleNodes[chosen]), look.idleLookPos);
    look.idleLookPos[2] += kIdleRaise;
  }
  look.idleLookUntil = now + G_RandomIntRange(3000, 6000);
  return true;
}

bool SV_BotLookIdle(BotBrain* brain, float* angles) {
  // Speed must be at most 0.1 units per second, as the squared length is compared.
  if (!brain->ps || Vec3_LengthSquared(brain->ps->velocity) > 0.01f) return false;
  if (brain->prevCmd && (brain->prevCmd->buttons & (kCmdUse | kCmdUseReload))) return false;
  if (brain->traversal & kTraverseKinds) return false;
  if (!SV_BotIdleLookPoint(brain)) return false;
  // The view holds for this call. The published point is picked up by the route-level slot check
  // in the next ladder run, if that comes within its 100 ms.
  CurrentView(brain, angles);
  return true;
}

// The order of the rungs is their precedence. Rungs that outrank the slot zero lookUntil, so an
// old point doesn't take the view back once they end.
void SV_BotChooseLook(BotBrain* brain, float* angles) {
  SV_BotUpdateSearchLook(brain);
  // A held lock keeps the view on its target, blinded or not.
  if (brain->lockState == BOT_LOCK_LOCKED) {
    // Fills the roll from the current view; the lock supplies pitch and yaw.
    CurrentView(brain, angles);
    angles[0] = brain->lockAngles[0];
    angles[1] = brain->lockAngles[1];
    return;
  }
  if (Bot_Blinded(brain)) return;
  if (SV_BotTraverseYaw(brain, angles)) {
    brain->lookUntil = 0;
    return;
  }
  if (SV_BotLookAtLookPoint(brain, BOT_LOOK_REAR, angles)) return;
  const GameEntity* parent = brain->ent && brain->ent->tagLink ? brain->ent->tagLink->parent : nullptr;
  // While linked to a parent in use, the lower rungs are skipped and the angles stay as passed.
  if (parent && parent->inUse) return;
  if (SV_BotLookAtThrowPoint(brain, angles)) {
    brain->lookUntil = 0;
    return;
  }
  if (SV_BotLookAtTarget(brain, angles)) return;
  if (SV_BotLookAtLookPoint(brain, BOT_LOOK_MISSILE, angles)) return;
  if (SV_BotLookAtLastKnown(brain, angles)) return;
  if (SV_BotLookAtLookPoint(brain, BOT_LOOK_ROUTE, angles)) return;
  // No slot check accepted the point, so it is dropped. This also lets SV_BotIdleLookPoint publish
  // below.
  brain->lookUntil = 0;
  if (!Bot_PlayerFlag1000(brain->ent)) {
    if (SV_BotLookAtEnemyEntity(brain, angles) || SV_BotLookAlongPath(brain, angles) ||
        SV_BotLookAtGoalYaw(brain, angles) || SV_BotLookIdle(brain, angles)) {
      return;
    }
  }
  CurrentView(brain, angles);
}

void SV_BotLookAheadOnPath(BotBrain* brain) {
  if (brain->lookPriority < BOT_LOOK_REAR && !Bot_LookAllowed(brain)) return;
  const Path& path = brain->path;
  if (!Path_Exists(&path) || brain->moveRadius >= kLookAheadArrival || path.lookaheadIndex < 1) return;
  float eye[3];
  Bot_EyePoint(brain, eye);
  float look[3];
  // Starts at the eye. If no segment replaces it, the raised point is straight up, its dot with
  // the flat route is 0 and nothing is published.
  std::memcpy(look, eye, sizeof(look));
  float left = kLookAheadDist;
  const int current = path.pointCount - 1;
  // Path points count down toward the end at index 0. The walk spends 150 units from the lookahead
  // point: with two segments of 100, the first leaves 50 and the look lands halfway along the
  // second. A shorter route ends at point 0.
  for (int i = path.lookaheadIndex; i >= 1 && left > 0.0f; i--) {
    if (i > current) continue;
    float a[3], b[3];
    Path_GetPointWorld(&path, i, a);
    Path_GetPointWorld(&path, i - 1, b);
    const float seg = std::sqrt(Vec3_DistanceSquared(a, b));
    if (seg > left || i == 1) {
      const float t = seg > 0.0f ? (left < seg ? left / seg : 1.0f) : 0.0f;
      for (int k = 0; k < 3; k++) look[k] = a[k] + (b[k] - a[k]) * t;
    }
    left -= seg;
  }
  look[2] += kLookAheadRaise;
  float dir[3] = {look[0] - eye[0], look[1] - eye[1], look[2] - eye[2]};
  const float len = std::sqrt(Vec3_LengthSquared(dir));
  if (len <= 0.0f) return;
  float route[3];
  Path_GetLookaheadDirWorld(&path, route);
  route[2] = 0.0f;
  const float routeLen = std::sqrt(Vec3_LengthSquared(route));
  if (routeLen <= 0.0f) return;
  // The raise counts in the angle: a point 100 ahead and 50 up gives about 0.89 and passes, while
  // 40 ahead and 50 up gives about 0.62 and is dropped.
  const float dot = (dir[0] * route[0] + dir[1] * route[1] + dir[2] * route[2]) / (len * routeLen);
  if (dot <= kFacingDot) return;
  // A live idle, missile or rear look is kept; a route look may be renewed.
  if (brain->lookPriority >= BOT_LOOK_IDLE && Now() <= brain->lookUntil) return;
  Bot_LookAtPoint(brain, look, kLookAheadMs, BOT_LOOK_ROUTE);
}

void SV_BotLookBehind(BotBrain* brain) {
  const int32_t now = Now();
  BotLookState& look = brain->look;
  // Turning round is for a bot with a low goal kind and no enemy; otherwise the saved turn angles
  // are cleared.
  if (brain->goalKind < kGoalGuard && !Enemy(brain)) {
    float eye[3];
    Bot_EyePoint(brain, eye);
    // Half a turn from the view: yaw 90 becomes 270, which puts the point 100 units along negative
    // y.
    const float yaw = (brain->ps ? brain->ps->viewAngles[1] : brain->ent->currentAngles[1]) + 180.0f;
    const float rad = yaw * static_cast<float>(M_PI) / 180.0f;
    const float behind[3] = {eye[0] + std::cos(rad) * kRearDist, eye[1] + std::sin(rad) * kRearDist, eye[2]};
    if (!(brain->lookPriority > BOT_LOOK_REAR && now < brain->lookUntil)) {
      Bot_LookAtPoint(brain, behind, kRearLookMs, BOT_LOOK_REAR);
    }
    brain->traversal &= ~1u;
    std::memcpy(look.turnAngles, brain->ent->currentAngles, sizeof(look.turnAngles));
  } else {
    std::memset(look.turnAngles, 0, sizeof(look.turnAngles));
    if (G_GetLevel()->freeForAll != 1) {
      GameEntity* near[kRearFriends];
      const int n = Bot_FindNearestEntities(brain->ent, Origin(brain), kRearFriendRadius, true, true, false,
                                            1u << (brain->team & 31), near, kRearFriends);
      for (int i = 0; i < n; i++) {
        const BotBrain* other = BotBrain_ForEntity(near[i]);
        // A nearby teammate bot still in its pause ends the call before this bot's own pause is
        // renewed.
        if (other && other->look.turnDelayUntil > now) return;
      }
    }
  }
  // The 2000 ms pause outlasts the 1000 ms rear look.
  look.turnDelayUntil = now + kRearPauseMs;
}
