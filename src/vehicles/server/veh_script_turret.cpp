// The vehicle methods that aim its turret, set its weapon and read its wheels, its definition and
// the tuning blocks of the types that carry one. Every argument is checked before anything
// changes; a refusal is a script error without text. Server thread only.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "collision/cm_trace.h"
#include "core/config/game_messages.h"
#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "game/g_entity.h"
#include "game/g_bullet.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_mover.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_taglink.h"
#include "game/g_trace.h"
#include "game/g_weapon_fire.h"
#include "game/g_weapon_name.h"
#include "game/g_utils.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_class.h"
#include "script/scr_vm.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_spawn.h"

namespace {

constexpr uint32_t VEH_AIM_CHECK_MASK = 0x801;
// Times up to this length count as no time, which keeps the division in SwayTo away from zero.
constexpr float VEH_BLEND_TIME_EPSILON = 0.00000012f;
// Upper limit for the sway scale and also for the type 12 and type 15 settings.
constexpr float VEH_SWAY_SCALE_MAX = 10.0f;

// The self when its definition is of the type, else null after the error.
Vehicle* SelfOfType(uint32_t entref, uint32_t type) {
  // Every access to a type's own block in these methods goes through this test, so a block is not
  // read or written on a vehicle of another type.
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (v && VEH_GetDef(v)->type != type) {
    Scr_Error();
    return nullptr;
  }
  return v;
}

// Returns void so that a void method can raise the error and leave in one statement, return
// Refuse().
void Refuse() { Scr_Error(); }

void ClearVec(float* v) { v[0] = v[1] = v[2] = 0.0f; }

// Sets the sway of a wave block toward scale over time seconds (at once for no time).
void SwayTo(VehicleWaveBlock* b, uint32_t n) {
  const float scale = Scr_GetFloat(0);
  const float time = n > 1 ? Scr_GetFloat(1) : 0.0f;
  // The scale test is the negation of the accepted range, so a NaN is refused along with values
  // outside 0 to 10.
  if (!(scale >= 0.0f && scale <= VEH_SWAY_SCALE_MAX) || time < 0.0f) {
    Refuse();
    return;
  }
  if (time > VEH_BLEND_TIME_EPSILON) {
    b->swayTarget = scale;
    // The rate is a size without sign, and the target tells which way to go: from a scale of 1 to
    // 3 over 4 seconds it is 0.5 per second, and from 3 to 1 it is the same.
    b->swayRate = std::fabs(scale - b->swayScale) / time;
  } else {
    // Setting scale and target alike with a zero rate also cancels a blend that was still running.
    b->swayScale = b->swayTarget = scale;
    b->swayRate = 0.0f;
  }
}

void PushArrayOfFloats(const float* values, int n) {
  Scr_MakeArray();
  for (int i = 0; i < n; i++) {
    // Append moves the value just pushed into the array, so every push needs its own append and
    // the script sees the values in index order.
    Scr_AddFloat(values[i]);
    Scr_AppendToArray();
  }
}

}  // namespace

VehicleWaveBlock* VEH_GetType12Block(uint32_t entref) {
  // The pointer leads into the vehicle record itself, so writes through it take effect at once and
  // it must not be kept beyond the life of the record.
  Vehicle* v = SelfOfType(entref, VEH_TYPE_WAVE_12);
  return v ? &v->type12Block : nullptr;
}

VehicleWaveBlock* VEH_GetType14Block(uint32_t entref) {
  Vehicle* v = SelfOfType(entref, VEH_TYPE_WAVE_14);
  return v ? &v->type14Block : nullptr;
}

VehicleType15Block* VEH_GetType15Block(uint32_t entref) {
  Vehicle* v = SelfOfType(entref, VEH_TYPE_WAVE_15);
  return v ? &v->type15Block : nullptr;
}

