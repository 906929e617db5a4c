/*
 * Moves script-driven entities each frame and tells the entities they touch or carry.
 * G_UpdateMoverEntity picks the source of the motion: a vehicle's aim, an animation, a parent's
 * tag or the mover's own trajectories. Most of these go through G_PushMoverEntities, which settles
 * the displacement and rotation, and G_MoverPush, which applies them, relinks the mover and
 * records a pending push for each rider. Scripts can run inside notifies and reached handlers and
 * free the mover, so an entity mark is taken first and checked after each such step.
 */
#include "game/g_mover.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_trajectory.h"
#include "collision/cm_area.h"
#include "collision/sv_world.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_init.h"
#include "game/g_item.h"
#include "game/g_level.h"
#include "game/g_slide.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_utils.h"
#include "physics/phys_body.h"
#include "script/scr_vm.h"

namespace {

constexpr float kFrameRate = 20.0f;  // level frames per second: rates from one frame's motion
constexpr float kAimStartAhead = 30.0f;
constexpr float kAimRange = 8192.0f;
// The surface type is the six bits from bit 20 of a trace's surface flags.
constexpr uint32_t kSurfaceTypeShift = 20;
constexpr uint32_t kSurfaceTypeMask = 0x3F;
constexpr uint32_t kSurfaceWaterWaist = 21;
constexpr uint32_t kSurfaceWaterAnkle = 47;
constexpr uint32_t kSurfaceWaterKnee = 48;

// One pending push per rider, indexed by the rider's entity number. ENTITYNUM_NONE in moverNum
// marks an empty slot.
struct MoverGlobals {
  PendingMoverPush pushes[G_PENDING_PUSH_COUNT];
};
MoverGlobals s_mover;

const float kZero[3] = {0.0f, 0.0f, 0.0f};

bool IsCarrierType(const GameEntity* ent) { return ent->s.eType == ET_SCRIPTMOVER || ent->s.eType == ET_VEHICLE; }

bool IsTagLinked(const GameEntity* ent) { return ent->tagLink && ent->tagLink->parent; }

bool HasBrushModel(const GameEntity* ent) { return ent->shapeKind == SV_SHAPE_BRUSH_MODEL && ent->modelIndex != 0; }

GameEntity* TopParent(GameEntity* ent) {
  // A cycle cannot form through the linking code; the bound only keeps a broken record finite.
  for (int i = 0; i < MAX_GENTITIES && IsTagLinked(ent); i++) ent = ent->tagLink->parent;
  return ent;
}

bool BodyOf(const GameEntity* ent, wqBodyHandle* body) { return G_GetWeaponItemBody(ent, body); }

// Also false when the entity has no body, so a false result does not mean that something is
// moving.
bool BodyAtRest(const GameEntity* ent) {
  wqBodyHandle body;
  return BodyOf(ent, &body) && Phys_ObjIsAsleep(PHYS_WORLD_SERVER, body);
}

// The handler may run a script that frees the entity, so callers check their mark before using it
// again.
void CallReached(GameEntity* ent) {
  void (*reached)(GameEntity*) = G_GetEntityHandlers()[ent->handlerId].reached;
  if (reached) reached(ent);
}

// The end time itself counts as run out: a start of 1000 with a duration of 500 is over from 1500
// on. The sum is made in 64 bits so that a late start plus a long duration cannot overflow.
bool TrajectoryRanOut(const Trajectory& tr, int32_t time) {
  return tr.trType != TR_STATIONARY && int64_t{time} >= int64_t{tr.trTime} + tr.trDuration;
}

// Step 2 of the push: a body at rest on another mover joins it; a moving one drives the
// trajectories.
void FollowPhysicsBody(GameEntity* m) {
  if (BodyAtRest(m)) {
    const float end[3] = {m->s.pos.trBase[0], m->s.pos.trBase[1], m->s.pos.trBase[2] - m->absBounds.half[0]};
    TraceResult tr;
    G_TraceBox(&tr, m->currentOrigin, end, nullptr, m->s.number, G_MOVER_REST_MASK);
    const uint16_t hit = Trace_GetEntityHitId(&tr);
    if (tr.fraction < 1.0f && !tr.startSolid && !tr.allSolid && G_IsMoverNumber(hit)) {
      GameEntity* below = &G_GetEntities()[hit];
      if (IsCarrierType(below)) {
        // Linking comes before the stop, whose notify may run a script. From here on the mover
        // takes its pose from its parent, and G_PushMoverEntities sees it as linked.
        G_EntityLinkTo(m, below, 0);
        G_MoverStopPhysics(m);
        return;
      }
    }
  }
  wqBodyHandle body;
  if (!BodyOf(m, &body)) return;
  float position[3];
  Mat33 axis;
  Phys_ObjGetPositionAxis(PHYS_WORLD_SERVER, body, position, axis);
  // The body's pose becomes the trajectory base. With the interpolate type set below, the caller's
  // evaluation yields this pose, and the difference from the current one becomes the push.
  Vec3_Copy(position, m->s.pos.trBase);
  Math_AxisToAngles(axis, m->s.apos.trBase);
  m->s.pos.trType = TR_INTERPOLATE;
  m->s.apos.trType = TR_INTERPOLATE;
}

// Step 1 of the push: the mover's bounds, grown to hold its model's bounds.
Bounds PushBox(const GameEntity* m) {
  Bounds b = m->box;
  // Only script movers with an instance grow their box. On one axis, a box from -10 to 10 and a
  // model from 2 to 14 give -10 to 14, so centre 2 and half 12.
  const DObj* obj = m->s.eType == ET_SCRIPTMOVER ? Com_GetServerDObjForEntity(m) : nullptr;
  if (!obj) return b;
  XModelBounds model;
  DObj_GetBounds(obj, &model);
  float lo[3], hi[3];
  for (int i = 0; i < 3; i++) {
    lo[i] = std::min(b.centre[i] - b.half[i], model.centre[i] - model.halfSize[i]);
    hi[i] = std::max(b.centre[i] + b.half[i], model.centre[i] + model.halfSize[i]);
    b.centre[i] = (lo[i] + hi[i]) * 0.5f;
    b.half[i] = hi[i] - b.centre[i];
  }
  return b;
}

// Step 2: the world box of the mover where it stands, one unit larger.
Bounds WorldBox(const GameEntity* m, const Bounds& b, const float* rotation) {
  Bounds w;
  const float* a = m->currentAngles;
  if (a[0] == 0.0f && a[1] == 0.0f && a[2] == 0.0f && rotation[0] == 0.0f && rotation[1] == 0.0f &&
      rotation[2] == 0.0f) {
    for (int i = 0; i < 3; i++) {
      w.centre[i] = m->currentOrigin[i] + b.centre[i];
      w.half[i] = b.half[i] + 1.0f;
    }
    return w;
  }
  // Summing the absolute axis parts gives the upright box that encloses the turned one. With a yaw
  // of 90 and halves of 20, 5 and 10, the result is 6, 21 and 11, including the extra unit.
  Mat33 axis;
  Math_AnglesToAxis(a, axis);
  for (int i = 0; i < 3; i++) {
    w.centre[i] = m->currentOrigin[i] + b.centre[0] * axis[0][i] + b.centre[1] * axis[1][i] + b.centre[2] * axis[2][i];
    w.half[i] = std::fabs(axis[0][i]) * b.half[0] + std::fabs(axis[1][i]) * b.half[1] +
                std::fabs(axis[2][i]) * b.half[2] + 1.0f;
  }
  return w;
}

// Step 3: what the swept box meets, and the clients that ride the mover.
int GatherCandidates(GameEntity* m, const Bounds& box, const float* d, uint16_t* list) {
  // Covers the box at both ends of the move. With centre 0, half 10 and a displacement of 8, it
  // gets centre 4 and half 14, so it spans -10 to 18.
  Bounds swept;
  for (int i = 0; i < 3; i++) {
    swept.centre[i] = box.centre[i] + d[i] * 0.5f;
    swept.half[i] = box.half[i] + std::fabs(d[i]) * 0.5f;
  }
  // Taken out of the world so that the query does not list the mover itself. The caller must link
  // it again, which G_MoverPush does at the new place.
  SV_UnlinkEntity(m);
  int count = CM_AreaEntities(&swept, list, G_MOVER_CANDIDATES, G_MOVER_AREA_CONTENTS);
  const GameLevel* level = G_GetLevel();
  // Riders are added even when the swept box misses them. The check for a listed number keeps a
  // client from being handled twice.
  for (int c = 0; c < level->maxclients && c < MAX_GAME_CLIENTS && count < G_MOVER_CANDIDATES; c++) {
    const GameEntity* e = &G_GetEntities()[c];
    if (!e->inUse || !e->client || e->client->ps.moverEntityNum != m->s.number) continue;
    bool listed = false;
    for (int i = 0; i < count && !listed; i++) listed = list[i] == c;
    if (!listed) list[count++] = static_cast<uint16_t>(c);
  }
  return count;
}

// Step 5: entities on or against a moving brush mover hear about it, unless they hang under
// the same top parent. A script inside a notify may free the mover or any listed entity (and
// a full entity array hands a freed record out again at once): false when the mover went.
bool NotifyTouching(const GEntityMark& mover, const uint16_t* list, const uint32_t* useCounts, int count) {
  GameEntity* m = mover.ent;
  for (int i = 0; i < count; i++) {
    GameEntity* e = &G_GetEntities()[list[i]];
    // The use counts were taken before any script ran. A listed entity that has since been freed,
    // or whose record was handed out again, fails this check and hears nothing.
    if (!G_MarkedEntityAlive({e, useCounts[i]}) || e->s.eType == ET_PLAYER || e->s.eType == ET_AGENT) continue;
    if (IsTagLinked(e) && TopParent(e) == TopParent(m)) continue;
    Scr_PushEntity(m);
    Scr_NotifyEntity(e, scr_const.touching_platform, 1);
    if (!G_MarkedEntityAlive(mover)) return false;
  }
  return true;
}

// Boxes that only touch do not overlap. The negated comparison also turns a NaN coordinate into no
// overlap.
bool Overlaps(const Bounds& a, const Bounds& b) {
  for (int i = 0; i < 3; i++) {
    if (!(std::fabs(a.centre[i] - b.centre[i]) < a.half[i] + b.half[i])) return false;
  }
  return true;
}

// Step 6: the entities the push concerns.
bool KeepForPush(GameEntity* e, GameEntity* m, const Bounds& finalBox) {
  const uint8_t type = e->s.eType;
  if (type != ET_PLAYER && type != ET_ITEM && type != ET_MISSILE && type != ET_AGENT && !e->isWeaponItem) return false;
  // An entity that already names this mover as its reference or its ride is kept without a trace.
  // Others must be stuck in the mover at its new place, which is why G_MoverPush links the mover
  // there before calling this.
  if (e->s.refEntityNum == m->s.number) return true;
  if (e->client && e->client->ps.moverEntityNum == m->s.number) return true;
  return Overlaps(e->absBounds, finalBox) && G_TestEntityPosition(e, e->currentOrigin) == m;
}

}  // namespace

