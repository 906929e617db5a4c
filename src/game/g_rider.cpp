/*
 * Carries players, agents and loose entities along with the script movers and vehicles they stand
 * on. G_ApplyMoverPushes works through the pending pushes: each rider with a push is placed by
 * G_PushRider, one whose push names no mover is tested for being stuck, and the table is then
 * cleared. G_UpdateRiderGround decides which mover a player state rides, and leaves the answer in
 * moverEntityNum and two status bits that the push, the stuck test and the traces read. Entities
 * without a player state go through G_CarryOnGroundEntity, which takes its motion from
 * G_GetGroundEntityMotion and may fall back on G_FindMoverBelow. Notifies run scripts that can
 * free entities, so marks are checked before an entity is used again.
 */
#include "game/g_rider.h"

#include <algorithm>
#include <cmath>

#include "ai/agent/agent_movement.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_mover.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "collision/cm_capsule.h"
#include "collision/sv_world.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_glass.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_missile.h"
#include "game/g_module.h"
#include "game/g_mover.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "script/scr_vm.h"

namespace {

constexpr uint32_t kPusherBits = 0x2000000u;  // taken off a rider's clip mask
constexpr uint32_t kGroundMaskDrop = 0x2000000u | 0x4000u;
constexpr float kGroundStartLift = 0.01f;
constexpr float kGroundHitNear = 0.01f;
// Compared with squared lengths, so it stands for 0.001 units of movement or 0.001 degrees of
// turn.
constexpr float kMotionEpsilonSq = 1e-6f;
// A two-unit cube around the origin, used in place of the carried entity's own box.
const Bounds kCarryBox = {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};

// No range check here: callers test the number first.
GameEntity* Entity(int n) { return &G_GetEntities()[n]; }

bool IsTagLinked(const GameEntity* ent) { return ent->tagLink && ent->tagLink->parent; }

// Shared by the push and the stuck test: riders are tested as upright squares.
Bounds RiderBox(const GameEntity* ent) {
  // The larger horizontal half extent is used for both sides, and the height is raised to at least
  // that. Half extents 20, 10, 12 become 20, 20, 20, while 15, 15, 36 stay as they are.
  Bounds b = ent->box;
  const float r = std::max(b.half[0], b.half[1]);
  b.half[0] = b.half[1] = r;
  b.half[2] = std::max(b.half[2], r);
  return b;
}

uint32_t BrushIndex(const GameEntity* ent) {
  return ent->shapeKind == SV_SHAPE_BRUSH_MODEL ? ent->modelIndex : 0u;
}

// The mover option of the shared rules' traces: set while the rider is inside a moving mover.
uint32_t MoverOption(bool inside) { return (inside ? 1u : 0u) << 8; }

// Gates the unresolved-collision notifies: a rider that is mantling, on a ladder, held, or of a
// movement type from PM_TYPE_DEAD upwards does not raise them.
bool MayBePushedOut(const PlayerState* ps) {
  return !(ps->moveFlags & (PMF_MANTLE | PMF_LADDER)) && ps->pm_type != PM_TYPE_HELD && ps->pm_type < PM_TYPE_DEAD;
}

// A trace of the box against one entity's own collision where it stands.
void TraceAgainst(TraceResult* tr, const float* start, const float* end, const Bounds* box, const GameEntity* ent,
                  uint32_t mask) {
  if (ent->shapeKind == SV_SHAPE_BRUSH_MODEL) {
    const GlassFilter glass = {G_GlassIsSolid, nullptr};
    CM_TraceTransformedModel(tr, start, end, box, ent->modelIndex, mask, ent->currentOrigin, ent->currentAngles,
                             nullptr, &glass);
    return;
  }
  // The trace is cleared first because an entity whose contents miss the mask is not traced at
  // all, and the cleared result is then what the caller reads.
  CM_ClearTrace(tr);
  if (ent->contents & mask) {
    CM_TraceCapsule(tr, start, end, box, &ent->box, ent->contents, ent->currentOrigin, ent->currentAngles);
  }
}

// Step 1b of applying a push: a rider standing on the mover turns with it.
void TurnWithMover(PlayerState* ps, const GameEntity* m, const float* d, const float* r) {
  float turned[3];
  BG_ApplyMoverRotation(ps, r, turned);
  BG_RotateVectorWithMover(ps->velocity, m->currentAngles, r);
  // A mantle under way keeps its start point in world space, so that point has to travel with the
  // mover too.
  if (ps->moveFlags & PMF_MANTLE) {
    BG_CarryPointWithMover(ps->mantleState.mantleStartOrigin, m->currentOrigin, m->currentAngles, r, d);
  }
}

// Step 4 of the ground choice: what the rider stands on now.
int GroundCandidate(GameEntity* ent, PlayerState* ps, bool force, int old) {
  // Without force, the trace is made only for a rider that truly stood on a mover. One that had
  // none, or was merely pushed by it, takes the ground its movement code already found.
  if (!force && (!G_IsMoverNumber(old) || (ps->statusFlags & PSF_MOVER_PUSHED))) return ps->groundEntityNum;
  float up[3];
  BG_GetGroundUpDirection(ps, GAME_MODULE_GAME, up);
  float start[3], end[3];
  // The start is lifted slightly off the surface and the end is measured from that lifted start,
  // so the reach below the origin is 0.01 shorter than the constant.
  Vec3_MA(ps->origin, kGroundStartLift, up, start);
  Vec3_MA(start, -G_RIDER_GROUND_REACH, up, end);
  const uint32_t mask = ent->clipmask & ~kGroundMaskDrop;
  TraceResult tr;
  G_TraceForMovement(&tr, start, end, &ent->box, ent->s.number, mask,
                     MoverOption((ps->statusFlags & PSF_INSIDE_MOVER) != 0));
  // A trace that begins in solid says nothing about what lies below, so the old mover stands.
  if (tr.startSolid || tr.allSolid) return old;
  const int c = Trace_GetEntityHitId(&tr);
  if (tr.fraction < kGroundHitNear && c != old) {
    // Still within reach of the old mover: keep it rather than a neighbour barely touched.
    if (const GameEntity* previous = G_GetMoverEntity(old)) {
      float near[3];
      Vec3_MA(start, -G_RIDER_KEEP_REACH, up, near);
      TraceResult keep;
      TraceAgainst(&keep, start, near, &ent->box, previous, mask);
      if (keep.fraction < 1.0f) return old;
    }
  }
  // This may be the world, a player or nothing; G_UpdateRiderGround checks that it is a mover.
  return c;
}

// Step 6: a rider walking off the side of the mover it rode, pressing against it.
bool WalksAgainst(GameEntity* ent, PlayerState* ps, const GameEntity* old) {
  const GameClient* client = ent->client;
  // Agents without a client have no user command to read, so they never ride by pressing against a
  // side.
  if (!client) return false;
  const float f = static_cast<float>(client->cmd.forwardmove) / 127.0f;
  const float s = static_cast<float>(client->cmd.rightmove) / 127.0f;
  if (f == 0.0f && s == 0.0f) return false;
  float forward[3], right[3];
  Math_AngleVectors(ps->viewAngles, forward, right, nullptr);
  float dir[3];
  for (int i = 0; i < 3; i++) dir[i] = forward[i] * f + right[i] * s;
  // Flattening and normalising make the probe horizontal and of full reach however far the stick
  // is pushed: a forwardmove of 64 probes as far as 127.
  dir[2] = 0.0f;
  Math_NormalizeVec3(dir);
  float end[3];
  Vec3_MA(ps->origin, G_RIDER_WALK_REACH, dir, end);
  TraceResult tr;
  // Only the old mover's own collision is tested, so a wall or another entity in between does not
  // count as contact.
  TraceAgainst(&tr, ps->origin, end, &ent->box, old, ent->clipmask & ~kGroundMaskDrop);
  return tr.fraction < 1.0f;
}

// With the pushed bit set, the rider is moved by the mover but not turned with it: G_PushRider
// asks for its orientation to be kept and G_ApplyMoverPushes skips TurnWithMover.
void RideByPush(PlayerState* ps, int mover) {
  ps->moverEntityNum = static_cast<int16_t>(mover);
  if (!(ps->moveFlags & PMF_MANTLE)) ps->statusFlags |= PSF_MOVER_PUSHED;
}

// Step 7: whether the rider's box overlaps the moving mover it stands on.
void UpdateInsideBit(GameEntity* ent, PlayerState* ps) {
  const GameEntity* m = G_GetMoverEntity(ps->moverEntityNum);
  const bool on = m && !(ps->statusFlags & PSF_MOVER_PUSHED);
  const bool moving = m && (m->flags & EF_MOVED);
  const uint32_t mask = ent->clipmask & ~kGroundMaskDrop;
  TraceResult tr;
  if (ps->statusFlags & PSF_INSIDE_MOVER) {
    // Once set, the bit holds for as long as the rider stands on a moving mover. It is cleared
    // only after that ends and a trace in place no longer starts in solid, so it does not flicker
    // during the ride.
    if (on && moving) return;
    G_TraceForMovement(&tr, ps->origin, ps->origin, &ent->box, ent->s.number, mask, MoverOption(false));
    if (!tr.startSolid) ps->statusFlags &= ~PSF_INSIDE_MOVER;
  } else if (on && moving) {
    // Start and end are the same point, which makes the trace a plain overlap test.
    G_TraceForMovement(&tr, ps->origin, ps->origin, &ent->box, ent->s.number, mask, MoverOption(true));
    if (!tr.startSolid) ps->statusFlags |= PSF_INSIDE_MOVER;
  }
}

bool IsRocket(const GameEntity* ent) {
  // The weapon definition is looked up only once the entity is known to be a missile.
  return ent->s.eType == ET_MISSILE && G_GetMissileWeaponDef(ent->s.weapon)->weaponClass == WEAPCLASS_ROCKETLAUNCHER;
}

void SetGroundNone(GameEntity* ent) { ent->groundEntityNum = ENTITYNUM_NONE; }

}  // namespace