int VEH_ScrGetWheelArg(uint32_t n, const VehicleDef* def) {
  // A name's position here is the wheel index that is returned and then used on wheelSurface and
  // wheelSuspension, so the order must match those arrays.
  static const char* const kNames[VEH_WHEEL_COUNT] = {"front_left",  "front_right", "back_left",
                                                      "back_right",  "middle_left", "middle_right"};
  const char* name = Scr_GetString(n);
  const uint32_t type = def->type;
  // These three types take no wheel names at all, so even a valid name is refused.
  if (type == VEH_TYPE_PATH_ONLY || type == VEH_TYPE_STATIC || type == VEH_TYPE_HELICOPTER) {
    Refuse();
    return -1;
  }
  // The ground type has the first four wheels, so middle_left is refused there, while a tank gets
  // index 4 for it.
  const int wheels = type == VEH_TYPE_GROUND ? 4 : VEH_WHEEL_COUNT;
  // A null name skips the loop and ends in the refusal below. Callers treat any negative result as
  // already reported.
  for (int i = 0; name && i < wheels; i++) {
    if (std::strcmp(name, kNames[i]) == 0) return i;
  }
  Refuse();
  return -1;
}

int VEH_TurretCanSee(Vehicle* v, const float* point, bool trace, int ignore) {
  GameEntity* ent = v->ent;
  const VehicleDef* def = VEH_GetDef(v);
  float barrel[3];
  Mat33 base;
  // Gives the point the turret aims from and the axes its limits are measured in. The vehicle
  // needs a barrel bone for this, which GScr_VehTurretCanSee checks before calling.
  VEH_GetTurretFrame(v, barrel, base);
  float dir[3], local[3], angles[3];
  Vec3_Sub(point, barrel, dir);
  Vec3NormalizeTo(dir, dir);
  Mat33_TransformVector(dir, base, local);  // each component along one base axis
  Math_VectorToAngles(local, angles);
  // Angles are brought into the range around zero so that they can be compared with limits on both
  // sides: a yaw of 350 becomes -10 and is tested against the left limit.
  const float pitch = Math_AngleDelta(angles[0], 0.0f);
  const float yaw = Math_AngleDelta(angles[1], 0.0f);
  // Negative pitch is up. With turretPitchUp at 20, a point at pitch -25 is out of reach and one
  // at -15 is within it. A point exactly on a limit still counts.
  if (pitch < -def->turretPitchUp || pitch > def->turretPitchDown) return 0;
  if (yaw < -def->turretYawLeft || yaw > def->turretYawRight) return 0;
  // Without the trace the answer covers the turning limits alone, so a point behind a wall can
  // still give 1.
  if (!trace) return 1;
  // The trace runs from the barrel to the point and skips the vehicle itself and the entity named
  // by ignore.
  return G_PointTracePassed(barrel, point, ent->s.number, ignore, VEH_AIM_CHECK_MASK, nullptr) ? 1 : 0;
}

void GScr_VehSetTurretTargetVec(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  float point[3];
  Scr_GetVector(0, point);
  // A player at the controls aims the turret himself, so a script point is refused then, as it is
  // for a destroyed vehicle.
  if (v->driveState == VEH_DRIVE_PLAYER || v->ent->health <= 0) return Refuse();
  v->turretTargetActive = 1;
  // A point and an entity target exclude each other: this method clears the entity number and
  // handle, and GScr_VehSetTurretTargetEnt clears the point.
  v->turretTargetEnt = VEH_TARGET_NONE;
  EntHandle_SetEnt(&v->turretTargetHandle, nullptr);
  Vec3_Copy(point, v->turretTargetPos);
  ClearVec(v->turretTargetOffset);
}

void GScr_VehSetTurretTargetEnt(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  GameEntity* target = Scr_GetEntityArg(0);
  if (!target) return;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  if (Scr_GetNumParam() > 1) Scr_GetVector(1, offset);
  // Unlike the point version, this is accepted while a player drives. VEH_TurretFire then stops
  // aiming shots at turretTargetPos, because turretTargetEnt is set.
  if (v->ent->health <= 0) return Refuse();
  v->turretTargetActive = 1;
  v->turretTargetEnt = target->s.number;
  EntHandle_SetEnt(&v->turretTargetHandle, target);
  // The flag marks the target entity itself; GScr_VehClearTurretTarget does not take it off again.
  target->flags |= VEH_TARGETED_ENTITY_FLAG;
  Vec3_Copy(offset, v->turretTargetOffset);
  ClearVec(v->turretTargetPos);
}