// Widens the box to a square footprint that is at least as tall as it is wide. Halves of 10, 16
// and 8 become 16, 16 and 16, while a height of 30 would stay 30.
Bounds G_SquareBox(const Bounds& b) {
  Bounds out = b;
  const float r = std::max(b.half[0], b.half[1]);
  out.half[0] = out.half[1] = r;
  out.half[2] = std::max(b.half[2], r);
  return out;
}

// Leaves out the numbers below FIRST_REUSED_ENTITY as well as the world and whatever lies above
// it.
bool G_IsMoverNumber(int entityNum) { return entityNum >= FIRST_REUSED_ENTITY && entityNum < ENTITYNUM_WORLD; }

GameEntity* G_GetMoverEntity(int entityNum) {
  if (!G_IsMoverNumber(entityNum)) return nullptr;
  GameEntity* e = &G_GetEntities()[entityNum];
  return e->inUse ? e : nullptr;
}

bool G_ScriptMoverHasNoKinematicBody(const GameEntity* ent) { return ent->noKinematicBody != 0; }

// Empty slots need an explicit mark, because the zero they start with is itself an entity number.
void G_ClearMoverPushes() {
  for (PendingMoverPush& p : s_mover.pushes) p.moverNum = ENTITYNUM_NONE;
}

PendingMoverPush* G_GetPendingMoverPush(int entityNum) {
  return entityNum >= 0 && entityNum < G_PENDING_PUSH_COUNT ? &s_mover.pushes[entityNum] : nullptr;
}