bool G_IsMoverEntityType(const GameEntity* ent) {
  return ent->s.eType == ET_SCRIPTMOVER || ent->s.eType == ET_VEHICLE;
}

bool G_TraceHitMover(const TraceResult* trace) {
  // The order matters: the hit must be an entity with a valid mover number before that number is
  // used as an index.
  if (!(trace->fraction < 1.0f) || trace->hitType != TRACE_HIT_ENTITY || !G_IsMoverNumber(trace->hitId)) return false;
  return G_IsMoverEntityType(Entity(trace->hitId));
}

bool G_MoverTrajectoriesIdle(const GameEntity* ent) {
  // Relies on the order of the trajectory types: those up to TR_INTERPOLATE count as idle, for
  // position and angles alike.
  return ent->s.pos.trType <= TR_INTERPOLATE && ent->s.apos.trType <= TR_INTERPOLATE;
}

void G_ApplyMoverPushes() {
  for (int n = 0; n < G_PENDING_PUSH_COUNT; n++) {
    GameEntity* rider = Entity(n);
    PlayerState* ps = rider->inUse ? G_GetClientOrAgentState(rider) : nullptr;
    if (!ps) continue;
    // Copied by value, so the displacement and rotation stay fixed while the push's notifies run
    // scripts.
    const PendingMoverPush push = *G_GetPendingMoverPush(n);
    if (!G_IsMoverNumber(push.moverNum)) {
      G_CheckRiderStuck(rider, ps);
      continue;
    }
    // An agent about to land a traversal off the mover is not carried by it.
    if (!SV_AgentMayRideMover(rider)) continue;
    GameEntity* mover = G_GetMoverEntity(push.moverNum);
    if (!mover) continue;
    // Both marks must be taken before G_PushRider, since afterwards the pointers alone cannot tell
    // whether the entities were freed.
    const GEntityMark riderMark = G_MarkEntity(rider);
    const GEntityMark moverMark = G_MarkEntity(mover);
    float position[3];
    G_PushRider(rider, mover, push.displacement, push.rotation, position);
    // The push's notifies run scripts, which may have freed either of them.
    if (!G_MarkedEntityAlive(riderMark)) continue;
    Vec3_Copy(position, rider->s.pos.trBase);
    Vec3_Copy(position, rider->currentOrigin);
    // A freed mover still moved its rider, but its angles can no longer be read for the turn.
    // TurnWithMover runs while ps->origin still holds the place before the push.
    if (!(ps->statusFlags & PSF_MOVER_PUSHED) && G_MarkedEntityAlive(moverMark)) {
      TurnWithMover(ps, mover, push.displacement, push.rotation);
    }
    Vec3_Copy(position, ps->origin);
  }
  // G_GetGroundEntityMotion reads these same records for things resting on players, so it has to
  // run before this clear to see the frame's motion.
  G_ClearMoverPushes();
}