void GScr_VehClearTurretTarget(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  // While a player drives, the active mark stays as it is; the stored target is cleared in either
  // case.
  if (v->driveState != VEH_DRIVE_PLAYER) v->turretTargetActive = 0;
  v->turretTargetEnt = VEH_TARGET_NONE;
  EntHandle_SetEnt(&v->turretTargetHandle, nullptr);
  ClearVec(v->turretTargetPos);
  ClearVec(v->turretTargetOffset);
}

void GScr_VehTurretCanSee(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  float point[3];
  Scr_GetVector(0, point);
  const uint32_t n = Scr_GetNumParam();
  const bool trace = n > 1 && Scr_GetInt(1) != 0;
  // By default no further entity is skipped. If a third argument is given but yields no entity,
  // the call ends without a result.
  int ignore = ENTITYNUM_NONE;
  if (n > 2) {
    const GameEntity* e = Scr_GetEntityArg(2);
    if (!e) return;
    ignore = e->s.number;
  }
  // A missing barrel bone is an error rather than a 0, so a script can tell it from a point that
  // is out of sight.
  if (v->tagBarrel < 0) return Refuse();
  Scr_AddInt(VEH_TurretCanSee(v, point, trace, ignore));
}

void GScr_VehSetTurretWeapon(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  v->ent->s.weapon = G_GetWeaponForName(Scr_GetString(0));
}

void GScr_VehTurretReady(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  if (v->driveState != VEH_DRIVE_PLAYER) return Refuse();
  // VEH_TurretFire stores the weapon's fire time in this delay, and the turret counts as ready
  // once it is down to zero.
  Scr_AddInt(v->turretFireDelay <= 0 ? 1 : 0);
}

void GScr_VehGetWheelSurface(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  const int wheel = VEH_ScrGetWheelArg(0, VEH_GetDef(v));
  if (wheel < 0) return;
  const uint32_t surface = v->wheelSurface[wheel];
  // Surface 0 stands for no surface and reads as none, as does a surface type without a name.
  const char* name = surface ? Com_GetSurfaceTypeName(static_cast<int>(surface)) : nullptr;
  Scr_AddString(name && name[0] ? name : "none");
}

void GScr_VehWheelTouches(uint32_t entref, uint32_t) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  const int wheel = VEH_ScrGetWheelArg(0, VEH_GetDef(v));
  if (wheel < 0) return;
  // A wheel touches while its suspension is compressed at all.
  Scr_AddInt(v->physVehicle && v->wheelSuspension[wheel] > 0.0f ? 1 : 0);
}

void GScr_VehGetExtraVector(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) Scr_AddVector(VEH_GetDef(v)->extraVector);
}

void GScr_VehGetExtraFloat(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) Scr_AddFloat(VEH_GetDef(v)->extraFloat);
}

void GScr_VehHasPhysics(uint32_t entref, uint32_t) {
  if (Vehicle* v = VEH_GetVehicleSelf(entref)) Scr_AddInt(static_cast<int32_t>(VEH_GetDef(v)->physics.enabled));
}

void GScr_VehSetType2Override(uint32_t entref, uint32_t) {
  Vehicle* v = SelfOfType(entref, VEH_TYPE_PATH_ONLY);
  if (!v) return;
  const float value = Scr_GetFloat(0);
  if (!(value >= 0.0f && value <= 1.0f)) return Refuse();
  // The value and its mark are written together: an override of 0 is valid, and just overrideSet
  // tells it from having no override.
  v->type2Block.override = value;
  v->type2Block.overrideSet = 1;
}

void GScr_VehClearType2Override(uint32_t entref, uint32_t) {
  Vehicle* v = SelfOfType(entref, VEH_TYPE_PATH_ONLY);
  if (!v) return;
  v->type2Block.override = 0.0f;
  v->type2Block.overrideSet = 0;
}

void GScr_VehSetType2Aim(uint32_t entref, uint32_t) {
  Vehicle* v = SelfOfType(entref, VEH_TYPE_PATH_ONLY);
  if (!v) return;
  float aim[3] = {0.0f, 0.0f, 0.0f};
  // Without an argument the aim becomes the zero vector and is still marked as set.
  if (Scr_GetNumParam() > 0) Scr_GetVector(0, aim);
  Vec3_Copy(aim, v->type2Block.aim);
  v->type2Block.aimSet = 1;
}