void G_UpdateMoverEntity(GameEntity* ent) {
  const GEntityMark mark = G_MarkEntity(ent);
  float oldOrigin[3], oldAngles[3];
  Vec3_Copy(ent->currentOrigin, oldOrigin);
  Vec3_Copy(ent->currentAngles, oldAngles);
  if (ent->s.typeData[MOVER_TD_FLAGS] & MOVER_FLAG_FOLLOW_VEHICLE_AIM) {
    G_MoverFollowVehicleAim(ent);
  } else {
    if (ent->s.pos.trType == TR_ANIMATED) {
      // A pause value of 1 or more is the time at which the animation is frozen; otherwise the
      // level time drives it.
      const int32_t paused = static_cast<int32_t>(ent->s.typeData[MOVER_TD_ANIM_PAUSE]);
      const int32_t time = paused >= 1 ? paused : G_GetLevel()->time;
      BG_EvaluateEntityPosAndAngles(&ent->s, Com_GetServerDObjForEntity(ent), time, ent->currentOrigin,
                                    ent->currentAngles);
      SV_LinkEntity(ent);
    } else if (!IsTagLinked(ent)) {
      // The zeros are placeholders: an unlinked mover has its motion worked out from its
      // trajectories inside the call.
      G_PushMoverEntities(ent, kZero, kZero);
    } else if (HasBrushModel(ent) && (ent->contents & G_MOVER_TOUCH_CONTENTS)) {
      G_UpdateLinkedEntity(ent);
      float d[3], r[3];
      Vec3_Sub(ent->currentOrigin, oldOrigin, d);
      Vec3_Sub(ent->currentAngles, oldAngles, r);
      // The tag link has already placed the mover at its new pose. It is put back because the push
      // starts from the old pose and adds the difference itself; otherwise the motion would be
      // applied twice.
      Vec3_Copy(oldOrigin, ent->currentOrigin);
      Vec3_Copy(oldAngles, ent->currentAngles);
      SV_LinkEntity(ent);
      G_PushMoverEntities(ent, d, r);
    } else {
      G_UpdateLinkedEntity(ent);
    }
    if (!G_MarkedEntityAlive(mark)) return;
    const uint32_t pt = ent->s.pos.trType, at = ent->s.apos.trType;
    if (pt <= TR_INTERPOLATE && at <= TR_INTERPOLATE) {
      // Riders and resting items read the speed of a mover that is placed each frame here.
      for (int i = 0; i < 3; i++) {
        // Three units in one frame give a rate of 60 units per second. A mover that stands still
        // gets 0, which clears the rate of its last move.
        ent->s.pos.trDelta[i] = (ent->currentOrigin[i] - oldOrigin[i]) * kFrameRate;
        ent->s.apos.trDelta[i] = (ent->currentAngles[i] - oldAngles[i]) * kFrameRate;
      }
    }
  }
  G_CallThinkIfDue(ent);
}

