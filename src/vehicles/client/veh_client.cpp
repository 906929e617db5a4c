/*
 * Holds the client side of vehicles: a table of slots per local client, which a vehicle entity
 * finds through bits packed into its networked state, and one definition table shared by the local
 * clients. VEH_ClientAddEntity drives a frame: it claims the slot if another entity held it, poses
 * the bones, then refreshes frame time, velocities and tread scroll. The remaining functions read
 * those slots for vision sets, enemy tests and archiving. VEH_ClientInit has to run first, because
 * a zeroed slot would look as if it belonged to entity 0.
 */
#include "vehicles/veh_client.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_trajectory.h"
#include "cgame/art/cg_vision_set.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_link.h"
#include "cgame/killcam/cg_killcam.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "core/math/math_vector.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "script/scr_stringlist.h"
#include "vehicles/veh_audio.h"
#include "vehicles/veh_camera.h"
#include "vehicles/veh_record.h"

// Slots refer to these by index, so replacing an entry changes the definition of live vehicles at
// their next lookup. Entry 0 stays null and stands for no definition.
const VehicleDef* g_clientVehicleDefs[VEH_CLIENT_DEFS];

namespace {

constexpr int VEH_CLIENT_CS_FIRST = 2264;  // + definition index 1..63
constexpr uint32_t VEH_STATE_BITS = 0x1FF;
constexpr uint32_t VEH_CLIENT_SETTING_FLAGS = 0x4;

// Shares its order with s_wheelJoints: index i must name the same wheel in both, since one loop
// resolves the two lists together.
const char* const s_wheelTags[VEH_CLIENT_WHEELS] = {
    "tag_wheel_front_left", "tag_wheel_front_right", "tag_wheel_back_left",
    "tag_wheel_back_right", "tag_wheel_middle_left", "tag_wheel_middle_right",
};
const char* const s_wheelJoints[VEH_CLIENT_WHEELS] = {
    "left_wheel_01_jnt", "right_wheel_01_jnt", "left_wheel_02_jnt",
    "right_wheel_02_jnt", "left_wheel_03_jnt", "right_wheel_03_jnt",
};
const char* const s_rotorBones[VEH_CLIENT_ROTOR_BONES] = {
    "bl_rotor1", "bl_rotor2", "bl_rotor3", "br_rotor1", "br_rotor2", "br_rotor3",
    "fl_rotor1", "fl_rotor2", "fl_rotor3", "fr_rotor1", "fr_rotor2", "fr_rotor3",
};

struct VehClientGlobals {
  // Indexed by the low three bits of an entity's vehicle word, so there must be at least eight
  // slots for each client.
  ClientVehicle slots[CG_MAX_LOCAL_CLIENTS][VEH_CLIENT_SLOTS];
  int visionVehicle[CG_MAX_LOCAL_CLIENTS];  // entity number of last frame's ridden vehicle, -1 none
  // True while a set applied by VEH_UpdateVisionSet is in force, so leaving a vehicle that had
  // none does not reset the view.
  bool visionApplied[CG_MAX_LOCAL_CLIENTS];
};
VehClientGlobals s_vc;

// Maps a full turn to 65536 steps, and the mask wraps what lies outside it: 90 gives 16384, -90
// gives 49152 and 360 gives 0.
uint16_t Angle16(float degrees) {
  return static_cast<uint16_t>(static_cast<int32_t>(std::lround(degrees * 65536.0f / 360.0f)) & 0xFFFF);
}

// Copies the bits instead of converting the value; memcpy does this without breaking the aliasing
// rules.
float WordFloat(uint32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof(f));
  return f;
}

// Returns null for a null slot, an index out of range or a definition that is not loaded, so
// callers must test the result.
const VehicleDef* SlotDef(const ClientVehicle* v) {
  return v && v->defIndex < VEH_CLIENT_DEFS ? g_clientVehicleDefs[v->defIndex] : nullptr;
}