void GScr_VehSetType12Sway(uint32_t entref, uint32_t) {
  if (VehicleWaveBlock* b = VEH_GetType12Block(entref)) SwayTo(b, Scr_GetNumParam());
}

void GScr_VehSetType14Sway(uint32_t entref, uint32_t) {
  if (VehicleWaveBlock* b = VEH_GetType14Block(entref)) SwayTo(b, Scr_GetNumParam());
}

void GScr_VehSetType12Setting(uint32_t entref, uint32_t) {
  VehicleWaveBlock* b = VEH_GetType12Block(entref);
  if (!b) return;
  const float value = Scr_GetFloat(0);
  // Zero is allowed here, unlike for the type 15 setting, which has to be above it.
  if (!(value >= 0.0f && value <= VEH_SWAY_SCALE_MAX)) return Refuse();
  b->setting = value;
}

// The read-outs of the type 12 block: the first three one by one, then the sum of four more.
void GScr_VehType12Readout0(uint32_t entref, uint32_t) {
  if (VehicleWaveBlock* b = VEH_GetType12Block(entref)) Scr_AddFloat(b->values[0]);
}
void GScr_VehType12Readout1(uint32_t entref, uint32_t) {
  if (VehicleWaveBlock* b = VEH_GetType12Block(entref)) Scr_AddFloat(b->values[1]);
}
void GScr_VehType12Readout2(uint32_t entref, uint32_t) {
  if (VehicleWaveBlock* b = VEH_GetType12Block(entref)) Scr_AddFloat(b->values[2]);
}
void GScr_VehType12ReadoutSum(uint32_t entref, uint32_t) {
  if (VehicleWaveBlock* b = VEH_GetType12Block(entref)) {
    Scr_AddFloat(b->values[3] + b->values[4] + b->values[5] + b->values[6]);
  }
}

// The read-outs of the type 14 block, in the block's value order.
void GScr_VehType14ValueAndVector(uint32_t entref, uint32_t) {
  VehicleWaveBlock* b = VEH_GetType14Block(entref);
  if (!b) return;
  Scr_MakeArray();
  Scr_AddFloat(b->values[0]);
  Scr_AppendToArray();
  // A vector push reads three floats in a row, so this covers values 1 to 3, and the script gets
  // an array of one number and one vector.
  Scr_AddVector(&b->values[1]);
  Scr_AppendToArray();
}
void GScr_VehType14FourValues(uint32_t entref, uint32_t) {
  if (VehicleWaveBlock* b = VEH_GetType14Block(entref)) PushArrayOfFloats(&b->values[4], 4);
}
void GScr_VehType14MagnitudeAndVector(uint32_t entref, uint32_t) {
  VehicleWaveBlock* b = VEH_GetType14Block(entref);
  if (!b) return;
  Scr_MakeArray();
  // The same pair as GScr_VehType14ValueAndVector, but with the sign of the number dropped.
  Scr_AddFloat(std::fabs(b->values[0]));
  Scr_AppendToArray();
  Scr_AddVector(&b->values[1]);
  Scr_AppendToArray();
}
void GScr_VehType14Value(uint32_t entref, uint32_t) {
  if (VehicleWaveBlock* b = VEH_GetType14Block(entref)) Scr_AddFloat(b->values[8]);
}
void GScr_VehType14ValueAndFlag(uint32_t entref, uint32_t) {
  VehicleWaveBlock* b = VEH_GetType14Block(entref);
  if (!b) return;
  Scr_MakeArray();
  Scr_AddFloat(b->values[9]);
  Scr_AppendToArray();
  // The flag is kept as a float in the block; any value other than zero reads as 1.
  Scr_AddInt(b->values[10] != 0.0f ? 1 : 0);
  Scr_AppendToArray();
}