// The displacement and rotation arguments count only for a tag-linked mover. Any other mover gets
// them from its trajectories, its body or the slide move.
void G_PushMoverEntities(GameEntity* m, const float* displacement, const float* rotation) {
  const uint32_t type = m->s.pos.trType;
  if (type == 9 || type == 10 || type == TR_LINEAR_12 || type == TR_GRAVITY_13 || type == TR_STATIONARY_14) return;
  const GEntityMark mark = G_MarkEntity(m);
  if (m->physObjectId) {
    FollowPhysicsBody(m);
    if (!G_MarkedEntityAlive(mark)) return;
  }
  // Read after the physics step, which may just have linked the mover to a carrier.
  const bool linked = IsTagLinked(m);
  if (!linked) {
    if (m->s.pos.trType == TR_STATIONARY && m->s.apos.trType == TR_STATIONARY) return;
    if (m->flags & G_GAMEFLAG_SLIDE) {
      G_MoverSlide(m);
      return;
    }
  }
  if (linked) {
    G_MoverPush(m, displacement, rotation);
  } else {
    const int32_t time = G_GetLevel()->time;
    float origin[3], angles[3], d[3], r[3];
    // The push is the gap between where the trajectories say the mover should be now and where it
    // stands.
    BG_EvaluateTrajectory(&m->s.pos, time, origin);
    BG_EvaluateTrajectory(&m->s.apos, time, angles);
    Vec3_Sub(origin, m->currentOrigin, d);
    Vec3_Sub(angles, m->currentAngles, r);
    G_MoverPush(m, d, r);
  }
  if (!G_MarkedEntityAlive(mark)) return;
  if (m->physObjectId) {
    // Physics ends only after the push, so the body's final pose has been applied before the body
    // is released.
    if (BodyAtRest(m)) G_MoverStopPhysics(m);
    return;
  }
  if (linked) return;
  // The handler runs every frame while a trajectory stays run out: ending or chaining the
  // move is its task. A script inside it may free the mover.
  const int32_t time = G_GetLevel()->time;
  if (TrajectoryRanOut(m->s.pos, time)) {
    CallReached(m);
    if (!G_MarkedEntityAlive(mark)) return;
  }
  // Nothing touches the mover after this call, so no further mark check is needed.
  if (TrajectoryRanOut(m->s.apos, time)) CallReached(m);
}