void G_PushRider(GameEntity* rider, GameEntity* m, const float* d, const float* r, float* out) {
  PlayerState* ps = G_GetClientOrAgentState(rider);
  // The output starts as the present position, so a rider without a player state is reported where
  // it stands.
  Vec3_Copy(rider->currentOrigin, out);
  if (!ps) return;
  const Bounds box = RiderBox(rider);
  MoverCarryRequest q{};
  q.box = &box;
  Vec3_Copy(m->currentOrigin, q.moverOrigin);
  Vec3_Copy(m->currentAngles, q.moverAngles);
  // The mover is expected to have moved already, and its old pose is worked back from the new one:
  // at x 110 with a displacement of 10 it came from x 100.
  Vec3_Sub(m->currentOrigin, d, q.moverOldOrigin);
  Vec3_Sub(m->currentAngles, r, q.moverOldAngles);
  Vec3_Copy(rider->currentOrigin, q.playerOrigin);
  q.moverEntity = m->s.number;
  q.moverModel = static_cast<int32_t>(BrushIndex(m));
  q.gameModule = GAME_MODULE_GAME;  // the server asks for the entity the rider is stuck in
  q.traceMask = rider->clipmask & ~kPusherBits;
  q.frameTime = G_RIDER_FRAME_TIME;
  q.riderKeepsOrientation = (ps->statusFlags & PSF_MOVER_PUSHED) ? 1 : 0;
  q.airborne = ps->groundEntityNum == ENTITYNUM_NONE ? 1 : 0;
  q.noUnstick = m->s.eType == ET_SCRIPTMOVER && (m->s.typeData[MOVER_TD_FLAGS] & MOVER_FLAG_NO_UNSTICK) ? 1 : 0;
  q.ps = ps;
  const int placed = BG_CarryPlayerWithMover(&q);
  // The result is taken over even when the placement failed; failure only adds the notify below.
  Vec3_Copy(q.resultOrigin, out);
  if (!placed) {
    if (MayBePushedOut(ps) && !q.blockedByBody) {
      G_NotifyUnresolvedCollision(m, rider, static_cast<int>(q.blockingEntity));
    }
    return;
  }
  // Only riders that are pushed, not those standing on the mover, are reported to it as
  // player_pushed, and only when its origin changed: pure rotation sends nothing.
  if (!(ps->statusFlags & PSF_MOVER_PUSHED) || !Scr_IsSystemActive()) return;
  float v[3];
  Vec3_Sub(q.moverOrigin, q.moverOldOrigin, v);
  if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) return;
  Vec3_Scale(v, G_PUSH_NOTIFY_SCALE, v);
  Scr_AddVector(v);
  Scr_PushEntity(rider);
  Scr_NotifyEntity(m, scr_const.player_pushed, 2);
}