void GScr_VehType15Flag(uint32_t entref, uint32_t) {
  if (VehicleType15Block* b = VEH_GetType15Block(entref)) Scr_AddInt(static_cast<int32_t>(b->flag));
}
void GScr_VehSetType15Setting(uint32_t entref, uint32_t) {
  VehicleType15Block* b = VEH_GetType15Block(entref);
  if (!b) return;
  const float value = Scr_GetFloat(0);
  if (!(value > 0.0f && value <= VEH_SWAY_SCALE_MAX)) {
    Refuse();
    b->setting = 0.1f;  // what a run with errors let through is left with
    return;
  }
  b->setting = value;
}
void GScr_VehSetType15Flag2(uint32_t entref, uint32_t) {
  VehicleType15Block* b = VEH_GetType15Block(entref);
  if (!b) return;
  // The sense is reversed: a non-zero argument clears flag2 and zero sets it.
  b->flag2 = Scr_GetInt(0) != 0 ? 0 : 1;
}
void GScr_VehType15Readout0(uint32_t entref, uint32_t) {
  if (VehicleType15Block* b = VEH_GetType15Block(entref)) Scr_AddFloat(b->readouts[0]);
}
void GScr_VehType15Readout1(uint32_t entref, uint32_t) {
  if (VehicleType15Block* b = VEH_GetType15Block(entref)) Scr_AddFloat(b->readouts[1]);
}

int VEH_GetTurretFireTag(Vehicle* v, int flashIndex) {
  // An index outside the table and a flash bone the model lacks both end as -1 with one error, so
  // callers need a single test.
  const int bone = flashIndex >= 0 && flashIndex < VEH_FLASH_TAG_COUNT ? v->tagFlash[flashIndex] : -1;
  if (bone < 0) Scr_Error();
  return bone;
}