// Applies one step of motion and handles what it meets. The order matters: candidates are gathered
// around the old pose, the mover is moved and linked, and only then are entities tested against
// it. The result is true even when a script freed the mover during the notifies.
bool G_MoverPush(GameEntity* m, const float* d, const float* r) {
  const GEntityMark mover = G_MarkEntity(m);
  const Bounds box = WorldBox(m, PushBox(m), r);
  uint16_t list[G_MOVER_CANDIDATES];
  uint32_t useCounts[G_MOVER_CANDIDATES];
  const int count = GatherCandidates(m, box, d, list);
  GameEntity* ents = G_GetEntities();
  // Taken before any script can run, so that later checks can tell a listed entity from another
  // one reusing its record.
  for (int i = 0; i < count; i++) useCounts[i] = ents[list[i]].useCount;
  Vec3_Add(m->currentOrigin, d, m->currentOrigin);
  Vec3_Add(m->currentAngles, r, m->currentAngles);
  SV_LinkEntity(m);

  if ((m->flags & EF_MOVED) && HasBrushModel(m) && (m->contents & G_MOVER_TOUCH_CONTENTS) && !m->physObjectId &&
      Scr_IsSystemActive()) {
    if (!NotifyTouching(mover, list, useCounts, count)) return true;
  }

  Bounds finalBox = box;
  // The box is only shifted by the displacement; its size stays that of the starting pose.
  Vec3_Add(box.centre, d, finalBox.centre);
  uint16_t kept[G_MOVER_CANDIDATES];
  int keptCount = 0;
  for (int i = 0; i < count; i++) {
    GameEntity* e = &ents[list[i]];
    if (G_MarkedEntityAlive({e, useCounts[i]}) && KeepForPush(e, m, finalBox)) kept[keptCount++] = list[i];
  }
  for (int i = 0; i < keptCount; i++) SV_UnlinkEntity(&ents[kept[i]]);
  for (int i = 0; i < keptCount; i++) {
    GameEntity* e = &ents[kept[i]];
    // Riders are not moved here. Clients and agents get the motion written to their pending slot
    // instead.
    if (G_HasClientOrAgent(e)) G_RecordMoverPush(e, m, d, r);
    SV_LinkEntity(e);
  }
  for (int i = 0; i < keptCount; i++) SV_LinkEntity(&ents[kept[i]]);
  return true;
}

