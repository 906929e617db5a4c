/*
 * Turns a bot's route, enemy and script orders into the move bytes of its user command. SV_BotMove
 * asks a fixed chain of stages in turn, and the first that returns true has settled the frame.
 * Route following ends in SV_BotSteerToPath, which resolves a world direction against the yaw the
 * bot should face and adds to stuckFrames. SV_BotCheckStuck weighs that sum against the ground
 * covered, then sets stuckCheckTime and stuckCount, which make the steering back out, or drops the
 * route. SV_BotUpdateStrafe keeps the strafe side and the random direction that the melee, combat
 * and evade moves read.
 */
#include "ai/bot/bot_move.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_brain.h"
#include "ai/ai_perception.h"
#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "ai/bot/bot_combat.h"
#include "ai/bot/bot_combat_needs.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_perceive.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "ai/path/path_record.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

namespace {

constexpr float kDegToRad = static_cast<float>(M_PI) / 180.0f;
constexpr int32_t kEnemySensedMs = 200;
constexpr int32_t kGuidedShotMs = 500;
constexpr int32_t kGoalStepGapMs = 100;
constexpr float kGoalPointReach = 2.0f;
constexpr float kBackOffReach = 32.0f;
constexpr float kHardwareReach = 300.0f;
constexpr float kAllyCrowdReach = 150.0f;
constexpr float kCrowdFromEnemy = 200.0f;
constexpr float kHideRadius = 300.0f;
constexpr int32_t kMinReloadMs = 500;
constexpr int32_t kHipFireWindowMs = 500;
constexpr int32_t kHideGapMs = 1000;
constexpr float kSeparationReach = 400.0f;
constexpr float kSeparationSpeed = 50.0f;
constexpr int32_t kLookBehindMs = 5000;
constexpr float kBlockerReach = 100.0f;
// A squared distance, compared with Vec3_DistanceSquared without a root: 362 * 362 is 131044, just
// inside it.
constexpr float kEscapeReachSq = 131072.0f;
constexpr float kLinkHeight = 20.0f;
constexpr float kStrafeEyeSide = 16.0f;
constexpr float kStrafeReroll = 0.05f;
constexpr int32_t kAirborneGraceMs = 2000;
constexpr int32_t kStuckRecheckMs = 2000;
// Bounds in pmTime units: during jump recovery, steering adds to stuckFrames only while pmTime
// lies from 1 to 1800.
constexpr int32_t kLandTimeMin = 1;
constexpr int32_t kLandTimeMax = 1800;
constexpr uint32_t kStatusNoMove = 0x1000;
constexpr uint32_t kPathContents = 0x2820011;
// Goal kinds are compared by order as well as by value: below guard a blocked turn may drop the
// route, and from critical upward SV_BotCombatMove stands aside. Renumbering them changes both
// tests.
constexpr uint8_t kGoalGuard = 2;
constexpr uint8_t kGoalCamp = 3;
constexpr uint8_t kGoalCritical = 5;
constexpr uint32_t kMissileOrSmallFlag = 0x1;

int32_t Now() { return G_GetLevel()->time; }
// The player state's origin wins over the entity's when the bot has one; without a player state,
// brain->ent must be set.
const float* Origin(const BotBrain* brain) { return brain->ps ? brain->ps->origin : brain->ent->currentOrigin; }
float Value(const BotBrain* brain, int index) { return brain->settings.difficultyValues[index]; }
float Dist(const float* a, const float* b) { return std::sqrt(Vec3_DistanceSquared(a, b)); }
float HorizontalDist(const float* a, const float* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

const PlayerState* StateOf(const GameEntity* ent) {
  if (!ent) return nullptr;
  if (ent->client) return &ent->client->ps;
  if (ent->agent) return &ent->agent->ps;
  return nullptr;
}

bool Alive(const GameEntity* ent) { return ent && ent->inUse && ent->health > 0; }

// A lastKnownTime of 0 counts as never sensed, and the limit is exclusive: with 200 ms, a sighting
// 199 ms old passes and one 200 ms old fails.
bool EnemySensedWithin(BotBrain* brain, GameEntity* enemy, int32_t ms) {
  if (!enemy || !enemy->sentient) return false;
  const SentientInfo* info = Brain_GetRecord(brain, enemy->sentient);
  return info && info->lastKnownTime && Now() - info->lastKnownTime < ms;
}

// The walk of the route: the point walked to and the one passed last (points run from the
// destination at 0 up to the start).
int CurrentIndex(const Path& path) { return path.pointCount >= 2 ? path.pointCount - 2 : 0; }

// No route counts as finished too, so a caller that needs to tell the two apart must test
// Path_Exists itself.
bool RouteFinished(const BotBrain* brain) {
  return !Path_Exists(&brain->path) || SV_BotWithinRouteEnd(brain, brain->moveRadius);
}

// A friendly bot or agent within the reach of the bot, or none.
GameEntity* FriendNear(BotBrain* brain, float reach) {
  GameEntity* found[8];
  const int n = Bot_FindNearestEntities(brain->ent, Origin(brain), reach, true, true, false,
                                        1u << (brain->team & 3), found, 8);
  return n > 0 ? found[0] : nullptr;
}

// A missile counts by its entity type alone, with no sentient needed. An airborne mover counts
// unless its sentient carries flag 0x1.
bool IsHardwareEnemy(const GameEntity* ent) {
  if (!ent) return false;
  if (ent->s.eType == ET_MISSILE) return true;
  return ent->sentient && Bot_IsAirborneMover(ent->sentient) && !(ent->sentient->flags & kMissileOrSmallFlag);
}

bool HoldsRiotShield(const GameEntity* ent) {
  const PlayerState* ps = StateOf(ent);
  const WeaponValue w = ps ? BG_GetPlayerActiveWeapon(ps) : 0;
  return w && BG_IsRiotShieldWeapon(w, (ps->weapFlags & WEAPFLAG_ALT_MODE) != 0);
}

// Set on melee: an enemy on foot that holds a riot shield, or the melee wish of the aim stage.
bool SV_BotSetOnMelee(BotBrain* brain) {
  // Missiles and fliers are turned away before the melee wish is read, so a BOT_BRAIN_MELEE_SET
  // left standing can't send the bot after them. The separate airborne test catches the movers
  // that IsHardwareEnemy lets through because of their flag.
  const GameEntity* enemy = Brain_GetEnemyEntity(brain);
  if (!enemy || IsHardwareEnemy(enemy) || (enemy->sentient && Bot_IsAirborneMover(enemy->sentient))) return false;
  return (brain->stateFlags & BOT_BRAIN_MELEE_SET) || HoldsRiotShield(enemy);
}

// The enemy's node is in view of the bot's and the enemy faces the bot.
bool SV_BotEnemyFacesBot(BotBrain* brain) {
  const GameEntity* enemy = Brain_GetEnemyEntity(brain);
  if (!enemy || !enemy->sentient || !brain->sentient) return false;
  PathNode* mine = brain->sentient->nearestNode;
  PathNode* theirs = enemy->sentient->nearestNode;
  if (!mine || !theirs || !Path_NodesVisible(mine, theirs)) return false;
  float to[3] = {enemy->currentOrigin[0] - Origin(brain)[0], enemy->currentOrigin[1] - Origin(brain)[1],
                 enemy->currentOrigin[2] - Origin(brain)[2]};
  if (Math_NormalizeVec3(to) == 0.0f) return false;
  const PlayerState* ps = StateOf(enemy);
  float forward[3];
  Math_AngleVectors(ps ? ps->viewAngles : enemy->currentAngles, forward, nullptr, nullptr);
  // The vector runs from bot to enemy, so an enemy looking back at the bot gives a negative
  // product. Below -0.1 means its view lies within about 84 degrees of the line to the bot, a wide
  // front half rather than a direct stare.
  return forward[0] * to[0] + forward[1] * to[1] + forward[2] * to[2] < -0.1f;
}

// The melee wish is asked first and so overrides a camp goal, a prone stance and hardware in
// reach, each of which otherwise holds the bot in place.
bool SV_BotMayAdvance(BotBrain* brain) {
  if (SV_BotSetOnMelee(brain)) return true;
  if (brain->goalKind == kGoalCamp) return false;
  if (brain->ps && (brain->ps->moveFlags & PMF_PRONE)) return false;
  return !Bot_TargetHardwareInReach(brain);
}

bool SV_BotShouldStrafe(BotBrain* brain) {
  return SV_BotMayAdvance(brain) && Bot_TargetSeen(brain) && (Bot_ReloadState(brain) || Bot_TargetInRange(brain));
}

// The hand is in weapon states 14 to 16 (putting the weapon away or raising one).
bool OffhandState(const BotBrain* brain) {
  const uint32_t state = brain->ps ? brain->ps->hands[0].weaponState : 0;
  return state >= 14 && state <= 16;
}

// Gives at least 500 ms, also for a bot with no player state or no weapon, so the hide time built
// on it is not zero.
int32_t ReloadMs(const BotBrain* brain) {
  const WeaponValue w = brain->ps ? BG_GetPlayerActiveWeapon(brain->ps) : 0;
  const int32_t t = w ? BG_GetWeaponReloadTime(w, (brain->ps->weapFlags & WEAPFLAG_ALT_MODE) != 0, false, false) : 0;
  return std::max(t, kMinReloadMs);
}

// The nearest earlier route point within 362 units that the player box reaches straight.
bool SV_BotFindEscapePoint(BotBrain* brain, float* out) {
  // Points run from the destination at 0 up to the start, so counting up from pointCount - 1 goes
  // back over ground already walked. origPointCount bounds the search because the passed points
  // still lie in the array above pointCount.
  const Path& path = brain->path;
  const float* me = Origin(brain);
  const uint16_t ent = static_cast<uint16_t>(brain->ent->s.number);
  // The two bits are taken out last, so they stay out of the trace even when the entity's own
  // clipmask holds them.
  const uint32_t mask = (brain->ent->clipmask | kPathContents) & ~(0x10000u | 0x20000u);
  for (int i = path.pointCount - 1; i < path.origPointCount && i < PATH_MAX_POINTS; i++) {
    if (i < 0) continue;
    float p[3];
    Path_GetPointWorld(&path, i, p);
    // The search ends at the first point out of reach; a route that loops back near the bot
    // further on is not looked at.
    if (Vec3_DistanceSquared(p, me) > kEscapeReachSq) break;
    // The caller uses just the horizontal offset, and a point directly above, below or underfoot
    // would give it no direction.
    if (HorizontalDist(p, me) < 1.0f) continue;
    if (Path_TraceStraight(me, p, ent, mask, nullptr, false, &g_pathShapeStand, nullptr, path.parentEnt)) {
      std::memcpy(out, p, sizeof(float) * 3);
      return true;
    }
  }
  return false;
}

// A friendly sentient standing along the direction within the reach bends it sideways.
void AvoidFriendlyBlocker(BotBrain* brain, float* d, float reach) {
  // Expects d with unit length in x and y, since the projections below are distances only then.
  // With d = (1, 0) and a friend at (50, 10) from the bot, along is 50 and side is 10, so the
  // friend blocks; the turn is -1 and d becomes (1, -1), 45 degrees to the right. The result is
  // longer than 1, and SV_BotSteerToPath normalises it afterwards.
  const float* me = Origin(brain);
  GameEntity* found[8];
  const int n = Bot_FindNearestEntities(brain->ent, me, reach, false, true, false, 1u << (brain->team & 3), found, 8);
  GameEntity* blocker = nullptr;
  float nearest = reach;
  for (int i = 0; i < n; i++) {
    const float* o = found[i]->currentOrigin;
    const float rel[2] = {o[0] - me[0], o[1] - me[1]};
    const float along = rel[0] * d[0] + rel[1] * d[1];
    const float side = std::fabs(rel[0] * -d[1] + rel[1] * d[0]);
    // Friends behind the bot or 32 units and more off the line don't count; nearest shrinks with
    // each hit, so the closest one along the line remains.
    if (along > 0.0f && along < nearest && side < 32.0f) {
      nearest = along;
      blocker = found[i];
    }
  }
  if (!blocker) return;
  const float* o = blocker->currentOrigin;
  const float side = (o[0] - me[0]) * -d[1] + (o[1] - me[1]) * d[0];
  // Pass on the side away from the blocker.
  const float turn = side > 0.0f ? -1.0f : 1.0f;
  const float bent[2] = {d[0] + turn * -d[1], d[1] + turn * d[0]};
  d[0] = bent[0];
  d[1] = bent[1];
}

// The yaw the move bytes are resolved against. A focus point straight above or below has no yaw,
// so it falls back to the current view like having no focus at all.
float FocusYaw(const BotBrain* brain) {
  float focus[3];
  if (SV_BotGetFocusPoint(brain, focus)) {
    const float* me = Origin(brain);
    const float dx = focus[0] - me[0], dy = focus[1] - me[1];
    if (dx != 0.0f || dy != 0.0f) return std::atan2(dy, dx) / kDegToRad;
  }
  return brain->ps ? brain->ps->viewAngles[1] : brain->ent->currentAngles[1];
}

bool GoalApplies(const BotBrain* brain) { return Bot_AtGoalNode(brain); }

// Clears the walk bytes alone; locationX and locationY keep their values.
void Stop(UserCmd* cmd) { cmd->forwardmove = cmd->rightmove = 0; }

}  // namespace

bool Bot_InTraversal(const BotBrain* brain) { return (brain->traversal & BOT_TRAVERSE_KIND_MASK) != 0; }

// Right is forward turned a quarter clockwise seen from above: yaw 0 gives forward (1, 0) and
// right (0, -1), yaw 90 gives forward (0, 1) and right (1, 0).
void Bot_YawFrame(float yawDegrees, float* forward, float* right) {
  const float y = yawDegrees * kDegToRad;
  forward[0] = std::cos(y);
  forward[1] = std::sin(y);
  forward[2] = 0.0f;
  right[0] = std::sin(y);
  right[1] = -std::cos(y);
  right[2] = 0.0f;
}

// Projects a world direction onto the yaw's forward and right axes. At yaw 90 and speed 127, d =
// (1, 0) gives forwardmove 0 and rightmove 127, a pure sidestep. The speed holds for a d of unit
// length; a longer one is clamped on each axis separately, which can bend the direction.
void Bot_DirectionToBytes(const float* d, float yawDegrees, float speed, UserCmd* cmd) {
  float f[3], r[3];
  Bot_YawFrame(yawDegrees, f, r);
  // The range is symmetric, leaving out -128, so a move byte can be negated and still fit.
  const auto byte = [](float v) { return static_cast<int8_t>(std::clamp(std::trunc(v), -127.0f, 127.0f)); };
  cmd->forwardmove = byte((d[0] * f[0] + d[1] * f[1]) * speed);
  cmd->rightmove = byte((d[0] * r[0] + d[1] * r[1]) * speed);
}

// The first source in force wins: a grenade being thrown, then the script's target, then the timed
// look point. Without one, out is zeroed, so the caller must heed the return value and not aim at
// the world origin.
bool SV_BotGetFocusPoint(const BotBrain* brain, float* out) {
  const BotCombatState& c = brain->combat;
  const float* p = nullptr;
  if (c.grenadeFlags & BOT_GRENADE_THROWING) {
    p = c.grenadeTarget;
  } else if (c.grenadeFlags & BOT_GRENADE_SCRIPT_TARGET) {
    p = c.orderPos;
  } else if (Now() - brain->lookUntil < 0) {
    p = brain->lookPoint;
  }
  if (!p) {
    out[0] = out[1] = out[2] = 0.0f;
    return false;
  }
  std::memcpy(out, p, sizeof(float) * 3);
  return true;
}

void SV_BotAbandonRoute(BotBrain* brain) {
  Bot_ResetPath(brain->ent);
  brain->routeAbandonTime = Now();
}

// Both points must lie more than BOT_HEIGHT_JUMP off on the same side of the bot; one point that
// far off, or one above and one below, is no jump.
bool SV_BotRouteHeightJump(const BotBrain* brain) {
  const Path& path = brain->path;
  if (!Path_Exists(&path) || path.pointCount < 2 || Bot_InTraversal(brain)) return false;
  // The last two points of the route's array are the ones the bot walks to next (point 0 is its
  // end): a route that only ends far above, up a ladder, is sound.
  const float z = Origin(brain)[2];
  float a[3], b[3];
  Path_GetPointWorld(&path, path.pointCount - 1, a);
  Path_GetPointWorld(&path, path.pointCount - 2, b);
  return (a[2] - z > BOT_HEIGHT_JUMP && b[2] - z > BOT_HEIGHT_JUMP) ||
         (z - a[2] > BOT_HEIGHT_JUMP && z - b[2] > BOT_HEIGHT_JUMP);
}

// Picks a direction from one of several sources: the offset that keeps clear of a fellow on a
// short link, the route itself, or a way out when stuck. Without a route and not stuck, the
// direction stays zero and both bytes come out 0.
void SV_BotSteerToPath(BotBrain* brain, UserCmd* cmd, int speed) {
  const int32_t now = Now();
  const float yaw = FocusYaw(brain);
  const Path& path = brain->path;
  const bool route = Path_Exists(&path);
  // With two or three points left, CurrentIndex is 0 or 1, so cur + 1 stays inside the route.
  if (route && !Bot_InTraversal(brain) && path.pointCount <= 3 && path.pointCount >= 2) {
    const int cur = CurrentIndex(path);
    PathNode* a = Path_NodeFromIndex(path.points[cur + 1].nodeNum);
    PathNode* b = Path_NodeFromIndex(path.points[cur].nodeNum);
    float offset[3];
    if (path.points[cur].nodeNum >= 0 && path.points[cur + 1].nodeNum >= 0 && a && b &&
        std::fabs(a->origin[2] - b->origin[2]) <= kLinkHeight && Bot_AvoidFellowOnLink(brain, a, b, offset)) {
      const float len = std::hypot(offset[0], offset[1]);
      // A zero offset means wait for the fellow. This branch returns before stuckFrames grows, so
      // waiting on a link doesn't count as being stuck.
      if (len <= 0.0f) {
        Stop(cmd);
      } else {
        const float d[3] = {offset[0] / len, offset[1] / len, 0.0f};
        Bot_DirectionToBytes(d, yaw, BOT_MOVE_LINK, cmd);
      }
      return;
    }
  }
  float d[3] = {0.0f, 0.0f, 0.0f};
  // SV_BotCheckStuck sets stuckCheckTime 300 to 400 ms ahead, and until then the bot tries to get
  // out instead of following the route. Set to 10350, the way out is used through 10349. Two
  // suspicious checks in a row switch to it as well.
  if (now - brain->stuckCheckTime >= 0 && brain->stuckCount < 2) {
    // Holds while the traversal's start is the last point of the array and the bot has not begun
    // the traversal. No friend bends this approach, so the bot arrives at the start itself.
    if (route && path.traverseIndex > 0 && path.traverseIndex == path.pointCount - 1 && !Bot_InTraversal(brain)) {
      // To a traversal's start itself: the look-ahead would aim past it, at the link's end.
      float p[3];
      Path_GetPointWorld(&path, path.traverseIndex, p);
      const float* me = Origin(brain);
      d[0] = p[0] - me[0];
      d[1] = p[1] - me[1];
    } else if (route) {
      Bot_PathLookAhead(brain, d);
      AvoidFriendlyBlocker(brain, d, std::max(kBlockerReach, brain->moveRadius));
    }
  } else {
    float escape[3];
    if (route && SV_BotFindEscapePoint(brain, escape)) {
      const float* me = Origin(brain);
      d[0] = escape[0] - me[0];
      d[1] = escape[1] - me[1];
    } else {
      // With no earlier point to go back to, each call rolls a new direction, so the bot jitters
      // until it comes loose.
      d[0] = G_RandomFloatRange(-1.0f, 1.0f);
      d[1] = G_RandomFloatRange(-1.0f, 1.0f);
    }
  }
  const float len = std::hypot(d[0], d[1]);
  if (len > 0.0f) {
    d[0] /= len;
    d[1] /= len;
  }
  Bot_DirectionToBytes(d, yaw, static_cast<float>(speed), cmd);

  const PlayerState* ps = brain->ps;
  // Time in which the bot can't be expected to gain ground is left out: no speed asked for, the
  // landing delay, or a jump recovery outside the time bounds.
  if (speed <= 0 || !ps || (ps->moveFlags & PMF_TIME_LAND)) return;
  if ((ps->moveFlags & PMF_JUMP_RECOVERY) && (ps->pmTime < kLandTimeMin || ps->pmTime > kLandTimeMax)) return;
  // The amount added grows with the speed a stance allows. At speed 127 a call adds 1 + 50 = 51
  // standing, 17 ducked and 6 prone; SV_BotCheckStuck scales its limit by stance to match.
  const float k = (ps->moveFlags & PMF_PRONE) ? -5.0f : (ps->moveFlags & PMF_DUCKED) ? -16.0f : -50.0f;
  brain->stuckFrames += static_cast<uint32_t>(1 - static_cast<int32_t>(std::trunc(std::abs(speed) / 127.0f * k)));
}

// Holds the bot in place until turnDelayUntil and takes the frame even when it ends the delay
// itself, so movement resumes on the next call.
bool SV_BotTurnDelay(BotBrain* brain, UserCmd* cmd) {
  const int32_t now = Now();
  if (now - brain->look.turnDelayUntil >= 0) return false;
  Stop(cmd);
  // Turn angles of exactly zero on all three axes stand for no turn set.
  const bool turnSet = brain->look.turnAngles[0] != 0.0f || brain->look.turnAngles[1] != 0.0f || brain->look.turnAngles[2] != 0.0f;
  if (brain->goalKind < kGoalGuard && !Brain_GetEnemyEntity(brain) && turnSet) {
    const float diff = Math_AngleDelta(brain->look.turnAngles[1], brain->ent->currentAngles[1]);
    // True for a turn of more than 130 degrees: a difference of 150 leaves 30, under 50, while 130
    // leaves exactly 50 and fails. The route then leads back the way the bot faces away from, so
    // it is dropped rather than waited for.
    if (std::fabs(180.0f - std::fabs(diff)) < 50.0f) {
      SV_BotAbandonRoute(brain);
      brain->look.turnDelayUntil = now;
    }
  }
  return true;
}

// When the order has run out, its scale and flags return to their defaults, so the next order
// doesn't inherit them. A traversal merely suspends the order and leaves those fields alone.
bool SV_BotScriptMove(BotBrain* brain, UserCmd* cmd) {
  const int32_t now = Now();
  if (now - brain->scriptMoveUntil >= 0) {
    brain->scriptMoveScale = 1.0f;
    brain->scriptMoveStrafe = brain->scriptMoveAlt = 0;
    return false;
  }
  if (Bot_InTraversal(brain) || !brain->ps) return false;
  Stop(cmd);
  float fwd[3], right[3], up[3];
  Math_AngleVectors(brain->ps->viewAngles, fwd, right, up);
  // A steep pitch still yields a forward direction: the horizontal parts of forward and up blend.
  const float a = std::hypot(fwd[0], fwd[1]), b = std::hypot(up[0], up[1]);
  float f[2] = {0.0f, 0.0f};
  if (a + b > 0.0f) {
    const float fa = a > 0.0f ? 1.0f / a : 0.0f, fb = b > 0.0f ? 1.0f / b : 0.0f;
    f[0] = (fwd[0] * fa * a + up[0] * fb * b) / (a + b);
    f[1] = (fwd[1] * fa * a + up[1] * fb * b) / (a + b);
  }
  // scriptMoveYaw is a world yaw: its direction is projected onto the view's axes, so the bot
  // keeps its course while its view turns.
  const float y = brain->scriptMoveYaw * kDegToRad;
  const float m[2] = {std::cos(y), std::sin(y)};
  const float s = 127.0f * brain->scriptMoveScale;
  const auto byte = [](float v) { return static_cast<int8_t>(std::clamp(std::trunc(v), -127.0f, 127.0f)); };
  const int8_t forward = byte((m[0] * f[0] + m[1] * f[1]) * s);
  const int8_t side = byte((m[0] * right[0] + m[1] * right[1]) * s);
  // Both flags set send the move, negated, to the location bytes; both clear send it to the walk
  // bytes. With just one set nothing is written and the earlier stop stands, but the frame still
  // counts as taken.
  if (brain->scriptMoveStrafe && brain->scriptMoveAlt) {
    cmd->locationX = static_cast<int8_t>(-forward);
    cmd->locationY = static_cast<int8_t>(-side);
  } else if (!brain->scriptMoveStrafe && !brain->scriptMoveAlt) {
    cmd->forwardmove = forward;
    cmd->rightmove = side;
  }
  return true;
}

// Moves along the random strafeDir of SV_BotUpdateStrafe, in two cases while the target is not
// seen: an evade running longer than BOT_EVADE_AFTER_MS, or a bot in the air without a route.
bool SV_BotEvadeMoveTaken(BotBrain* brain, UserCmd* cmd) {
  if (Bot_TargetSeen(brain)) return false;
  const bool evading = brain->evadeTime != 0 && Now() - brain->evadeTime > BOT_EVADE_AFTER_MS;
  if (!evading && (Path_Exists(&brain->path) || Bot_OnGround(brain))) return false;
  const float yaw = brain->ps ? brain->ps->viewAngles[1] : brain->ent->currentAngles[1];
  Bot_DirectionToBytes(brain->strafeDir, yaw, 127.0f, cmd);
  return true;
}

void SV_BotEvadeMove(BotBrain* brain, UserCmd* cmd) { SV_BotEvadeMoveTaken(brain, cmd); }

// Stands still for a weapon that needs a lock, as long as the enemy is the tracked entity and the
// look search was stamped within the last 500 ms. A stamp of 0 means no search.
bool SV_BotHoldForShot(BotBrain* brain, UserCmd* cmd) {
  const PlayerState* ps = brain->ps;
  GameEntity* enemy = Brain_GetEnemyEntity(brain);
  if (!ps || !enemy || !Bot_WeaponNeedsLock(ps, BG_GetPlayerActiveWeapon(ps))) return false;
  if (enemy->s.number != brain->trackedEnt || !brain->look.lookSearchTime ||
      Now() - brain->look.lookSearchTime > kGuidedShotMs) {
    return false;
  }
  Stop(cmd);
  return true;
}

// Takes the frame whenever the route's end is reached, even if no goal node applies, so the later
// combat and path stages don't run there.
bool SV_BotMoveToGoalPoint(BotBrain* brain, UserCmd* cmd) {
  if (!Path_Exists(&brain->path) || !SV_BotWithinRouteEnd(brain, brain->moveRadius)) return false;
  Stop(cmd);
  if (!GoalApplies(brain)) return true;
  const int32_t now = Now();
  float target[3];
  Bot_GetGoalPosition(brain, target);
  const float* me = Origin(brain);
  // Being more than 2 units off also guarantees that the division by len below is not by zero.
  if (HorizontalDist(target, me) > kGoalPointReach) {
    float d[3] = {target[0] - me[0], target[1] - me[1], 0.0f};
    const float len = std::hypot(d[0], d[1]);
    d[0] /= len;
    d[1] /= len;
    Bot_DirectionToBytes(d, FocusYaw(brain), BOT_MOVE_GOAL, cmd);
  }
  // nearGoalTime sums unbroken time at the goal: calls 50 ms apart give 0, 50, 100, while a gap
  // over 100 ms, or a first call, starts again at 0.
  const int32_t gap = now - brain->nearGoalStepTime;
  brain->nearGoalTime = brain->nearGoalStepTime && gap <= kGoalStepGapMs ? brain->nearGoalTime + gap : 0;
  brain->nearGoalStepTime = now;
  return true;
}

bool SV_BotKeepMeleeDistance(BotBrain* brain, UserCmd* cmd) {
  GameEntity* enemy = Brain_GetEnemyEntity(brain);
  if (Alive(enemy)) {
    const float dist = Dist(enemy->currentOrigin, Origin(brain));
    // Backs out of an enemy that stands within 32 units and whose contents don't block the bot's
    // own movement, since nothing else would keep the two apart.
    if (dist < kBackOffReach && !(enemy->contents & brain->ent->clipmask)) {
      cmd->forwardmove = -BOT_MOVE_RUN;
      cmd->rightmove = 0;
      return true;
    }
    // The shorter of the weapon's reach and the difficulty's melee distance counts. With 100 and
    // 80, the bot stops closing in below 40 units and circles instead; it stands still against a
    // turret or with strafeSign 0.
    const float reach = std::min(SV_BotMeleeReach(brain), Value(brain, BOT_DV_MELEE_DIST));
    if (dist < reach * 0.5f) {
      cmd->forwardmove = 0;
      cmd->rightmove = enemy->s.eType == ET_TURRET ? 0 : static_cast<int8_t>(brain->strafeSign * BOT_MOVE_RUN);
      return true;
    }
  }
  if (SV_BotSetOnMelee(brain) && Path_Exists(&brain->path) && !RouteFinished(brain)) {
    SV_BotSteerToPath(brain, cmd, BOT_MOVE_RUN);
    return true;
  }
  return false;
}

// Returns false to leave the frame to SV_BotFollowPath, and true once it has decided, which
// includes deciding to stand still. The bytes are cleared first, and later steps may overwrite
// what earlier ones wrote.
bool SV_BotCombatMove(BotBrain* brain, UserCmd* cmd) {
  if (brain->goalKind >= kGoalCritical || Bot_InGoalRadius(brain) || !Bot_TargetSeen(brain) || brain->pathFlag) {
    return false;
  }
  GameEntity* enemy = Brain_GetEnemyEntity(brain);
  const PlayerState* ps = brain->ps;
  if (!enemy || !ps) return false;
  const int32_t now = Now();
  const float* me = Origin(brain);
  Stop(cmd);
  if (IsHardwareEnemy(enemy) && Dist(enemy->currentOrigin, me) <= kHardwareReach) {
    cmd->forwardmove = -BOT_MOVE_RUN;
    return true;
  }
  // A bot that may not advance has its bytes at 0 by now, so returning true here holds its
  // position.
  if (!SV_BotMayAdvance(brain)) return true;
  const bool route = Path_Exists(&brain->path);
  if (SV_BotShouldCharge(brain)) {
    if (route) {
      SV_BotSteerToPath(brain, cmd, BOT_MOVE_RUN);
    } else {
      cmd->forwardmove = BOT_MOVE_RUN;
    }
    return true;
  }
  // An empty clip ends the combat move, and the bot goes on along its route if it has one.
  if (!Bot_ClipHasAmmo(ps, BG_GetPlayerActiveWeapon(ps), 0)) return false;
  if (HoldsRiotShield(enemy) && brain->combat.hipFireTime && now - brain->combat.hipFireTime <= kHipFireWindowMs) {
    cmd->forwardmove = -BOT_MOVE_RUN;
    if (Bot_MoveBlocked(brain, cmd)) Stop(cmd);
    return true;
  }
  if (!Bot_TargetInRange(brain)) {
    if (route) {
      SV_BotSteerToPath(brain, cmd, BOT_MOVE_RUN);
    } else if (brain->stateFlags & BOT_BRAIN_NO_ENEMY_ROUTE) {
      cmd->forwardmove = BOT_MOVE_RUN;
    }
  } else if (Dist(enemy->currentOrigin, me) > kCrowdFromEnemy) {
    if (GameEntity* ally = FriendNear(brain, kAllyCrowdReach)) {
      // Spreads a crowded pair along the line to the enemy. With the ally 400 units from the
      // enemy, a bot at 450 steps back and one at 350 steps forward.
      const bool allyNearer =
          Dist(ally->currentOrigin, enemy->currentOrigin) < Dist(me, enemy->currentOrigin);
      cmd->forwardmove = allyNearer ? -BOT_MOVE_RUN : BOT_MOVE_RUN;
    }
  }
  // The sidestep sets rightmove alone and so combines with the forward byte from above into a
  // diagonal; steering along an engage route replaces both bytes.
  if (SV_BotShouldStrafe(brain)) {
    if ((brain->stateFlags & BOT_BRAIN_ENGAGE_ROUTE) && route) {
      SV_BotSteerToPath(brain, cmd, BOT_MOVE_RUN);
    } else {
      cmd->rightmove = static_cast<int8_t>(brain->strafeSign * BOT_MOVE_RUN);
    }
  }
  if (SV_BotEnemyFacesBot(brain) && Bot_ReloadState(brain) && !OffhandState(brain)) {
    const int32_t reload = ReloadMs(brain);
    if (Value(brain, BOT_DV_STRATEGY_LEVEL) >= 1.0f) {
      // A new hide waits until the last one ended more than the reload time plus 1000 ms ago. With
      // a 2000 ms reload, a hide asked for at 10000 runs to 12000, and the next can start after
      // 15000. This frame's move stays as it is; SV_BotMove acts on the request once
      // BOT_BRAIN_HIDE_ROUTE is set.
      if (now - brain->hideUntil > reload + kHideGapMs) {
        brain->hideFromEnt = enemy->s.number;
        brain->hideRadius = kHideRadius;
        brain->hideUntil = now + reload;
      }
    } else if (!(brain->stateFlags & BOT_BRAIN_HIDE_ROUTE)) {
      cmd->forwardmove = -BOT_MOVE_RUN;
    }
  }
  if (Bot_MoveBlocked(brain, cmd)) Stop(cmd);
  return true;
}

// Slows to BOT_MOVE_FOLLOW behind a moving friend so that the two don't bunch up, then steers
// along the route. Returns false when there is no route or its end is reached.
bool SV_BotFollowPath(BotBrain* brain, UserCmd* cmd) {
  if (RouteFinished(brain)) return false;
  int speed = BOT_MOVE_RUN;
  if (!(brain->botFlags & BOT_SCRIPT_NO_SEPARATION)) {
    float mine[3];
    Bot_PathLookAhead(brain, mine);
    const float* me = Origin(brain);
    GameEntity* found[8];
    const int n = Bot_FindNearestEntities(brain->ent, me, kSeparationReach, true, true, false,
                                          1u << (brain->team & 3), found, 8);
    for (int i = 0; i < n; i++) {
      BotBrain* other = BotBrain_ForEntity(found[i]);
      const PlayerState* ops = StateOf(found[i]);
      // Friends without a bot brain have no route direction to compare, and nearly still ones are
      // left to the sideways bend of AvoidFriendlyBlocker.
      if (!other || !ops || std::hypot(ops->velocity[0], ops->velocity[1]) <= kSeparationSpeed) continue;
      float to[2] = {found[i]->currentOrigin[0] - me[0], found[i]->currentOrigin[1] - me[1]};
      const float len = std::hypot(to[0], to[1]);
      if (len <= 0.0f) continue;
      float theirs[3];
      Bot_PathLookAhead(other, theirs);
      // The friend must be ahead and heading the same way. For look-ahead directions of unit
      // length, the limits are about 37 degrees off the bot's course and 46 degrees between the
      // two courses.
      if ((to[0] * mine[0] + to[1] * mine[1]) / len > 0.8f && theirs[0] * mine[0] + theirs[1] * mine[1] > 0.7f) {
        speed = BOT_MOVE_FOLLOW;
        break;
      }
    }
    // Every 5 s behind a teammate the look choice may turn to cover the rear; it reads the stamp.
    if (speed == BOT_MOVE_FOLLOW && Now() - brain->followAllyTime >= kLookBehindMs) brain->followAllyTime = Now();
  }
  SV_BotSteerToPath(brain, cmd, speed);
  return true;
}

// The order of the stages is their priority. The location bytes are cleared up front because
// SV_BotScriptMove is the one stage that sets them, and old values would otherwise carry on.
void SV_BotMove(BotBrain* brain, UserCmd* cmd) {
  cmd->locationX = cmd->locationY = 0;
  if (SV_BotTurnDelay(brain, cmd) || SV_BotScriptMove(brain, cmd) || SV_BotEvadeMoveTaken(brain, cmd)) return;
  // Tested after the script and evade moves, so those still move a bot with this status bit.
  if (brain->ps && (brain->ps->statusFlags & kStatusNoMove)) {
    Stop(cmd);
    return;
  }
  if (SV_BotHoldForShot(brain, cmd) || SV_BotMoveToGoalPoint(brain, cmd)) return;
  const int32_t now = Now();
  // hideFromEnt outlives the frame that set it, so the index is checked before use and the entity
  // must still be a missile or a living sentient. A finished hide route falls through to the
  // stages below.
  if (now - brain->hideUntil <= 0 && (brain->stateFlags & BOT_BRAIN_HIDE_ROUTE) && brain->hideFromEnt >= 0 &&
      brain->hideFromEnt < MAX_GENTITIES) {
    const GameEntity* from = &G_GetEntities()[brain->hideFromEnt];
    if (from->inUse && (from->s.eType == ET_MISSILE || (Alive(from) && from->sentient)) &&
        SV_BotFollowPath(brain, cmd)) {
      return;
    }
  }
  // A turning bot waits, unless its enemy was sensed within the last 200 ms, when fighting matters
  // more than finishing the turn.
  if ((brain->stateFlags & BOT_BRAIN_TURNING) &&
      !EnemySensedWithin(brain, Brain_GetEnemyEntity(brain), kEnemySensedMs)) {
    Stop(cmd);
    return;
  }
  if (SV_BotKeepMeleeDistance(brain, cmd) || SV_BotCombatMove(brain, cmd) || SV_BotFollowPath(brain, cmd)) return;
  // Reached without a route, since SV_BotMoveToGoalPoint has already taken a route whose end is
  // reached: the bot runs the way it looks.
  cmd->forwardmove = BOT_MOVE_RUN;
  cmd->rightmove = 0;
}

void SV_BotUpdateStrafe(BotBrain* brain) {
  const int32_t now = Now();
  const bool seen = Bot_TargetSeen(brain);
  bool wish;
  // While the target is seen, the last choice stands and no dice are rolled, so a bot doesn't
  // start or give up strafing by chance in mid-fight.
  if (seen) {
    wish = brain->strafeSign != 0;
  } else if (now - brain->nextStrafeRoll >= 0) {
    brain->nextStrafeRoll = now + BOT_STRAFE_ROLL_MS;
    wish = Value(brain, BOT_DV_STRAFE_CHANCE) > G_RandomFloat();
  } else {
    wish = brain->strafeSign != 0;
  }
  // An evade forces the wish, but the quiet time after a ladder still overrides it below.
  if (brain->evadeTime) wish = true;
  const bool ladderQuiet = now - brain->ladderTime >= BOT_LADDER_QUIET_MS;
  if (!wish || !ladderQuiet) {
    brain->strafeSign = 0;
    return;
  }
  // A side lasts until a 5 percent roll per call replaces it; a bot with no side gets one at once.
  // strafeDir changes with it, so an evade changes course at the same moment.
  if (G_RandomFloat() < kStrafeReroll || brain->strafeSign == 0) {
    brain->strafeSign = G_RandomFloat() < 0.5f ? 1 : -1;
    float d[2] = {G_RandomFloatRange(-1.0f, 1.0f), G_RandomFloatRange(-1.0f, 1.0f)};
    const float len = std::hypot(d[0], d[1]);
    if (len > 0.0f) {
      d[0] /= len;
      d[1] /= len;
    }
    brain->strafeDir[0] = d[0];
    brain->strafeDir[1] = d[1];
    brain->strafeDir[2] = 0.0f;
  }
  GameEntity* enemy = Brain_GetEnemyEntity(brain);
  if (seen && enemy && now - brain->strafeCheckTime >= BOT_STRAFE_CHECK_MS) {
    float eye[3], fwd[3], right[3], up[3];
    Bot_EyePoint(brain, eye);
    const float angles[3] = {0.0f, brain->ps ? brain->ps->viewAngles[1] : brain->ent->currentAngles[1], 0.0f};
    Math_AngleVectors(angles, fwd, right, up);
    // Looks from 16 units out on the side the bot strafes to. If the enemy can't be seen from
    // there, the side flips, which keeps the bot from strafing into cover; the new side is not
    // tested until the next check.
    const float from[3] = {eye[0] + right[0] * kStrafeEyeSide * brain->strafeSign,
                           eye[1] + right[1] * kStrafeEyeSide * brain->strafeSign, eye[2]};
    float to[3] = {enemy->currentOrigin[0], enemy->currentOrigin[1], enemy->currentOrigin[2]};
    if (const PlayerState* eps = StateOf(enemy)) G_GetPlayerViewOrigin(eps, to);
    if (!AI_CanSeeLine(brain, from, to, 0.0f, enemy->s.number)) brain->strafeSign = static_cast<int8_t>(-brain->strafeSign);
    brain->strafeCheckTime = now;
  }
}

// Judges progress by distance from stuckRefPos and the stuckFrames added by steering, then
// escalates: a first suspicion is just counted, a second opens a time of backing out, and getting
// stuck again on the same route drops it.
void SV_BotCheckStuck(BotBrain* brain) {
  const int32_t now = Now();
  const PlayerState* ps = brain->ps;
  if (!ps) return;
  // A short jump or fall is skipped, but after 2000 ms off the ground the check runs anyway, so a
  // bot hung up in the air is noticed.
  if (!Bot_OnGround(brain)) {
    if (now - brain->lastGroundTime < kAirborneGraceMs) return;
  } else {
    brain->lastGroundTime = now;
  }
  // The limit for stuckFrames. At scale 1 it is 500 standing, passed on the tenth full-speed call
  // (10 * 51 = 510); ducked it is about 769 and prone about 3333.
  float t = 500.0f / (ps->moveSpeedScale > 0.0f ? ps->moveSpeedScale : 1.0f);
  if (ps->moveFlags & PMF_PRONE) {
    t /= 0.15f;
  } else if (ps->moveFlags & PMF_DUCKED) {
    t /= 0.65f;
  }
  const bool goal = GoalApplies(brain);
  bool suspect = (brain->stateFlags & BOT_BRAIN_STUCK_HINTS) && !goal;
  const bool route = Path_Exists(&brain->path);
  const float* me = Origin(brain);
  if (!route || goal || Bot_InTraversal(brain)) {
    std::memcpy(brain->stuckRefPos, me, sizeof(brain->stuckRefPos));
    brain->stuckFrames = 0;
  } else if (Dist(me, brain->stuckRefPos) >= BOT_STUCK_MOVE) {
    std::memcpy(brain->stuckRefPos, me, sizeof(brain->stuckRefPos));
    brain->stuckFrames = 0;
  } else if (static_cast<float>(brain->stuckFrames) > t) {
    suspect = true;
  }
  const bool heightJump = SV_BotRouteHeightJump(brain);
  if (!route) {
    brain->stuckCount = 0;
    return;
  }
  if (!suspect && !heightJump) {
    brain->stuckCount = 0;
    return;
  }
  brain->stuckCount++;
  // A height jump drops the route on the first sighting, as backing out can't bring the bot to the
  // route's level.
  if (heightJump) {
    SV_BotAbandonRoute(brain);
    return;
  }
  if (brain->stuckCount < 2 || now - brain->stuckCheckTime < 0) return;
  float end[3];
  Path_GetEndPosWorld(&brain->path, end);
  // stuckCheckTime is in the past here. If it ended at 10350 and the bot is stuck again at 11000
  // with the same point count and end, backing out has failed and the route goes; at 13000 it
  // would get a new try.
  if (now - brain->stuckCheckTime < kStuckRecheckMs && brain->stuckPathLen == static_cast<uint16_t>(brain->path.pointCount) &&
      Dist(end, brain->stuckPathEnd) < 0.1f) {
    SV_BotAbandonRoute(brain);
    return;
  }
  brain->stuckCheckTime = now + G_RandomIntRange(300, 400);
  brain->stuckPathLen = static_cast<uint16_t>(brain->path.pointCount);
  std::memcpy(brain->stuckPathEnd, end, sizeof(end));
  // Starting afresh gives the bot the full limit again, measured from where the way out begins.
  std::memcpy(brain->stuckRefPos, me, sizeof(brain->stuckRefPos));
  brain->stuckFrames = 0;
}

// For an entity put somewhere else: call it once the new origin is in place, since that becomes
// the reference for being stuck.
void SV_BotResetRelocation(GameEntity* ent) {
  BotBrain* brain = BotBrain_ForEntity(ent);
  // A slot whose brain was never set up (an entity of the agents' range a script moves) has
  // nothing to forget.
  if (!brain || (!brain->ps && !brain->ent)) return;
  const float* me = Origin(brain);
  std::memcpy(brain->stuckRefPos, me, sizeof(brain->stuckRefPos));
  brain->stuckFrames = 0;
  brain->stuckCount = 0;
  // Zero lies in the past, so a backing-out still running ends at once.
  brain->stuckCheckTime = 0;
  brain->stuckPathLen = 0;
  // The cached nearest node belongs to the old place, and view and link tests would otherwise go
  // on using it.
  if (brain->sentient) Sentient_InvalidateNearestNode(brain->sentient);
}