// Fires the vehicle's weapon in stages: check the vehicle and arguments, find the flash bones,
// shake the body, fire, then set the delay and tell the scripts. Arguments are a single-shot mark,
// target entity, target offset, recoil and a request for the current pose, all optional.
void VEH_TurretFire(uint32_t entref) {
  Vehicle* v = VEH_GetVehicleSelf(entref);
  if (!v) return;
  GameEntity* ent = v->ent;
  const WeaponValue weapon = ent->s.weapon;
  // The type is looked up for a real weapon alone; index 0 counts as no type and is refused on the
  // next line.
  const uint32_t kind = BG_GetWeaponIndex(weapon) ? BG_GetWeaponType(weapon, false) : WEAPTYPE_NONE;
  if (ent->health <= 0 || (kind != WEAPTYPE_BULLET && kind != WEAPTYPE_PROJECTILE)) return Refuse();
  const uint32_t n = Scr_GetNumParam();
  // Being defined is what counts, so even a 0 as the first argument asks for a single shot.
  const bool single = n > 0 && Scr_GetType(0) != VAR_UNDEFINED;
  const float recoil = n > 3 && Scr_GetType(3) != VAR_UNDEFINED ? Scr_GetFloat(3) : 1.0f;
  // A projectile goes for the target entity (at its offset) when one is given.
  WeaponLockOnTarget lockOn{};
  if (n > 1 && Scr_GetType(1) != VAR_UNDEFINED) {
    lockOn.entity = Scr_GetEntityArg(1);
    if (!lockOn.entity) return;
    lockOn.valid = true;
    if (n > 2 && Scr_GetType(2) != VAR_UNDEFINED) Scr_GetVector(2, lockOn.offset);
  }
  // The tags are read from this frame's skeleton unless the caller asks for the current pose.
  if (n > 4 && Scr_GetType(4) != VAR_UNDEFINED && Scr_GetInt(4) != 0) {
    // Dropping the calculated bones makes the lookups below work them out again, so this must come
    // before the first of them.
    if (DObj* obj = Com_GetServerDObjForEntity(ent)) DObj_ClearCalculated(obj);
  }
  const VehicleDef* def = VEH_GetDef(v);
  // These two types have no barrel to check or recoil from, but they still need a flash bone to
  // fire.
  const bool turretless = def->type == VEH_TYPE_PATH_ONLY || def->type == VEH_TYPE_HELICOPTER;
  if (!turretless && v->tagBarrel < 0) return Refuse();
  const bool paired = !single && def->pairedFire;
  // Paired fire switches between two pairs: with turretAltFlash at 0 it uses flash bones 0 and 1,
  // with 1 it uses 2 and 3. A single shot uses bone 0.
  const int first = paired && v->turretAltFlash ? 2 : 0;
  const int shots = paired ? 2 : 1;
  int tags[2] = {-1, -1};
  // All bones are found before the first shot, so a missing second one cannot leave a pair half
  // fired.
  for (int i = 0; i < shots; i++) {
    tags[i] = VEH_GetTurretFireTag(v, first + i);
    if (tags[i] < 0) return;
  }
  if (!turretless) {
    Mat43 barrel;
    G_GetEntityBoneTransform(ent, v->tagBarrel, barrel);
    // Row 0 of the bone matrix is the forward axis, so the shake pushes against the direction of
    // fire, with recoil as its strength.
    const float back[3] = {-barrel[0][0], -barrel[0][1], -barrel[0][2]};
    VEH_BodyShake(ent, back, recoil, 0.0f, 0.0f);
  }
  const GameEntity* owner = EntHandle_GetEnt(&ent->owner);
  GameEntity* launched = nullptr;
  for (int i = 0; i < shots; i++) {
    Mat43 tag;
    G_GetEntityBoneTransform(ent, tags[i], tag);
    float dir[3];
    Vec3_Copy(tag[0], dir);
    // A single shot from an owned vehicle is aimed from the muzzle at turretTargetPos, so it meets
    // the aim point although the muzzle sits off the barrel's line. Paired shots, a blocked turret
    // and an entity target keep the bone's own direction.
    if (!paired && owner && !v->turretBlocked && v->turretTargetEnt == VEH_TARGET_NONE) {
      Vec3_Sub(v->turretTargetPos, tag[3], dir);
      Vec3NormalizeTo(dir, dir);
    }
    WeaponFireParams params;
    G_InitWeaponFireParams(&params, weapon, false, 0);
    Vec3_Copy(tag[3], params.muzzle);
    // A blocked turret has its shot start further back along the line of fire, by turretPullBack.
    if (v->turretBlocked) Vec3_MA(params.muzzle, -v->turretPullBack, dir, params.muzzle);
    float angles[3];
    // The axes are rebuilt from the final direction, as those of the bone no longer fit once the
    // shot is aimed at the target point.
    Math_VectorToAngles(dir, angles);
    Math_AngleVectors(angles, params.forward, params.right, params.up);
    if (kind == WEAPTYPE_BULLET) {
      Bullet_FireWeapon(ent, 0.0f, &params, ent, false, G_GetLevel()->time, -1.0f);
    } else {
      const float still[3] = {0.0f, 0.0f, 0.0f};
      // The projectile starts without added velocity. The lock-on applies to projectiles and not
      // to bullets, and after a pair launched holds the second projectile.
      launched = G_FireProjectile(ent, weapon, 0.0f, &params, still, lockOn.valid ? &lockOn : nullptr, 0);
    }
  }
  G_AddEvent(ent, paired ? (first ? EV_FIRE_QUADBARREL_2 : EV_FIRE_QUADBARREL_1) : EV_SV_FIRE_WEAPON, 0);
  int32_t fireTime = 0, fireDelay = 0;
  BG_GetWeaponFireTiming(weapon, false, false, 1, &fireTime, &fireDelay);
  v->turretFireDelay = fireTime;
  // Switches after every firing, single shots included, so the next paired firing may use either
  // pair.
  v->turretAltFlash ^= 1u;
  // The notify can let script run that frees the vehicle, so the entity is marked beforehand and
  // the result is pushed just if it is still alive.
  const GEntityMark mark = G_MarkEntity(ent);
  // The name is the one parameter that the notify takes, so it is pushed right before it and the
  // method's own result comes after.
  Scr_PushWeaponName(weapon, false, false);
  Scr_NotifyEntity(ent, scr_const.weapon_fired, 1);
  if (launched && G_MarkedEntityAlive(mark)) Scr_AddEntityNum(launched->s.number, CLASS_NUM_ENTITY);
}

void GScr_VehTurretFire(uint32_t entref, uint32_t) { VEH_TurretFire(entref); }