uint32_t VehicleWord(const ClientEntity* cent) { return cent->currentState.typeData[VEH_ES_VEHICLE]; }

bool IsVehicleType(uint32_t eType) { return eType == ET_HELICOPTER || eType == ET_VEHICLE; }

void ResetBones(ClientVehicleBones* b) {
  b->tagBody = b->tagTurret = b->tagBarrel = VEH_BONE_UNRESOLVED;
  std::memset(b->wheelTags, VEH_BONE_UNRESOLVED, sizeof(b->wheelTags));
  std::memset(b->wheelJoints, VEH_BONE_UNRESOLVED, sizeof(b->wheelJoints));
  std::memset(b->rotorBones, VEH_BONE_UNRESOLVED, sizeof(b->rotorBones));
  b->rotorTilt[0] = b->rotorTilt[1] = VEH_ROTOR_TILT_LEVEL;
  b->rotorValid = 0;
}

// A missing model, a name absent from the string table or a bone the model lacks all give
// VEH_BONE_UNRESOLVED, even if the cached index was good before.
uint8_t Bone(DObj* obj, const char* name, uint8_t cached) {
  const uint32_t id = SL_FindString(name);
  uint8_t index = cached;
  return obj && id && DObj_GetBoneIndex(obj, id, &index) ? index : VEH_BONE_UNRESOLVED;
}

// Velocities from the last two snapshots, in the vehicle's axes; slow components read 0.
void UpdateVelocities(int localClient, ClientEntity* cent, ClientVehicle* v) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  // Without both snapshots there is nothing to measure, and the previous velocities stay as they
  // are.
  if (!cg || !cg->currentSnapshot || !cg->nextSnapshot) return;
  const int32_t t0 = cg->currentSnapshot->serverTime, t1 = cg->nextSnapshot->serverTime;
  const float dt = static_cast<float>(t1 - t0) / 1000.0f;
  if (dt <= 0.0f) {
    // When both pointers name the same snapshot the last velocities are kept; two different
    // snapshots with no time between them would divide by zero, so motion is set to zero instead.
    if (cg->nextSnapshot != cg->currentSnapshot) {
      Vec3_Set(v->localVel, 0.0f, 0.0f, 0.0f);
      Vec3_Set(v->angVel, 0.0f, 0.0f, 0.0f);
    }
    return;
  }
  float p0[3], p1[3], a0[3], a1[3], vel[3], axis[3][3];
  // The older state is evaluated at the older time and the newer state at the newer one, so the
  // difference spans exactly dt: 10 units over 50 ms is 200 units per second.
  BG_EvaluateTrajectory(&cent->prevState.pos, t0, p0);
  BG_EvaluateTrajectory(&cent->currentState.pos, t1, p1);
  BG_EvaluateTrajectory(&cent->prevState.apos, t0, a0);
  BG_EvaluateTrajectory(&cent->currentState.apos, t1, a1);
  for (int k = 0; k < 3; k++) vel[k] = (p1[k] - p0[k]) / dt;
  Math_AnglesToAxis(a1, axis);
  for (int k = 0; k < 3; k++) {
    const float c = Vec3_Dot(vel, axis[k]);
    // The threshold applies to one axis at a time, so a fast forward speed survives while a slight
    // sideways drift is dropped. Angular velocity has no such threshold.
    v->localVel[k] = std::fabs(c) < VEH_CLIENT_MIN_SPEED ? 0.0f : c;
    v->angVel[k] = (a1[k] - a0[k]) / dt;
  }
}

// The five angles lie in the state words as float bits: previous + the wrapped change x fraction.
uint16_t LerpWord(int localClient, const ClientEntity* cent, int word) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  // Without client globals the fraction is 1, which yields the newest angle.
  const float f = cg ? cg->snapshotLerpFraction : 1.0f;
  const float a = WordFloat(cent->prevState.typeData[word]), b = WordFloat(cent->currentState.typeData[word]);
  // Going from 350 to 10 degrees at fraction 0.5 adds half of +20, giving 360, which Angle16
  // stores as 0. A plain blend would swing through 180.
  return Angle16(a + Math_AngleDelta(b, a) * f);
}

}  // namespace

