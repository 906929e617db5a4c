/*
 * Carries a bot over path links that need more than walking, and lets it hop a low obstacle while
 * running. SV_BotTraverse is the entry for a command: the ladder step acts first, then a link is
 * begun once the bot stands on its start point, aborted for combat or ended on progress, and
 * otherwise movement, obstacle and jump requests are written. The steps share the brain's
 * traversal word, the two node numbers and nextJumpTime, which is both the gap between presses and
 * the time a press is held. Movement must be written before the jump step, which reads those
 * bytes.
 */
#include "ai/bot/bot_traverse.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_perception.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_combat_needs.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_move.h"
#include "ai/bot/bot_perceive.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_record.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_module.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_utils.h"

namespace {

constexpr float kDegToRad = static_cast<float>(M_PI) / 180.0f;
constexpr int32_t kLadderSteerMs = 750;
constexpr int32_t kLadderApproachMs = 250;
constexpr int32_t kLadderLeftMs = 750;
constexpr int32_t kLadderAfterMs = 400;
constexpr int32_t kLadderLeaveStuckMs = 1000;
constexpr float kLadderFacingDot = 0.5f;
constexpr float kClimbFacingAway = 80.0f;
constexpr float kAlignedDegrees = 10.0f;
// Limits ending in Sq are squared: 4 is a distance of 2 units and 2500 one of 50 units, so they
// compare with squared lengths only.
constexpr float kOnEndPointSq = 4.0f;
constexpr float kNearEndSq = 2500.0f;
constexpr float kNearEndHeight = 10.0f;
constexpr float kMantleTopReach = 20.0f;
constexpr float kStartReach = 20.0f;
constexpr float kLinkAimAhead = 20.0f;
constexpr int kRunningForward = 120;
constexpr int kClimbForward = 61;
constexpr float kStillSpeedSq = 0.001f;
constexpr float kMantleProbeSpeed = 75.0f;
constexpr float kMantleProbeScale = 0.0625f;
constexpr float kMantleProbeDrop = 5.4f;
constexpr uint32_t kMantleMaskOff = 0x2004000;
constexpr uint32_t kNodeFlagCrouch = 0x4;
constexpr uint32_t kSurfaceShift = 20;
constexpr uint32_t kSurfaceBits = 0x3f;
constexpr uint32_t kSurfaceBreakable = 9;
constexpr uint16_t kWorldEntity = 2046;
constexpr int32_t kObstacleGapMs = 100;
constexpr int kObstacleFewRounds = 3;
constexpr uint32_t kObstacleTraceMask = 0x2806831;
constexpr int kJumpObstacleForward = 101;
constexpr float kJumpObstacleSpeed = 5.0f;
constexpr int32_t kJumpObstacleHoldMs = 500;
constexpr float kBlockedAheadReach = 16.0f;
constexpr uint32_t kFlagDisableAttack = 0x1000;

int32_t Now() { return G_GetLevel()->time; }
const float* Origin(const BotBrain* brain) { return brain->ps ? brain->ps->origin : brain->ent->currentOrigin; }

// Both ends of the range are checked, so the -1 that EndTraversal stores gives null here. Callers
// have to test the result.
PathNode* NodeOf(int32_t number) {
  if (number < 0 || static_cast<uint32_t>(number) >= Path_NodesInUse()) return nullptr;
  return Path_NodeFromIndex(number);
}

// The step accumulator of the link steering and the jump timer go with the traversal state.
void ClearTraversal(BotBrain* brain) {
  // The node numbers and traverseEndTime stay as they were; EndTraversal resets those as well.
  brain->traversal = 0;
  brain->ladderBlockedMs = 0;
  brain->nextJumpTime = 0;
}

void EndTraversal(BotBrain* brain) {
  ClearTraversal(brain);
  brain->traverseStartNode = brain->traverseEndNode = -1;
  brain->traverseEndTime = Now();
}

const Bounds kPlayerBox = {{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};

// The bot ends its traversal and walks to a new target: its goal when one is set.
void SV_BotNewMoveTarget(BotBrain* brain) {
  // The old traversal and path state are dropped before the goal path is asked for, so that the
  // new route does not start from either. Without a goal no route is requested.
  EndTraversal(brain);
  SV_BotClearPathState(brain);
  if (brain->goalKind != BOT_GOAL_NONE) Bot_UpdateGoalPath(brain);
}

// The button is held up to and including nextJumpTime: with the timer at 1250 it is still set at
// 1250 and no longer added at 1251.
void HoldJumpWhileTimed(BotBrain* brain, UserCmd* cmd) {
  if (Now() - brain->nextJumpTime <= 0) cmd->buttons |= BUTTON_JUMP;
}

bool MantleLandingClear(BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  float v[2] = {ps->velocity[0], ps->velocity[1]};
  const float len = std::hypot(v[0], v[1]);
  if (len < kMantleProbeSpeed) {
    // Only a length above zero can be scaled without dividing by zero.
    if (len > 0.0f) {
      v[0] *= kMantleProbeSpeed / len;
      v[1] *= kMantleProbeSpeed / len;
    } else {
      // Standing still: probe along the view.
      const float y = ps->viewAngles[1] * kDegToRad;
      v[0] = std::cos(y) * kMantleProbeSpeed;
      v[1] = std::sin(y) * kMantleProbeSpeed;
    }
  }
  const float* me = Origin(brain);
  const float to[3] = {me[0] + v[0] * kMantleProbeScale, me[1] + v[1] * kMantleProbeScale, me[2] - kMantleProbeDrop};
  TraceResult tr;
  G_TraceForMovement(&tr, me, to, &kPlayerBox, static_cast<uint16_t>(brain->ent->s.number),
                     brain->ent->clipmask & ~kMantleMaskOff, 0);
  return tr.fraction >= 1.0f && !tr.startSolid;
}

// Something solid stands a stride ahead of the player above its step height.
bool BlockedAhead(BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  const float y = ps->viewAngles[1] * kDegToRad;
  const float* me = Origin(brain);
  const float from[3] = {me[0], me[1], me[2] + PATH_STEP_HEIGHT};
  const float to[3] = {from[0] + std::cos(y) * kBlockedAheadReach, from[1] + std::sin(y) * kBlockedAheadReach, from[2]};
  // As wide as kPlayerBox but with 27 in place of 36 in height, because the sweep already starts a
  // step height up.
  const Bounds box = {{0.0f, 0.0f, 27.0f}, {15.0f, 15.0f, 27.0f}};
  TraceResult tr;
  G_TraceForMovement(&tr, from, to, &box, static_cast<uint16_t>(brain->ent->s.number), brain->ent->clipmask, 0);
  // A hit on a walkable surface does not count as blocked.
  return tr.fraction < 1.0f && !tr.walkable;
}

// The route's point of a traversal's start is reached when the bot stands on it: the route's own
// advance makes it the current point from halfway there, and a link steered from that far cuts
// across whatever stands beside its start.
bool StartPointReached(const BotBrain* brain, int32_t startNode) {
  const PathNode* start = NodeOf(startNode);
  if (!start) return false;
  float a[3];
  Path_GetNodeOrigin(start, a);
  const float* me = Origin(brain);
  const float dx = me[0] - a[0], dy = me[1] - a[1];
  return std::fabs(me[2] - a[2]) <= PATH_STEP_HEIGHT && dx * dx + dy * dy <= kStartReach * kStartReach;
}

// The link step's bytes take the view as lying along the link; while the aim still turns toward
// it they are worked out again in the view's frame, so that the bot goes along the link (toward
// the line through the start, 20 units ahead) at the same speed instead of wherever it faces.
void SteerAlongLinkWhileTurning(BotBrain* brain, UserCmd* cmd) {
  // Without movement in the command there is no speed to preserve, so nothing is rewritten.
  if (!cmd->forwardmove && !cmd->rightmove) return;
  if (SV_BotLinkYawError(brain) <= kAlignedDegrees) return;
  const PathNode* start = NodeOf(brain->traverseStartNode);
  const PathNode* end = NodeOf(brain->traverseEndNode);
  if (!start || !end) return;
  float a[3], b[3];
  Path_GetNodeOrigin(start, a);
  Path_GetNodeOrigin(end, b);
  float dir[3] = {b[0] - a[0], b[1] - a[1], 0.0f};
  if (Math_NormalizeVec3(dir) <= 0.0f) return;
  const float* me = Origin(brain);
  // The aim point is the bot's own progress along the link plus 20 units, placed on the line. For
  // a link running along +x from (0, 0) and a bot at (30, 10), along is 50 and the aim is (20,
  // -10): onward and back toward the line.
  const float along = (me[0] - a[0]) * dir[0] + (me[1] - a[1]) * dir[1] + kLinkAimAhead;
  float aim[3] = {a[0] + dir[0] * along - me[0], a[1] + dir[1] * along - me[1], 0.0f};
  if (Math_NormalizeVec3(aim) <= 0.0f) return;
  // Two diagonal bytes can be longer than a run, for example 127 and 127 make about 180, hence the
  // cap.
  const float speed = std::min(std::hypot(static_cast<float>(cmd->forwardmove), static_cast<float>(cmd->rightmove)),
                               static_cast<float>(BOT_MOVE_RUN));
  Bot_DirectionToBytes(aim, brain->ps->viewAngles[1], speed, cmd);
}

// The end test counts a point within reach of the bot's speed as reached, and a jump's rise is
// speed: a climb up to its end is not over while the bot is still a step below that end.
bool BelowLinkEnd(const BotBrain* brain) {
  // For these kinds the height of the end is not asked, and the progress test alone decides.
  if (brain->traversal & (BOT_TRAVERSE_STANDING | BOT_TRAVERSE_ACROSS | BOT_TRAVERSE_LADDER)) return false;
  const PathNode* end = NodeOf(brain->traverseEndNode);
  if (!end) return false;
  float b[3];
  Path_GetNodeOrigin(end, b);
  return Origin(brain)[2] < b[2] - PATH_STEP_HEIGHT;
}

// Requires a seen target in range and ammunition in the active weapon. Without a player state the
// weapon is 0, which Bot_WeaponHasAmmo answers with false.
bool MayFireNow(BotBrain* brain) {
  if (brain->botFlags & kFlagDisableAttack) return false;
  return Bot_TargetSeen(brain) && Bot_TargetInRange(brain) &&
         Bot_WeaponHasAmmo(brain->ps, brain->ps ? BG_GetPlayerActiveWeapon(brain->ps) : 0);
}

}  // namespace

float SV_BotLinkYawError(const BotBrain* brain) { return Bot_TraversalYawDelta(brain); }

bool SV_BotCombatInterrupts(BotBrain* brain) {
  // The timer counts as running up to and including abortBlockUntil, even when the bot cannot
  // fire.
  return MayFireNow(brain) || Now() - brain->abortBlockUntil <= 0;
}

// Returns true when the ladder logic owns this command, which makes SV_BotTraverse skip its combat
// abort and its own movement. It covers three situations: gripping a ladder now, having a ladder
// link without a grip, and having left a ladder that was not part of a link.
bool SV_BotTraverseLadder(BotBrain* brain, UserCmd* cmd) {
  const PlayerState* ps = brain->ps;
  const int32_t now = Now();
  const bool ladderKind = brain->traversal & BOT_TRAVERSE_LADDER;
  if (ps->moveFlags & PMF_LADDER) {
    brain->traversal |= BOT_TRAVERSE_ON_LADDER;
    brain->ladderTime = now;
    // A grip outside a ladder link is only recorded; the command is left as it arrived.
    if (!ladderKind) return true;
    PathNode* start = NodeOf(brain->traverseStartNode);
    PathNode* end = NodeOf(brain->traverseEndNode);
    bool facing = false;
    if (start && end) {
      // This direction points from the link's end back to its start, flat. With the end 20 units
      // along +x, a yaw of 180 gives a dot of 1 and a yaw of 90 gives 0, which fails the 0.5
      // limit. Nodes exactly above each other have no direction and leave facing false.
      float d[2] = {start->origin[0] - end->origin[0], start->origin[1] - end->origin[1]};
      const float len = std::hypot(d[0], d[1]);
      const float y = ps->viewAngles[1] * kDegToRad;
      facing = len > 0.0f && (d[0] * std::cos(y) + d[1] * std::sin(y)) / len >= kLadderFacingDot;
    }
    // The first 750 ms of the link are exempt from the facing test, which gives the view time to
    // turn.
    if (now - brain->traverseBeginTime <= kLadderSteerMs || facing || BG_JumpedRecently(ps, cmd)) {
      Bot_TraversalMove(brain, cmd);
      return true;
    }
    // Facing off the ladder long after gripping it: jump off backward and let the route go.
    SV_BotClearPathState(brain);
    // ClearTraversal zeroes the whole traversal word, ladder kind included, so the next command no
    // longer continues this link.
    ClearTraversal(brain);
    cmd->buttons |= BUTTON_JUMP;
    cmd->forwardmove = -BOT_MOVE_RUN;
    cmd->rightmove = 0;
    // Moves the stuck check a second ahead of the jump off the ladder.
    brain->stuckCheckTime = now + kLadderLeaveStuckMs;
    return true;
  }
  if (!ladderKind) {
    // For 400 ms after the last traversal ended the bot keeps its traversal movement; after that
    // it asks for a new path once, because the bit that leads here is cleared along with it.
    if (brain->traversal & BOT_TRAVERSE_ON_LADDER) {
      if (now - brain->traverseEndTime <= kLadderAfterMs) {
        Bot_TraversalMove(brain, cmd);
      } else {
        brain->repathFlags |= BOT_REPATH_REQUESTED;
        brain->traversal &= ~BOT_TRAVERSE_ON_LADDER;
      }
    }
    return false;
  }
  // Two separate time limits apply without a grip: a ladder once held may be missing for 750 ms,
  // while one not yet held must be gripped within BOT_LADDER_GRIP_MS of the start. Passing either
  // limit drops the link.
  if (brain->traversal & BOT_TRAVERSE_ON_LADDER) {
    if (now - brain->ladderTime > kLadderLeftMs) {
      SV_BotNewMoveTarget(brain);
      return true;
    }
  } else if (now - brain->traverseBeginTime > BOT_LADDER_GRIP_MS) {
    SV_BotNewMoveTarget(brain);
    return true;
  }
  // During the first 250 ms nothing is written here, yet the command still counts as handled.
  if (now - brain->traverseBeginTime > kLadderApproachMs) Bot_TraversalMove(brain, cmd);
  return true;
}

// Decides whether to press jump on this command. The masks overlap, so the order of the branches
// matters: 0x80 is in both the jump and climb masks and 0x100 in both the mantle and climb masks,
// which leaves only 0x40 to reach the climb branch.
void SV_BotTraverseJump(BotBrain* brain, UserCmd* cmd) {
  const PlayerState* ps = brain->ps;
  const Path& path = brain->path;
  const int32_t now = Now();
  PathNode* start = NodeOf(brain->traverseStartNode);
  PathNode* end = NodeOf(brain->traverseEndNode);
  if (path.pointCount <= 1 || (ps->moveFlags & PMF_NO_JUMP) || !end) {
    ClearTraversal(brain);
    return;
  }
  const float* me = Origin(brain);
  const float h = (end->origin[0] - me[0]) * (end->origin[0] - me[0]) + (end->origin[1] - me[1]) * (end->origin[1] - me[1]);
  const bool aligned = SV_BotLinkYawError(brain) < kAlignedDegrees;
  const bool airborne = !Bot_OnGround(brain);
  const uint32_t kind = brain->traversal & BOT_TRAVERSE_KIND_MASK;
  // Both the previous and the current command are checked for forward speed below; without a
  // previous one the current one stands in for both.
  const int prevForward = brain->prevCmd ? brain->prevCmd->forwardmove : cmd->forwardmove;
  bool want = false;
  if (kind & BOT_TRAVERSE_JUMP_KINDS) {
    if (airborne) {
      HoldJumpWhileTimed(brain, cmd);
      return;
    }
    const float speedSq = Vec3_LengthSquared(ps->velocity);
    // A jump kind waits for a full stop: within 2 units of the end node, no movement asked for,
    // practically no speed left and the view lined up.
    want = h <= kOnEndPointSq && !cmd->forwardmove && !cmd->rightmove && speedSq < kStillSpeedSq && aligned;
  } else {
    const bool near = h < kNearEndSq && std::fabs(end->origin[2] - me[2]) < kNearEndHeight;
    bool w = !airborne && near;
    // Demands a run in both commands, unless the bot already counts as stuck, in which case being
    // near is enough.
    if ((prevForward < kRunningForward || cmd->forwardmove < kRunningForward) && brain->stuckCount <= 0) w = false;
    if (kind & BOT_TRAVERSE_MANTLE_KINDS) {
      // Compares the lower of the two nodes with the bot. With the start at height 100, the end at
      // 160 and the bot at 75, the gap is 25, above the limit of 20: the bot has dropped below the
      // link and the route is abandoned.
      const float lower = start ? std::min(start->origin[2], end->origin[2]) : end->origin[2];
      if (lower - me[2] > kMantleTopReach) {
        EndTraversal(brain);
        SV_BotAbandonRoute(brain);
        return;
      }
      if (aligned) brain->traversal |= BOT_TRAVERSE_LINED_UP;
      if (airborne) {
        HoldJumpWhileTimed(brain, cmd);
        return;
      }
      want = now - brain->nextJumpTime > 0 && MantleLandingClear(brain);
    } else if (kind & BOT_TRAVERSE_CLIMB_KINDS) {
      // While not lined up, want stays false and an airborne bot falls through to the hold at the
      // bottom.
      if (aligned) {
        if (airborne) {
          HoldJumpWhileTimed(brain, cmd);
          return;
        }
        brain->traversal |= BOT_TRAVERSE_LINED_UP;
        want = near && prevForward >= kClimbForward && cmd->forwardmove >= kClimbForward;
      }
    } else {
      want = w;
    }
  }
  if (want && now - brain->nextJumpTime > 0 && !BG_JumpedRecently(ps, cmd)) {
    cmd->buttons |= BUTTON_JUMP;
    brain->jumpCount++;
    // The next press lies 200 to 399 ms ahead: a draw of 450 adds 450 % 200 = 50, for 250 ms. The
    // draw is made unsigned first, since a negative value would give a negative remainder and
    // shorten the gap.
    brain->nextJumpTime = now + BOT_JUMP_GAP_MS + static_cast<int32_t>(static_cast<uint32_t>(G_RandomInt()) % BOT_JUMP_GAP_SPREAD);
    return;
  }
  if (airborne) HoldJumpWhileTimed(brain, cmd);
}

// Looks along the view for a breakable surface and turns it into a fire or melee request. Melee is
// taken when shooting suits badly: no bullet weapon, a sniper class, a reload under way, fewer
// than 3 rounds in the clip, or the draw made at the start of the link. The choice also sets how
// far the trace reaches.
void SV_BotObstacleAction(BotBrain* brain) {
  const PlayerState* ps = brain->ps;
  const WeaponValue w = BG_GetPlayerActiveWeapon(ps);
  const bool alt = (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0;
  const bool melee = !Bot_WeaponTypeIs(ps, w, WEAPTYPE_BULLET) || Bot_WeaponClassIs(ps, w, WEAPCLASS_SNIPER) ||
                     Bot_ReloadState(brain) || (w ? BG_GetPlayerClipAmmo(ps, w, alt, 0) : 0) < kObstacleFewRounds ||
                     (brain->traversal & BOT_TRAVERSE_BREAK_MELEE);
  const float reach = melee ? BOT_OBSTACLE_MELEE_REACH : BOT_OBSTACLE_FIRE_REACH;
  float eye[3], fwd[3];
  Bot_EyePoint(brain, eye);
  Math_AngleVectors(ps->viewAngles, fwd, nullptr, nullptr);
  const float to[3] = {eye[0] + fwd[0] * reach, eye[1] + fwd[1] * reach, eye[2] + fwd[2] * reach};
  TraceResult tr;
  G_PointTrace(&tr, eye, to, brain->ent->s.number, kObstacleTraceMask, nullptr);
  const bool world = tr.hitType == 0 || tr.hitId == kWorldEntity;
  if (tr.fraction < 1.0f && world && ((tr.surfaceFlags >> kSurfaceShift) & kSurfaceBits) == kSurfaceBreakable) {
    // The ahead bit follows the current trace, while the met bit is not cleared here and so
    // remembers the encounter.
    brain->traversal |= BOT_TRAVERSE_OBSTACLE_AHEAD | BOT_TRAVERSE_OBSTACLE_MET;
    const int32_t now = Now();
    // Requests are pulsed: after one at 1000 the calls up to 1100 clear the bits again, and the
    // first call past 1100 may set them anew.
    if (now - brain->obstacleActionTime > kObstacleGapMs) {
      brain->actionFlags |= melee ? BOT_REQUEST_MELEE : BOT_REQUEST_FIRE;
      brain->obstacleActionTime = now;
      return;
    }
  } else {
    brain->traversal &= ~BOT_TRAVERSE_OBSTACLE_AHEAD;
  }
  // Reached on every call that does not issue a request, so fire or melee bits set earlier by
  // other code are dropped too.
  brain->actionFlags &= ~(BOT_REQUEST_FIRE | BOT_REQUEST_MELEE);
}

// Returns true when the traversal has taken over the command. The ladder and mantle parts run even
// without a link, so busy carries their answer through the early exits.
bool SV_BotTraverse(BotBrain* brain, UserCmd* cmd) {
  const PlayerState* ps = brain->ps;
  if (!ps) return false;
  const int32_t now = Now();
  Path& path = brain->path;
  const bool ladder = SV_BotTraverseLadder(brain, cmd);
  bool busy = ladder;
  if (ps->moveFlags & PMF_MANTLE) {
    cmd->forwardmove = BOT_MOVE_RUN;
    cmd->rightmove = 0;
    busy = true;
  }
  const bool begun = Path_Exists(&path) && path.pointCount >= 1;
  if (!Bot_InTraversal(brain) && begun && Bot_OnGround(brain)) {
    Bot_AdvanceAlongPath(brain);
    const int i = path.traverseIndex;
    // Points are stored with the goal first, so the last element is the current one and i - 1 is
    // the point after it. An index of 0 would have no end point.
    if (i > 0 && i == path.pointCount - 1 && StartPointReached(brain, path.points[i].nodeNum)) {
      // A pending repath is served before the link begins, since the link might not be on the new
      // route.
      if (brain->repathFlags & BOT_REPATH_REQUESTED) {
        Bot_RepathRequested(brain);
        return true;
      }
      Bot_BeginTraversal(brain, path.points[i].nodeNum, path.points[i - 1].nodeNum);
      if (Bot_InTraversal(brain)) {
        brain->jumpCount = 0;
        std::memcpy(brain->traverseStartPos, Origin(brain), sizeof(brain->traverseStartPos));
        const uint32_t kind = brain->traversal & BOT_TRAVERSE_KIND_MASK;
        // Must be measured right after the start, before any steering turns the view.
        if ((kind & BOT_TRAVERSE_CLIMB_KINDS) && SV_BotLinkYawError(brain) > kClimbFacingAway) {
          brain->traversal |= BOT_TRAVERSE_FACING_AWAY;
        }
        // One draw for the whole link, so that the bot does not change between shooting and melee
        // from command to command.
        if (brain->settings.difficultyValues[BOT_DV_BREAK_MELEE] > G_RandomFloat()) {
          brain->traversal |= BOT_TRAVERSE_BREAK_MELEE;
        }
        if (kind & BOT_TRAVERSE_LADDER) {
          if (G_RandomFloat() < 0.5f) {
            brain->stateFlags |= BOT_BRAIN_LADDER_MANTLE;
          } else {
            brain->stateFlags &= ~BOT_BRAIN_LADDER_MANTLE;
          }
        }
        PathNode* start = NodeOf(brain->traverseStartNode);
        if (start && (start->spawnflags & kNodeFlagCrouch)) brain->traversal |= BOT_TRAVERSE_CROUCH;
      }
    }
  }
  if (!Bot_InTraversal(brain)) return busy;
  // A ladder command is exempt from the combat abort, as are the two brain flags named here.
  if (!ladder && SV_BotCombatInterrupts(brain) && !(brain->stateFlags & (BOT_BRAIN_KEEP_TRAVERSAL | BOT_BRAIN_MELEE_SET))) {
    EndTraversal(brain);
    SV_BotClearPathState(brain);
    return busy;
  }
  // Runs after the combat test and before movement, so a finished link writes no more steering.
  // BelowLinkEnd vetoes an end reported while the bot is still rising.
  if (Bot_TraversalProgress(brain, 1, brain->prevCmd) && !BelowLinkEnd(brain)) {
    EndTraversal(brain);
    Bot_AdvancePastTraversal(brain, &path);
    brain->traverseEndTime = now;
    return busy;
  }
  if (!Bot_InTraversal(brain)) return busy;  // given up as stuck
  // The ladder step has already written its movement, and a second pass would overwrite it.
  // Steering corrects the bytes that Bot_TraversalMove writes, so it has to follow that call.
  if (!ladder) {
    Bot_TraversalMove(brain, cmd);
    if (!(brain->traversal & (BOT_TRAVERSE_STANDING | BOT_TRAVERSE_LADDER))) SteerAlongLinkWhileTurning(brain, cmd);
    SV_BotObstacleAction(brain);
  }
  // A running timer also leads into the jump step, because that is where a press is held while
  // airborne.
  if (Bot_TraversalNeedsJump(brain) || now - brain->nextJumpTime <= 0) SV_BotTraverseJump(brain, cmd);
  return true;
}

// Inside a traversal a blocked stride is enough to jump. Otherwise the bot must be unable to fire,
// push forward with at least 101, not be turning, and move along its view at 0 up to but not
// including 5: it wants to run and the obstacle has stopped it.
void SV_BotJumpObstacle(BotBrain* brain, UserCmd* cmd) {
  const PlayerState* ps = brain->ps;
  if (!ps || (ps->moveFlags & PMF_LADDER) || !BlockedAhead(brain)) return;
  if (!Bot_InTraversal(brain)) {
    if (MayFireNow(brain) || cmd->forwardmove < kJumpObstacleForward) return;
    const float y = ps->viewAngles[1] * kDegToRad;
    const float along = ps->velocity[0] * std::cos(y) + ps->velocity[1] * std::sin(y);
    if (along < 0.0f || along >= kJumpObstacleSpeed || (brain->stateFlags & BOT_BRAIN_TURNING)) return;
  }
  cmd->buttons |= BUTTON_JUMP;
  // Taking the larger value keeps a longer timer that is already running.
  brain->nextJumpTime = std::max(brain->nextJumpTime, Now() + kJumpObstacleHoldMs);
}