void G_CheckRiderStuck(GameEntity* rider, PlayerState* ps) {
  GameEntity* m = G_GetMoverEntity(ps->moverEntityNum);
  if (!m || !MayBePushedOut(ps)) return;
  const Bounds box = RiderBox(rider);
  TraceResult tr;
  BG_TraceForModule(GAME_MODULE_GAME, &tr, rider->currentOrigin, rider->currentOrigin, &box, rider->s.number,
                    rider->clipmask & ~kGroundMaskDrop, MoverOption((ps->statusFlags & PSF_INSIDE_MOVER) != 0));
  // The whole trace must be solid, not just its start. The entity it hit is passed on so that the
  // notify can disregard invisible ones.
  if (tr.allSolid) G_NotifyUnresolvedCollision(m, rider, Trace_GetEntityHitId(&tr));
}

void G_NotifyUnresolvedCollision(GameEntity* m, GameEntity* rider, int other) {
  if (!Scr_IsSystemActive()) return;
  const PlayerState* ps = G_GetClientOrAgentState(rider);
  if (ps && ps->pm_type == PM_TYPE_NOCLIP_LEVEL) return;
  if (G_IsMoverNumber(other) && Entity(other)->s.eType == ET_INVISIBLE) return;
  // Two notifies follow, one to each party with the other as its argument. Scripts run by the
  // first may free either entity, so the second is sent only if both marks still hold.
  const GEntityMark moverMark = G_MarkEntity(m);
  const GEntityMark riderMark = G_MarkEntity(rider);
  Scr_PushEntity(m);
  Scr_NotifyEntity(rider, scr_const.unresolved_collision, 1);
  if (!G_MarkedEntityAlive(moverMark) || !G_MarkedEntityAlive(riderMark)) return;
  Scr_PushEntity(rider);
  Scr_NotifyEntity(m, scr_const.unresolved_collision, 1);
}