void VEH_RegisterClientSettings() {
  // The 2000 default is repeated as the fallback in VEH_ClientUpdateBones; change both together.
  Dvar_RegisterFloat(VEH_DVAR_CLIENT_DETAIL_DISTANCE, "", 2000.0f, 0.0f, FLT_MAX, VEH_CLIENT_SETTING_FLAGS);
  Dvar_RegisterFloat(VEH_DVAR_CLIENT_UNUSED_DISTANCE, "", 1000.0f, 0.0f, FLT_MAX, VEH_CLIENT_SETTING_FLAGS);
  Dvar_RegisterBool(VEH_DVAR_CLIENT_UNUSED_FLAG, "", false, VEH_CLIENT_SETTING_FLAGS);
  VEH_RegisterCameraSettings();
  VEH_RegisterAudioSettings();
}

void VEH_ClientInit(int localClient) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return;
  for (int i = 0; i < VEH_CLIENT_SLOTS; i++) {
    ClientVehicle& v = s_vc.slots[localClient][i];
    v = {};
    v.slot = static_cast<uint32_t>(i);
    // Clearing leaves 0 here, which is a possible entity number, so a free slot is marked with -1.
    v.entityNum = -1;
    ResetBones(&v.bones);
  }
  s_vc.visionVehicle[localClient] = -1;
  s_vc.visionApplied[localClient] = false;
  VEH_CameraReset(localClient);
  VEH_CameraClearTunables();
}

const VehicleDef* VEH_FindDef(const char* name) {
  return static_cast<const VehicleDef*>(DB_FindXAssetHeader(ASSET_TYPE_VEHICLE, name, 1));
}

// An index outside the table, or 0, is ignored. A null or empty name clears the entry, so a
// configstring that has been emptied drops its definition.
void VEH_ClientSetDef(const char* name, int index) {
  if (index <= 0 || index >= VEH_CLIENT_DEFS) return;
  g_clientVehicleDefs[index] = name && name[0] ? VEH_FindDef(name) : nullptr;
}

void VEH_ClientLoadDefs() {
  g_clientVehicleDefs[0] = nullptr;
  for (int i = 1; i < VEH_CLIENT_DEFS; i++) VEH_ClientSetDef(CL_GetConfigstring(0, VEH_CLIENT_CS_FIRST + i), i);
}

// Picks the slot the entity's state asks for without checking who holds it; until
// VEH_ClientVehicleNew has run, it may still describe another vehicle. A word of 42 means slot 2
// (42 & 7) and definition 5 (42 >> 3).
ClientVehicle* VEH_GetClientVehicle(int localClient, const ClientEntity* cent) {
  if (!cent || localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return nullptr;
  return &s_vc.slots[localClient][VehicleWord(cent) & 7];
}

// Searches by holder instead, so it finds just the slots already claimed by that entity. Negative
// numbers are refused because free slots hold -1 and would match.
ClientVehicle* VEH_GetClientVehicle(int localClient, int entityNum) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || entityNum < 0) return nullptr;
  for (ClientVehicle& v : s_vc.slots[localClient]) {
    if (v.entityNum == entityNum) return &v;
  }
  return nullptr;
}

ClientVehicle* VEH_GetClientVehicleBySlot(int localClient, int slot) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || slot < 0 || slot >= VEH_CLIENT_SLOTS) return nullptr;
  return &s_vc.slots[localClient][slot];
}

const VehicleDef* VEH_GetClientVehicleDef(int slot) {
  const ClientVehicle* v = VEH_GetClientVehicleBySlot(0, slot);
  return SlotDef(v);
}

const ClientVehicleDef* VEH_GetClientVehicleDef(const ClientVehicle* vehicle) { return vehicle ? vehicle->def : nullptr; }

