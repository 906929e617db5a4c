/*
 * Puts game entities into the world and takes them out again. Linking is a chain: the entity's
 * box, origin and angles give its absolute bounds, and those (or the reach of its model) give the
 * x, y rectangle stored in the area tree. On the way the packed box for clients is written and the
 * server physics body of a moving brush model is set or removed. The order inside SV_LinkEntity
 * matters, since each step reads what an earlier one stored in the entity. Changes to position,
 * angles, box or contents reach the tree through a relink.
 */
#include "collision/sv_world.h"

#include <algorithm>
#include <cmath>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "collision/cm_area.h"
#include "collision/cm_load.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_level.h"
#include "game/g_mover.h"
#include "game/g_records.h"
#include "physics/phys_entity_body.h"
#include "vehicles/veh_record.h"

namespace {

// Truncated and held in 1..255; boxes set by scripts may be anything, NaN included.
int32_t PackedByte(float value) {
  // Written as a negated comparison because every comparison with NaN is false, so NaN lands here
  // and does not reach the cast, which is undefined for it.
  if (!(value >= 1.0f)) return 1;
  if (value >= 255.0f) return 255;
  return static_cast<int32_t>(value);
}

// The box clients rebuild other entities' collision from: half width, depth below and height
// above the origin.
uint32_t PackedSolid(const GameEntity* ent) {
  if (ent->shapeKind == SV_SHAPE_BRUSH_MODEL) return SV_SOLID_BRUSH_MODEL;
  if (!(ent->contents & SV_PACKED_BOX_CONTENTS)) return 0;
  const Bounds& b = ent->box;
  const int32_t x = PackedByte(b.half[0]);
  const int32_t zd = PackedByte(b.centre[2] - b.half[2] + 1.0f);
  // The bias of 32 keeps tops slightly below the origin distinct: a top of 72 packs as 104 and a
  // top of -31 as 1. Tops from 223 up saturate at 255.
  const int32_t zu = PackedByte(b.centre[2] + b.half[2] + 32.0f);
  return static_cast<uint32_t>(zu << 16 | zd << 8 | x);
}

void SetAbsoluteBounds(GameEntity* ent) {
  const Bounds& box = ent->box;
  const float* origin = ent->currentOrigin;
  const float* angles = ent->currentAngles;
  Bounds* abs = &ent->absBounds;
  const bool turned = angles[0] != 0.0f || angles[1] != 0.0f || angles[2] != 0.0f;
  // Capsules stay upright whatever the entity's angles are, and the traces pass zero angles for
  // them, so the box is just moved to the origin.
  if (ent->shapeKind == SV_SHAPE_CAPSULE || !turned) {
    Vec3_Add(origin, box.centre, abs->centre);
    Vec3_Copy(box.half, abs->half);
  } else if (angles[0] == 0.0f && angles[2] == 0.0f) {
    // Pure yaw: the farthest corner sweeps a circle around the origin, so a square of that radius
    // holds the box at every yaw. A centred box with half sizes 30 and 40 gives 50. The centre
    // offset is folded into the radius, which is why only z keeps it.
    const float x = std::fabs(box.centre[0]) + box.half[0];
    const float y = std::fabs(box.centre[1]) + box.half[1];
    const float r = std::sqrt(x * x + y * y);
    Vec3_Set(abs->centre, origin[0], origin[1], origin[2] + box.centre[2]);
    Vec3_Set(abs->half, r, r, box.half[2]);
  } else {
    vec3_t reach;
    // With pitch or roll the corner can point anywhere, so a cube around the sphere of reach is
    // used. Half sizes 2, 3 and 6 give a radius of 7.
    for (int i = 0; i < 3; ++i) reach[i] = std::fabs(box.centre[i]) + box.half[i];
    const float r = Vec3_Length(reach);
    Vec3_Copy(origin, abs->centre);
    Vec3_Set(abs->half, r, r, r);
  }
  // One unit of margin on each side, so that the culls against these bounds do not drop a shape
  // that just touches.
  for (float& h : abs->half) h += 1.0f;
}

uint32_t ShapeContents(const GameEntity* ent) {
  switch (ent->shapeKind) {
    case SV_SHAPE_BRUSH_MODEL:
      return CM_GetInlineModelContents(ent->modelIndex);
    case SV_SHAPE_VOLUME:
      return CM_GetVolumeContents(ent->modelIndex);
    default:
      // Shapes without contents of their own set all bits, so the tree's shape mask lets them
      // through and the entity's own contents decide.
      return 0xFFFFFFFFu;
  }
}

bool KeepsKinematicBody(const GameEntity* ent) {
  if (ent->shapeKind != SV_SHAPE_BRUSH_MODEL || ent->modelIndex == 0) return false;
  if (ent->s.eType == ET_SCRIPTMOVER) return !G_ScriptMoverHasNoKinematicBody(ent);
  if (ent->s.eType == ET_VEHICLE) return !Veh_HasNoKinematicBody(ent->vehicle);
  return false;
}

// Velocities over the last level frame: the trajectories' own laws, or for the animated type
// the motion between the two frame times.
void FrameVelocities(const GameEntity* ent, float* linear, float* angular) {
  const GameLevelTime* level = G_LevelTime();
  const int32_t now = level->time;
  // Subtracted as unsigned so that wrapping is defined. A result below 1 leaves both velocities at
  // zero and avoids dividing by zero below.
  const int32_t dt = static_cast<int32_t>(static_cast<uint32_t>(now) -
                                          static_cast<uint32_t>(level->previousTime));
  vec3_t rates = {0.0f, 0.0f, 0.0f};
  Vec3_Set(linear, 0.0f, 0.0f, 0.0f);
  if (dt >= 1) {
    if (ent->s.pos.trType != TR_ANIMATED) {
      BG_EvaluateTrajectoryVelocity(&ent->s.pos, now, linear);
      BG_EvaluateTrajectoryVelocity(&ent->s.apos, now, rates);
    } else {
      const DObj* obj = Com_GetServerDObjForEntity(ent);
      vec3_t pos0, ang0, pos1, ang1;
      BG_EvaluateEntityPosAndAngles(&ent->s, obj, level->previousTime, pos0, ang0);
      BG_EvaluateEntityPosAndAngles(&ent->s, obj, now, pos1, ang1);
      for (int i = 0; i < 3; ++i) {
        // Times are in milliseconds and velocities per second: 10 units in a 50 ms frame give 200.
        linear[i] = (pos1[i] - pos0[i]) / static_cast<float>(dt) * 1000.0f;
        rates[i] = (ang1[i] - ang0[i]) / static_cast<float>(dt) * 1000.0f;
      }
    }
  }
  Math_AngleRatesToAngularVelocity(rates, ent->currentAngles, angular);
}

void LinkBox(const GameEntity* ent, float* mins, float* maxs) {
  const DObj* obj = (ent->svFlags & (SVF_HITBOX_SQUARE | SVF_COLLISION_PARTS))
                        ? Com_GetServerDObjForEntity(ent)
                        : nullptr;
  // Negative means no model reach applies. That covers entities without the flags and flagged ones
  // that have no DObj; both use the absolute bounds. Otherwise the rectangle is centred on the
  // origin, because model parts may stick out of the entity's box.
  float reach = -1.0f;
  if (obj && (ent->svFlags & SVF_HITBOX_SQUARE)) {
    reach = SV_HITBOX_SQUARE_HALF;
  } else if (obj) {
    reach = DObj_GetRadius(obj);
  }
  for (int i = 0; i < 2; ++i) {
    if (reach >= 0.0f) {
      mins[i] = ent->currentOrigin[i] - reach;
      maxs[i] = ent->currentOrigin[i] + reach;
    } else {
      mins[i] = ent->absBounds.centre[i] - ent->absBounds.half[i];
      maxs[i] = ent->absBounds.centre[i] + ent->absBounds.half[i];
    }
  }
}

}  // namespace