void G_RecordMoverPush(GameEntity* rider, GameEntity* m, const float* d, const float* r) {
  PlayerState* ps = G_GetClientOrAgentState(rider);
  PendingMoverPush* push = G_GetPendingMoverPush(rider->s.number);
  if (!ps || !push) return;
  const bool held = (ps->moveFlags & PMF_MANTLE) != 0;
  const bool ridesReal = G_IsMoverNumber(ps->moverEntityNum);
  // A mantling player who is on no mover is left alone.
  if (held && !ridesReal) return;
  if (ridesReal && ps->moverEntityNum != m->s.number) {
    // A rider changes movers only if its present one is at rest, judged by the rates that
    // G_UpdateMoverEntity writes. The pushed flag is raised when the mover is new to the rider and
    // no mantle is under way; a further push by the same mover just refreshes the slot.
    const GameEntity* other = &G_GetEntities()[ps->moverEntityNum];
    // The rider stays with the moving entity it rides.
    if (Vec3_LengthSquared(other->s.pos.trDelta) >= G_MOVER_RATE_EPSILON_SQ ||
        Vec3_LengthSquared(other->s.apos.trDelta) >= G_MOVER_RATE_EPSILON_SQ) {
      return;
    }
    if (!held) ps->statusFlags |= PSF_MOVER_PUSHED;
  } else if (!ridesReal && !held) {
    ps->statusFlags |= PSF_MOVER_PUSHED;
  }
  ps->moverEntityNum = static_cast<int16_t>(m->s.number);
  // One slot holds one push, so a later accepted push replaces an earlier one.
  Vec3_Copy(d, push->displacement);
  Vec3_Copy(r, push->rotation);
  push->moverNum = m->s.number;
}

// Returns the entity that the given one is stuck in at the point, or null when it is free. Start
// and end are the same, so only the solid flags count and the fraction is not read.
GameEntity* G_TestEntityPosition(GameEntity* ent, const float* point) {
  uint32_t mask = ent->clipmask;
  if (mask == 0) {
    mask = G_MOVER_TEST_DEFAULT_MASK;
  } else if (ent->contents & 0x4000000u) {
    return nullptr;
  }
  const Bounds box = G_SquareBox(ent->box);
  uint16_t pass = ent->s.number;
  if (ent->s.eType == ET_MISSILE) {
    const GameEntity* owner = EntHandle_GetEnt(&ent->owner);
    // A missile's trace skips its owner instead of the missile itself, and skips nobody when the
    // owner is gone.
    pass = owner ? owner->s.number : ENTITYNUM_NONE;
  }
  TraceResult tr;
  G_TraceBox(&tr, point, point, &box, pass, mask);
  if (!tr.startSolid && !tr.allSolid) return nullptr;
  const uint16_t hit = Trace_GetEntityHitId(&tr);
  return hit < ENTITYNUM_NONE ? &G_GetEntities()[hit] : nullptr;
}

void G_MoverSlide(GameEntity* m) {
  const GameLevel* level = G_GetLevel();
  uint32_t mask = G_MOVER_SLIDE_MASK;
  for (const GameEntity* c = m->firstChild; c; c = c->tagLink ? c->tagLink->nextSibling : nullptr) {
    // Drops the contents of everything linked to the mover, so that it does not collide with what
    // it carries. A dropped bit is ignored on all other entities too.
    mask &= ~c->contents;
  }
  SlideMoveParams p{};
  // Level times are in milliseconds, so a frame of 50 gives 0.05 seconds.
  p.frameTime = static_cast<float>(level->time - level->previousTime) * 0.001f;
  p.gravity = 1;
  // Origin and velocity are passed as pointers into the entity, so the slide move updates the
  // mover in place.
  p.origin = m->currentOrigin;
  p.velocity = m->slideVelocity;
  p.box = m->slideBox;
  p.passEntity = m->s.number;
  p.clipMask = mask;
  p.clip = PM_ClipAgainstPlane;
  G_StepSlideMove(&p);
  // Slide mode interpolates: clients read the base.
  Vec3_Copy(m->currentOrigin, m->s.pos.trBase);
  if (m->linked) SV_LinkEntity(m);
}

void G_MoverStopPhysics(GameEntity* m) {
  G_ReleaseWeaponItemBody(m);
  BG_SetPosTrajectoryType(&m->s.pos, TR_STATIONARY);
  BG_SetAposTrajectoryType(&m->s.apos, TR_STATIONARY);
  // The notify comes last, so a script sees the mover already stationary and without its body. The
  // script may free the mover, so callers check their mark.
  if (Scr_IsSystemActive()) Scr_NotifyEntity(m, scr_const.physics_finished, 0);
}