// A claimed slot is not enough: the entity must also be in the next snapshot and still be a
// vehicle, as its number may have passed to something else.
bool VEH_ClientIsVehicleValid(int localClient, int slot) {
  const ClientVehicle* v = VEH_GetClientVehicleBySlot(localClient, slot);
  if (!v || v->entityNum < 0) return false;
  const ClientEntity* cent = CG_GetClientEntity(localClient, v->entityNum);
  return cent && (cent->flags & CG_ENTITY_IN_NEXT_SNAPSHOT) && IsVehicleType(cent->currentState.eType);
}

void VEH_ClientVehicleNew(int localClient, ClientEntity* cent) {
  ClientVehicle* v = VEH_GetClientVehicle(localClient, static_cast<const ClientEntity*>(cent));
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  if (!v || !cg) return;
  // The slot number is the slot's own identity, not the vehicle's, so it is carried across the
  // clear.
  const uint32_t slot = v->slot;
  *v = {};
  v->slot = slot;
  v->defIndex = (VehicleWord(cent) >> 3) & 63;
  v->entityNum = static_cast<int16_t>(cent->currentState.number);
  // Starting the clock now makes the first frame's frameMsec 0, so treads do not jump on the frame
  // a vehicle appears.
  v->lastTime = cg->time;
  v->localClient = static_cast<uint32_t>(localClient);
  v->ownerClient = static_cast<int32_t>(cent->currentState.typeData[VEH_ES_OWNER_CLIENT]);
  v->flags = cent->currentState.typeData[VEH_ES_FLAGS] & VEH_STATE_BITS;
  ResetBones(&v->bones);
  VehicleAudio_Reset(v);
}

// Bone indexes depend on the model, so this drops them for all local clients; the next
// VEH_ClientUpdateBones looks them up again.
void VEH_ClientResetBones(ClientEntity* cent) {
  for (int lc = 0; lc < CG_MAX_LOCAL_CLIENTS; lc++) {
    if (ClientVehicle* v = VEH_GetClientVehicle(lc, static_cast<int>(cent->currentState.number))) ResetBones(&v->bones);
  }
}

// Frees the slot for all local clients. The -1 makes VEH_ClientAddEntity see a mismatch and set
// the slot up afresh for its next holder.
void VEH_ClientVehicleRemoved(int entityNum) {
  for (int lc = 0; lc < CG_MAX_LOCAL_CLIENTS; lc++) {
    if (ClientVehicle* v = VEH_GetClientVehicle(lc, entityNum)) {
      const uint32_t slot = v->slot;
      *v = {};
      v->slot = slot;
      v->entityNum = -1;
      ResetBones(&v->bones);
    }
  }
}