void G_UpdateRiderGround(GameEntity* ent, bool force) {
  PlayerState* ps = G_GetClientOrAgentState(ent);
  // A mantling player keeps the mover it has until the mantle ends.
  if (!ps || (ps->moveFlags & PMF_MANTLE)) return;
  if (ps->pm_type >= PM_TYPE_DEAD) {
    ps->statusFlags &= ~PSF_MOVER_PUSHED;
    ps->moverEntityNum = ENTITYNUM_NONE;
    return;
  }
  const int old = ps->moverEntityNum;
  // Unless link flag 0x4 is set, a tag-linked rider gets no mover of its own.
  if (IsTagLinked(ent) && !(ps->linkFlags & 0x4)) {
    ps->statusFlags &= ~PSF_MOVER_PUSHED;
    ps->moverEntityNum = ENTITYNUM_NONE;
    UpdateInsideBit(ent, ps);
    return;
  }
  // Must come before the fields are reset, because the choice reads the pushed bit of the last
  // update.
  const int c = GroundCandidate(ent, ps, force, old);
  ps->statusFlags &= ~PSF_MOVER_PUSHED;
  ps->moverEntityNum = ENTITYNUM_NONE;
  // Only a live script mover or vehicle becomes the ridden mover. Failing that, a player still
  // walking against the old mover keeps it in the pushed state; otherwise the rider has none.
  if (c >= 0 && c < ENTITYNUM_NONE && Entity(c)->inUse && G_IsMoverEntityType(Entity(c))) {
    ps->moverEntityNum = static_cast<int16_t>(c);
  } else if (old >= 0 && old < ENTITYNUM_WORLD && Entity(old)->inUse && WalksAgainst(ent, ps, Entity(old))) {
    // A client's linked vehicle would be chosen first: vehicles are not built yet.
    RideByPush(ps, old);
  }
  // Comes last because it tests against the mover just chosen.
  UpdateInsideBit(ent, ps);
}