void SV_SnapAngles(float* angles) {
  for (int i = 0; i < 3; ++i) {
    // The nearest whole degree. 89.9995 is off by 0.0005, whose square is 2.5e-7, and becomes 90;
    // 89.99 is off by 0.01 and stays.
    const float r = std::floor(angles[i] + 0.5f);
    const float d = r - angles[i];
    if (d * d < 1.0000001e-6f) angles[i] = r;
  }
}

void SV_UpdateEntityPhysicsBody(GameEntity* ent) {
  const int number = ent->s.number;
  // Removing here as well as setting below lets the caller run this after any change: an entity
  // that no longer qualifies loses the body it had.
  if (!KeepsKinematicBody(ent) || !(ent->contents & SV_KINEMATIC_BODY_CONTENTS)) {
    Phys_RemoveEntityBody(PHYS_WORLD_SERVER, number);
    return;
  }
  quat_t orientation;
  Math_AnglesToUnitQuat(ent->currentAngles, orientation);
  vec3_t linear, angular;
  FrameVelocities(ent, linear, angular);
  Phys_SetEntityBodyCollisionModel(PHYS_WORLD_SERVER, number, ent->currentOrigin, orientation, linear,
                                   angular, ent->modelIndex, 0xFFFFFFFFu, ent->contents, 0);
}

void SV_LinkEntity(GameEntity* ent) {
  ent->s.esMember13 = static_cast<int32_t>(PackedSolid(ent));
  ent->s.esMember14 = ent->modelIndex;  // what clients draw: the model, or the brush model
  // Has to come before the bounds: SetAbsoluteBounds compares angles with exactly zero, and a
  // leftover pitch of 0.0005 would swell the box to the full sphere of its reach.
  SV_SnapAngles(ent->currentAngles);
  SetAbsoluteBounds(ent);
  ent->linked = 1;
  const uint32_t number = ent->s.number;
  // An entity that has lost its contents may still have a body and a tree link from an earlier
  // call, so both are dropped and not just skipped.
  if (ent->contents == 0) {
    Phys_RemoveEntityBody(PHYS_WORLD_SERVER, static_cast<int>(number));
    CM_UnlinkArea(number);
    return;
  }
  SV_UpdateEntityPhysicsBody(ent);
  float mins[2], maxs[2];
  LinkBox(ent, mins, maxs);
  CM_LinkArea(number, mins, maxs, ShapeContents(ent));
}

void SV_UnlinkEntity(GameEntity* ent) {
  // The absolute bounds and the packed box keep their last values; the flag tells whether the
  // entity is linked.
  ent->linked = 0;
  Phys_RemoveEntityBody(PHYS_WORLD_SERVER, ent->s.number);
  CM_UnlinkArea(ent->s.number);
}