// Fills the pose from the networked angles, then adds wheels or rotors. It runs before
// VEH_ClientAddEntity refreshes frameMsec and the velocities, so the rotor motion is based on the
// previous frame's values.
void VEH_ClientUpdateBones(int localClient, ClientEntity* cent) {
  ClientVehicle* v = VEH_GetClientVehicle(localClient, static_cast<const ClientEntity*>(cent));
  if (!v) return;
  const VehicleDef* def = SlotDef(v);
  ClientVehicleBones& b = v->bones;
  b.bodyPitch = LerpWord(localClient, cent, VEH_ES_BODY_PITCH);
  b.turretYaw = LerpWord(localClient, cent, VEH_ES_TURRET_YAW);
  b.bodyRoll = LerpWord(localClient, cent, VEH_ES_BODY_ROLL);
  b.barrelPitch = LerpWord(localClient, cent, VEH_ES_TURRET_PITCH);
  b.wheelSteer = def && def->noWheelSteer ? 0 : LerpWord(localClient, cent, VEH_ES_WHEEL_STEER);
  b.barrelSpin = def && (!def->turretWeapon || (def->dualFire != 1 && def->dualFire != 2)) ? cent->barrelSpin : 0.0f;
  // The word is a signed count of thousandths; the cast to int32_t keeps negative travel, so -100
  // becomes -0.1.
  b.wheelTravel = static_cast<float>(static_cast<int32_t>(cent->currentState.typeData[VEH_ES_SUSPENSION])) * 0.001f;
  DObj* obj = CG_EntityModelInstance(localClient, cent->currentState.number);
  b.tagBody = Bone(obj, "tag_body", b.tagBody);
  b.tagTurret = Bone(obj, "tag_turret", b.tagTurret);
  b.tagBarrel = Bone(obj, "tag_barrel", b.tagBarrel);
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  const Dvar* detail = Dvar_FindByHash(VEH_DVAR_CLIENT_DETAIL_DISTANCE);
  const float limit = detail ? Dvar_GetFloat(detail) : 2000.0f;
  // Starts at a huge distance so that missing globals count as out of detail range.
  float d[3] = {FLT_MAX, 0.0f, 0.0f};
  if (cg) Vec3_Sub(cent->lerpOrigin, cg->localPredictedState.origin, d);
  const bool near = Vec3_Length(d) <= limit;
  const bool heli = cent->currentState.eType == ET_HELICOPTER;
  // Far ground vehicles drop their wheel bones and stop here. A far helicopter goes on, but its
  // tilt starts from level again, so the smoothing below does not build up.
  if (!near) {
    if (!heli) {
      std::memset(b.wheelTags, VEH_BONE_UNRESOLVED, sizeof(b.wheelTags));
      std::memset(b.wheelJoints, VEH_BONE_UNRESOLVED, sizeof(b.wheelJoints));
      return;
    }
    std::memset(b.rotorBones, VEH_BONE_UNRESOLVED, sizeof(b.rotorBones));
    b.rotorTilt[0] = b.rotorTilt[1] = VEH_ROTOR_TILT_LEVEL;
  }
  if (heli) {
    // Share of the new tilt in the blend: 50 ms gives 0.3, and from about 167 ms on it is 1, so a
    // long frame cannot overshoot.
    const float f = std::fmin(std::fmax(static_cast<float>(v->frameMsec) * 0.006f, 0.0f), 1.0f);
    float u[2] = {v->localVel[0], v->localVel[1]};
    // Vec2_Normalize leaves a direction in u and returns the speed; capping it at 300 makes that
    // speed full tilt.
    const float h = std::fmin(Vec2_Normalize(u), 300.0f);
    for (int k = 0; k < 2; k++) {
      const float old = 2.0f * static_cast<float>(b.rotorTilt[k]) / 65535.0f - 1.0f;
      // At 300 units per second straight ahead and 50 ms frames, level tilt goes to 0.3, then to
      // 0.3 + 0.3 * 0.7 = 0.51, easing towards 1.
      const float t = std::fmin(std::fmax(u[k] * h * f / 300.0f + old * (1.0f - f), -1.0f), 1.0f);
      // Stores -1..1 as 0..65535, the inverse of the decoding above: 0.3 becomes 42598.
      b.rotorTilt[k] = static_cast<uint16_t>(std::lround((t + 1.0f) * 0.5f * 65535.0f));
    }
    // Yaw rate saturates at 80 degrees per second; 40 gives 0.5, stored as 49151.
    const float turn = std::fmin(std::fmax(v->angVel[1] / 80.0f, -1.0f), 1.0f);
    b.rotorTurn = static_cast<uint16_t>(std::lround((turn + 1.0f) * 0.5f * 65535.0f));
    b.rotorAngle = Angle16(30.0f);
    const float climb = std::fmin(std::fmax(v->localVel[2] / 100.0f, -1.0f), 1.0f);
    // Turns backwards at 350 degrees per second in level flight, 450 in a full climb and 250 in a
    // full descent. From 10 degrees, 100 ms of level flight gives -25, which Angle16 wraps to 335.
    const float spin = static_cast<float>(b.rotorSpin) * 360.0f / 65536.0f -
                       (350.0f + 100.0f * climb) * static_cast<float>(v->frameMsec) * 0.001f;
    b.rotorSpin = Angle16(spin);
    for (int i = 0; i < VEH_CLIENT_ROTOR_BONES; i++) b.rotorBones[i] = Bone(obj, s_rotorBones[i], b.rotorBones[i]);
    b.rotorValid = 1;
    return;
  }
  for (int i = 0; i < VEH_CLIENT_WHEELS; i++) {
    b.wheelTags[i] = Bone(obj, s_wheelTags[i], b.wheelTags[i]);
    b.wheelJoints[i] = Bone(obj, s_wheelJoints[i], b.wheelJoints[i]);
  }
}