// Returns 0 when a pose was found and 1, with zeroed outputs, when there is no mover, the reverse
// of the other int functions here.
int G_GetRidingMoverPose(const PlayerState* ps, float* origin, float* angles) {
  const GameEntity* m = G_GetMoverEntity(ps->moverEntityNum);
  if (!m) {
    Vec3_Set(origin, 0.0f, 0.0f, 0.0f);
    Vec3_Set(angles, 0.0f, 0.0f, 0.0f);
    return 1;
  }
  Vec3_Copy(m->currentOrigin, origin);
  Vec3_Copy(m->currentAngles, angles);
  return 0;
}

// On false the query's origin and angles are left unwritten. The box mode needs a client; the
// orientation mode answers with the brush model index, or 0 for other shapes.
bool G_EntityPoseCallback(int, int16_t entityNum, EntityPoseQuery* query) {
  if (entityNum < 0 || entityNum >= MAX_GENTITIES) return false;
  const GameEntity* ent = Entity(entityNum);
  if (!ent->inUse) return false;
  switch (query->mode) {
    case ENTITY_POSE_ORIENTATION:
      query->tail.word = BrushIndex(ent);
      break;
    case ENTITY_POSE_PLAYER_BOX:
      if (!ent->client) return false;
      BG_GetStandingBox(&ent->client->ps, &query->tail.box);
      break;
    default:
      return false;
  }
  Vec3_Copy(ent->currentAngles, query->angles);
  Vec3_Copy(ent->currentOrigin, query->origin);
  return true;
}

int G_GetGroundEntityMotion(GameEntity* ground, float* d, float* r) {
  Vec3_Set(d, 0.0f, 0.0f, 0.0f);
  Vec3_Set(r, 0.0f, 0.0f, 0.0f);
  // A player's motion is that of the push waiting for it, and counts only while it rides a mover.
  if (ground->s.eType == ET_PLAYER && ground->client) {
    const PendingMoverPush* push = G_GetPendingMoverPush(ground->s.number);
    if (!push || !G_IsMoverNumber(ground->client->ps.moverEntityNum)) return 0;
    Vec3_Copy(push->displacement, d);
    Vec3_Copy(push->rotation, r);
    return 1;
  }
  if (ground->s.eType == ET_SCRIPTMOVER) {
    const GameEntity* top = ground;
    // A linked mover is moved by its parents, so the motion is read from the top of the chain. The
    // entity count bounds the walk should the links form a loop.
    for (int i = 0; i < MAX_GENTITIES && IsTagLinked(top); i++) top = top->tagLink->parent;
    Vec3_Scale(top->s.pos.trDelta, G_RIDER_FRAME_TIME, d);
    Vec3_Scale(top->s.apos.trDelta, G_RIDER_FRAME_TIME, r);
    return 1;
  }
  // A vehicle moves by its record's velocities, which are not built yet.
  return 0;
}