void G_UpdateMovedFlag(GameEntity* ent, const float* oldOrigin, const float* oldAngles) {
  // Vehicles keep their previous pose in their vehicle record, which is not built yet: the
  // pose before the frame stands in for it.
  float d = 0.0f, a = 0.0f;
  for (int i = 0; i < 3; i++) {
    d += (ent->currentOrigin[i] - oldOrigin[i]) * (ent->currentOrigin[i] - oldOrigin[i]);
    a += (ent->currentAngles[i] - oldAngles[i]) * (ent->currentAngles[i] - oldAngles[i]);
  }
  // Both sums are squared lengths, compared with a squared limit to avoid a root. G_MoverPush
  // notifies touching entities only while this flag is set.
  if (d > G_MOVED_EPSILON_SQ || a > G_MOVED_EPSILON_SQ) {
    ent->flags |= EF_MOVED;
  } else {
    ent->flags &= ~EF_MOVED;
  }
}

void G_MoverFollowVehicleAim(GameEntity* ent) {
  const int named = ent->s.otherEntityNum;
  if (named < 0 || named >= ENTITYNUM_WORLD) return;
  GameEntity* aim = &G_GetEntities()[named];
  if (!aim->inUse) return;
  // Climbs the tag links from the aiming entity to the vehicle that carries it. If there is none,
  // the function returns with the mover unchanged.
  GameEntity* vehicle = aim;
  for (int i = 0; i < MAX_GENTITIES && vehicle; i++) {
    if (vehicle->s.eType == ET_HELICOPTER || vehicle->s.eType == ET_VEHICLE) break;
    vehicle = IsTagLinked(vehicle) ? vehicle->tagLink->parent : nullptr;
  }
  if (!vehicle || (vehicle->s.eType != ET_HELICOPTER && vehicle->s.eType != ET_VEHICLE)) return;
  float forward[3], start[3], end[3];
  const float yawOnly[3] = {0.0f, vehicle->currentAngles[YAW], 0.0f};
  Math_AngleVectors(yawOnly, forward, nullptr, nullptr);
  // The trace starts ahead of the vehicle along its yaw alone, while the direction comes from the
  // aiming entity's full angles.
  Vec3_MA(vehicle->currentOrigin, kAimStartAhead, forward, start);
  Math_AngleVectors(aim->currentAngles, forward, nullptr, nullptr);
  Vec3_MA(start, kAimRange, forward, end);
  TraceResult tr;
  G_TraceBox(&tr, start, end, nullptr, vehicle->s.number, G_MASK_THIRD_PERSON_AIM);
  float result[3];
  if (tr.startSolid || tr.allSolid) {
    Vec3_Copy(start, result);
  } else {
    // Stops one unit short of the hit, as 1 / 8192 of the range is one unit. A fraction of 0.5
    // gives 4095 units instead of 4096, and the lower limit keeps a very close hit from landing
    // behind the start.
    const float f = std::max(0.0f, tr.fraction - 1.0f / kAimRange);
    for (int i = 0; i < 3; i++) result[i] = start[i] + (end[i] - start[i]) * f;
  }
  // With no rate and no duration, the base alone carries the position, rewritten on each call.
  ent->s.pos.trType = TR_INTERPOLATE;
  ent->s.pos.trTime = 0;
  ent->s.pos.trDuration = 0;
  Vec3_Set(ent->s.pos.trDelta, 0.0f, 0.0f, 0.0f);
  Vec3_Copy(result, ent->s.pos.trBase);
  Vec3_Copy(result, ent->currentOrigin);
  const uint32_t surface = (tr.surfaceFlags >> kSurfaceTypeShift) & kSurfaceTypeMask;
  // Taken by reference, so the water bit changes in the entity state while the other mover flags
  // stay as they are.
  uint32_t& flags = ent->s.typeData[MOVER_TD_FLAGS];
  if (surface == kSurfaceWaterWaist || surface == kSurfaceWaterAnkle || surface == kSurfaceWaterKnee) {
    flags |= MOVER_FLAG_AIM_ON_WATER;
  } else {
    flags &= ~MOVER_FLAG_AIM_ON_WATER;
  }
}