void VEH_ClientAddEntity(int localClient, ClientEntity* cent) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  if (!cg || !(cent->flags & CG_ENTITY_IN_NEXT_SNAPSHOT)) return;
  if (!CG_EntityModelInstance(localClient, cent->currentState.number)) return;
  ClientVehicle* v = VEH_GetClientVehicle(localClient, static_cast<const ClientEntity*>(cent));
  // Compares in the 16-bit form the slot stores. A free slot's -1 also differs from a real entity
  // number, so new and reused slots take the same path.
  if (v->entityNum != static_cast<int16_t>(cent->currentState.number)) VEH_ClientVehicleNew(localClient, cent);
  const VehicleDef* def = SlotDef(v);
  // Must follow the claim above, or the bones would be written into a slot that
  // VEH_ClientVehicleNew then clears.
  VEH_ClientUpdateBones(localClient, cent);
  v->frameMsec = cg->time - v->lastTime;
  v->lastTime = cg->time;
  v->localClient = static_cast<uint32_t>(localClient);
  v->flags = cent->currentState.typeData[VEH_ES_FLAGS] & VEH_STATE_BITS;
  v->ownerClient = static_cast<int32_t>(cent->currentState.typeData[VEH_ES_OWNER_CLIENT]);
  UpdateVelocities(localClient, cent, v);
  v->materialTime = 0.0f;
  if (def && def->treadScrollRate > 0.0f) {
    const float t = static_cast<float>(v->frameMsec) * 0.001f;
    // At a forward speed of 176 and a scroll rate of 1, a 50 ms frame scrolls 0.05; reversing
    // makes it negative.
    float d = v->localVel[0] / 176.0f * t * def->treadScrollRate;
    if (def->type == VEH_TYPE_TANK) {
      // A tank turning in place moves its treads.
      const float turn = v->angVel[1] / 176.0f * t * def->treadScrollRate;
      // The larger movement wins instead of the sum, and the sign of the turn is kept.
      if (std::fabs(turn) > std::fabs(d)) d = turn;
    }
    v->treadScroll += d;
    // Stored so that the clock minus materialTime equals the accumulated scroll: at 10 s with a
    // scroll of 2 it is 8.
    v->materialTime = static_cast<float>(cg->time) / 1000.0f - v->treadScroll;
  }
}

uint32_t VEH_ClientDualFire(int localClient, const ClientEntity* cent) {
  const ClientVehicle* v = VEH_GetClientVehicle(localClient, cent);
  const VehicleDef* def = SlotDef(v);
  return def && def->turretWeapon ? def->dualFire : 0;
}

int VEH_GetBarrelMode(int localClientNum, int entityNum) {
  const ClientEntity* cent = CG_GetClientEntity(localClientNum, entityNum);
  // The type is tested first because VEH_ClientDualFire reads typeData as a vehicle word, which
  // holds for vehicle entities.
  return cent && IsVehicleType(cent->currentState.eType) ? static_cast<int>(VEH_ClientDualFire(localClientNum, cent))
                                                         : 0;
}