// Returns 1 only when the entity was carried and relinked. A tag link takes precedence: its ground
// is dropped so that it is not moved twice.
int G_CarryOnGroundEntity(GameEntity* ent) {
  const int groundNum = ent->groundEntityNum;
  if (groundNum == ENTITYNUM_NONE) return 0;
  if (IsTagLinked(ent)) {
    SetGroundNone(ent);
    return 0;
  }
  GameEntity* ground = groundNum < ENTITYNUM_NONE ? Entity(groundNum) : nullptr;
  if (!ground || !ground->inUse) return 0;
  const bool translationOnly = IsRocket(ent);
  float d[3], r[3];
  if (!G_GetGroundEntityMotion(ground, d, r)) {
    // The player has no motion to pass on, so the entity looks for a mover underneath; rockets
    // take it as ground instead of being linked to it.
    if (ground->s.eType == ET_PLAYER) G_FindMoverBelow(ent, !translationOnly);
    return 0;
  }
  // The entity stays put but keeps its ground, so it is carried again once the motion resumes.
  if (Vec3_LengthSquared(d) < kMotionEpsilonSq && Vec3_LengthSquared(r) < kMotionEpsilonSq) return 0;
  GameEntity* carrier = ground;
  if (ground->s.eType == ET_PLAYER) {
    // Rotation must turn about the mover under the player, not about the player.
    carrier = G_GetMoverEntity(ground->client->ps.moverEntityNum);
    if (!carrier) return 0;
  }
  float from[3], to[3];
  Vec3_Copy(ent->currentOrigin, from);
  Vec3_Copy(from, to);
  if (translationOnly) {
    Vec3_Add(to, d, to);
  } else {
    BG_CarryPointWithMover(to, carrier->currentOrigin, carrier->currentAngles, r, d);
  }
  TraceResult tr;
  G_TraceBox(&tr, from, to, &kCarryBox, ent->s.number, G_CARRY_MASK);
  // Only the world stops the carry; a hit on another entity is ignored. The entity then rests at
  // the point of contact and no longer has a ground to follow.
  if (tr.fraction < 1.0f && Trace_GetEntityHitId(&tr) == ENTITYNUM_WORLD) {
    for (int i = 0; i < 3; i++) ent->currentOrigin[i] = from[i] + (to[i] - from[i]) * tr.fraction;
    SetGroundNone(ent);
    return 0;
  }
  Vec3_Copy(to, ent->currentOrigin);
  const float below[3] = {to[0], to[1], to[2] - G_CARRY_DROP};
  G_TraceBox(&tr, to, below, &kCarryBox, ent->s.number, G_CARRY_MASK);
  if (tr.fraction < 1.0f) {
    const int hit = Trace_GetEntityHitId(&tr);
    if (hit == ENTITYNUM_WORLD) {
      for (int i = 0; i < 3; i++) ent->currentOrigin[i] = to[i] + (below[i] - to[i]) * tr.fraction;
      SetGroundNone(ent);
      return 0;
    }
    // The entity has passed onto a different mover, which carries it from the next call on. With
    // nothing below, the present ground is kept.
    if (G_GetMoverEntity(hit) && Entity(hit) != carrier) ent->groundEntityNum = static_cast<uint16_t>(hit);
  }
  // The base is shifted by the distance moved, not overwritten, so its offset from the current
  // origin survives: a move from 104 to 109 takes a base of 100 to 105.
  for (int i = 0; i < 3; i++) ent->s.pos.trBase[i] += ent->currentOrigin[i] - from[i];
  SV_LinkEntity(ent);
  return 1;
}

// Returns 1 when a mover lies below, even if the entity was not put on it, and 0 when there is
// none or the entity is already linked.
int G_FindMoverBelow(GameEntity* ent, bool attach) {
  if (IsTagLinked(ent)) return 0;
  const float* o = ent->currentOrigin;
  // Starts one unit up so that a surface level with the origin is still hit.
  const float start[3] = {o[0], o[1], o[2] + 1.0f};
  const float end[3] = {o[0], o[1], o[2] - G_FIND_MOVER_DROP};
  TraceResult tr;
  G_TraceBox(&tr, start, end, nullptr, ent->s.number, G_CARRY_MASK);
  if (!G_TraceHitMover(&tr)) {
    SetGroundNone(ent);
    return 0;
  }
  GameEntity* mover = Entity(tr.hitId);
  if (attach) {
    float hit[3];
    for (int i = 0; i < 3; i++) hit[i] = start[i] + (end[i] - start[i]) * tr.fraction;
    Vec3_Copy(hit, ent->currentOrigin);
    Vec3_Copy(hit, ent->s.pos.trBase);
    G_EntityLinkTo(ent, mover, 0);
    // The link now does the carrying, so the ground is cleared.
    SetGroundNone(ent);
    return 1;
  }
  // Without attaching, only a mover at rest is taken as ground; for a moving one the entity's
  // ground stays unchanged.
  if (!G_MoverTrajectoriesIdle(mover)) return 1;
  ent->groundEntityNum = mover->s.number;
  return 1;
}