void VEH_UpdateVisionSet(int localClient) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  if (!cg) return;
  int vehicle = -1;
  const int used = cg->localPredictedState.usedEntityNum;
  const ClientEntity* cent = CG_GetClientEntity(localClient, used);
  const KillcamState* killcam = CG_GetKillcamState(localClient);
  // An active killcam counts as not riding, so the vehicle's set is taken off for its duration and
  // put back afterwards.
  if (cent && (cent->flags & CG_ENTITY_IN_NEXT_SNAPSHOT) && IsVehicleType(cent->currentState.eType) &&
      !(killcam && killcam->active)) {
    vehicle = used;
  }
  // Work happens on a change of vehicle alone. The number is stored before the definition is
  // looked up, so a set that cannot be found is not retried until the player changes vehicle.
  if (vehicle == s_vc.visionVehicle[localClient]) return;
  s_vc.visionVehicle[localClient] = vehicle;
  // Runs before the new set is considered, so moving straight from one vehicle to another without
  // a set still clears the old one.
  if (s_vc.visionApplied[localClient]) {
    CG_VisionSetApply(localClient, CG_VISION_SET_NONE, 0, CG_VISION_SET_ALL_PARTS);
    s_vc.visionApplied[localClient] = false;
  }
  if (vehicle < 0) return;
  const ClientVehicle* v = VEH_GetClientVehicle(localClient, cent);
  const VehicleDef* def = SlotDef(v);
  uint16_t set;
  if (!def || !def->visionSet || !def->visionSet[0] || !CG_FindNamedRecord(def->visionSet, &set)) return;
  uint8_t mask = 0;
  // One bit per enabled part: parts 0 and 2 give a mask of 5.
  for (int i = 0; i < 5; i++) mask |= def->visionSetParts[i] ? static_cast<uint8_t>(1u << i) : 0;
  CG_VisionSetApply(localClient, set, 0, mask);
  s_vc.visionApplied[localClient] = true;
}

bool VEH_IsEnemyVehicle(int localClient, const ClientVehicle* vehicle) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  if (!cg || !vehicle) return false;
  const CgClientInfo* self = CG_GetClientInfo(localClient, cg->clientNum);
  if (!self || !self->valid) return false;
  // Must come before the team test, since a player on team 0 would otherwise see their own vehicle
  // as an enemy.
  if (vehicle->ownerClient == cg->clientNum) return false;
  // Team 0 has no allies here, so anyone else's vehicle is hostile.
  if (self->team == 0) return true;
  const CgClientInfo* owner = CG_GetClientInfo(localClient, vehicle->ownerClient);
  // A vehicle whose owner has no client info counts as an enemy.
  return !owner || owner->team != self->team;
}

void VEH_ForEachEnemyVehicle(int localClient, VehicleEnemyCallback callback) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  if (!cg || !cg->nextSnapshot) return;
  for (int i = 0; i < VEH_CLIENT_SLOTS; i++) {
    if (!VEH_ClientIsVehicleValid(localClient, i)) continue;
    const ClientVehicle* v = &s_vc.slots[localClient][i];
    if (!VEH_IsEnemyVehicle(localClient, v)) continue;
    // Needs no null test, as VEH_ClientIsVehicleValid has just found this entity.
    const ClientEntity* cent = CG_GetClientEntity(localClient, v->entityNum);
    if (cent->currentState.eFlags & 0x20) continue;
    DObj* obj = CG_EntityModelInstance(localClient, v->entityNum);
    if (obj) callback(localClient, obj, cent->lerpOrigin);
  }
}

void VEH_ClientArchive(MemFile* archive) {
  // Local client 0's slots, then its camera state, pass as raw bytes; their order and the struct
  // sizes are the archive's layout.
  MemFile_Transfer(archive, sizeof(s_vc.slots[0]), s_vc.slots[0]);
  MemFile_Transfer(archive, sizeof(VehicleCamState), VEH_GetCameraState(0));
}

bool VEH_PlayerInVehicle() {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(0);
  return cg && (cg->localPredictedState.eFlags & VEH_PS_IN_VEHICLE) != 0;
}
