/*
 * Turns an entity into a vehicle and back again, using a fixed table in which a record is free
 * while its ent is null. Spawning settles the definition and model first, then claims and wipes a
 * record, fills the entity's networked words, and resolves tags before anything reads them. Models
 * without the wheels their type needs are swapped for the default vehicle's, and a default that
 * fails too raises a drop error. Freeing releases script strings, handles and physics before the
 * record is given up.
 */
#include "vehicles/veh_spawn.h"

#include <cstring>
#include <initializer_list>

#include "collision/sv_world.h"
#include "core/platform/com_error.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_model.h"
#include "game/g_records.h"
#include "game/g_taglink.h"
#include "game/g_utils.h"
#include "game/g_weapon_name.h"
#include "bgame/bg_entity_types.h"
#include "script/scr_stringlist.h"
#include "server/sv_game.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_physics.h"
#include "vehicles/veh_record.h"

namespace {

// Serves both as a definition name and as a model name.
constexpr const char* VEH_DEFAULT_NAME = "defaultvehicle";
constexpr int32_t VEH_STATE_FLAGS = 0x200;
constexpr uint32_t VEH_TR_STATIONARY = 1;
constexpr uint8_t VEH_LINK_KIND = 4;

// The order is a contract: VEH_CountWheelTags counts along it, and tagWheel uses the same indices.
// The shared table is refilled on each call from scr_const, whose values are read at run time.
const uint32_t* WheelTagNames() {
  static uint32_t names[VEH_WHEEL_COUNT];
  names[0] = scr_const.tag_wheel_front_left;
  names[1] = scr_const.tag_wheel_front_right;
  names[2] = scr_const.tag_wheel_back_left;
  names[3] = scr_const.tag_wheel_back_right;
  names[4] = scr_const.tag_wheel_middle_left;
  names[5] = scr_const.tag_wheel_middle_right;
  return names;
}

// A negative bone index means the model lacks the tag.
bool HasTag(const GameEntity* ent, uint32_t tag) { return SV_GetEntityBoneIndex(ent, tag) >= 0; }

// Front and back pairs are required, and the middle pair is both or neither: a model with only
// tag_wheel_middle_left added counts 5 and fails.
bool WheelCountValid(GameEntity* ent) {
  const int n = VEH_CountWheelTags(ent);
  return n == 4 || n == 6;
}

// Gives an empty string instead of null, so the result can go straight to a %s.
const char* TargetName(const GameEntity* ent) {
  const char* s = ent->targetname ? SL_ConvertToString(ent->targetname) : nullptr;
  return s ? s : "";
}

}  // namespace

// Counts the unbroken run from the start of the list, not the total: a model without
// tag_wheel_back_left gives 2 even if later wheels exist.
int VEH_CountWheelTags(GameEntity* ent) {
  const uint32_t* names = WheelTagNames();
  int n = 0;
  while (n < VEH_WHEEL_COUNT && HasTag(ent, names[n])) n++;
  return n;
}

// The position is in the model's space, not the world's. wheel indexes the name table unchecked,
// so it must lie between 0 and VEH_WHEEL_COUNT - 1.
void VEH_GetWheelTagPos(GameEntity* ent, int wheel, float* out) {
  const uint32_t tag = WheelTagNames()[wheel];
  Mat43 m;
  if (!G_GetEntityTagModelTransform(ent, tag, m)) {
    Com_Error(ERR_DROP, "\x1fScript vehicle [%s] needs [%s]\n", TargetName(ent), SL_ConvertToString(tag));
  }
  for (int i = 0; i < 3; i++) out[i] = m[3][i];
}

void VEH_CheckModel(GameEntity* ent, int defIndex) {
  const int defaultIndex = VEH_CacheDefForName(VEH_DEFAULT_NAME);
  bool usingDefault = false;
  if (defIndex == defaultIndex) {
    G_SetModel(ent, VEH_DEFAULT_NAME);
    usingDefault = true;
  } else if (ent->modelIndex && G_IsCachedModelDefault(ent->modelIndex)) {
    // A missing model asset: the vehicle takes the default vehicle's model.
    G_SetModel(ent, VEH_DEFAULT_NAME);
    usingDefault = true;
  }
  // Runs before the wheel tags are counted, so that the count sees the model just chosen.
  G_UpdateEntityModel(ent);
  const uint32_t type = VEH_GetDefByIndex(defIndex)->type;
  if (type != VEH_TYPE_GROUND && type != VEH_TYPE_TANK) return;
  if (WheelCountValid(ent)) return;
  // The default model is already in place, so there is nothing left to fall back on.
  if (usingDefault) Com_Error(ERR_DROP, "\x1f" "ERROR: default vehicle is missing a required tag!");
  G_SetModel(ent, VEH_DEFAULT_NAME);
  G_UpdateEntityModel(ent);
  // The wheel rule is applied again only if the default definition is itself a wheeled type.
  const uint32_t defaultType = VEH_GetDefByIndex(defaultIndex)->type;
  if ((defaultType == VEH_TYPE_GROUND || defaultType == VEH_TYPE_TANK) && !WheelCountValid(ent)) {
    Com_Error(ERR_DROP, "\x1f" "ERROR: default vehicle is missing a required tag!");
  }
}

// Caches bone indices so that later code need not look tags up by name; a negative index means the
// tag is missing. It must run after the model is final, since the indices belong to that model.
void VEH_ResolveTags(Vehicle* vehicle) {
  const GameEntity* ent = vehicle->ent;
  struct TagField {
    uint32_t name;
    int32_t* field;
  };
  // tagFlash[2] is tag_flash_2, which the dual fire check in VEH_SpawnVehicle relies on;
  // reordering the flash entries would break it.
  const TagField fields[] = {
      {scr_const.tag_player, &vehicle->tagPlayer},       {scr_const.tag_detach, &vehicle->tagDetach},
      {scr_const.tag_popout, &vehicle->tagPopout},       {scr_const.tag_body, &vehicle->tagBody},
      {scr_const.tag_turret, &vehicle->tagTurret},       {scr_const.tag_barrel, &vehicle->tagBarrel},
      {scr_const.tag_turret_base, &vehicle->tagTurretBase}, {scr_const.tag_flash, &vehicle->tagFlash[0]},
      {scr_const.tag_flash_11, &vehicle->tagFlash[1]},   {scr_const.tag_flash_2, &vehicle->tagFlash[2]},
      {scr_const.tag_flash_22, &vehicle->tagFlash[3]},   {scr_const.tag_flash_3, &vehicle->tagFlash[4]},
  };
  for (const TagField& f : fields) *f.field = SV_GetEntityBoneIndex(ent, f.name);
  const uint32_t* wheels = WheelTagNames();
  for (int i = 0; i < VEH_WHEEL_COUNT; i++) vehicle->tagWheel[i] = SV_GetEntityBoneIndex(ent, wheels[i]);
}

void VEH_InitMoveState(Vehicle* vehicle) {
  // Clears by raw size from origin onward, so the member order of Vehicle matters: a field moved
  // into that run is zeroed here.
  std::memset(vehicle->origin, 0, VEH_MOVE_BLOCK_SIZE);
  const GameEntity* ent = vehicle->ent;
  for (int i = 0; i < 3; i++) {
    // Previous and current start equal, so the first frame sees no movement.
    vehicle->origin[i] = vehicle->prevOrigin[i] = ent->currentOrigin[i];
    vehicle->angles[i] = vehicle->prevAngles[i] = ent->currentAngles[i];
  }
  VehicleHeliState& h = vehicle->heli;
  h.maxAngularSpeed[0] = 45.0f;
  h.maxAngularSpeed[1] = 90.0f;
  h.maxAngularSpeed[2] = 45.0f;
  h.yawAccel = 25.0f;
  h.yawDecel = 15.0f;
  h.maxPitch = 25.0f;
  h.maxRoll = 25.0f;
  h.tiltTurnAccel = 45.0f;
}

// Exact comparison with both the current values and the trajectory bases, so a vehicle at rest is
// not relinked into the world. The result is 0 whether or not anything changed.
int VEH_SetEntityTransform(GameEntity* ent, const float* origin, const float* angles) {
  bool changed = false;
  for (int i = 0; i < 3; i++) {
    changed = changed || origin[i] != ent->currentOrigin[i] || origin[i] != ent->s.pos.trBase[i] ||
              angles[i] != ent->currentAngles[i] || angles[i] != ent->s.apos.trBase[i];
  }
  if (!changed) return 0;
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  ent->s.pos.trType = VEH_TR_STATIONARY;
  ent->s.apos.trType = VEH_TR_STATIONARY;
  SV_LinkEntity(ent);
  return 0;
}

int VEH_HasFreeSlot() {
  for (const Vehicle& v : g_vehicles) {
    if (!v.ent) return 1;
  }
  return 0;
}

// With a full table it returns silently and leaves the entity untouched, so a caller that needs to
// know should ask VEH_HasFreeSlot first. A nonzero deferCollmap leaves the VEH_LinkCollmap call to
// the caller.
void VEH_SpawnVehicle(GameEntity* ent, const char* defName, GameEntity* owner, int deferCollmap) {
  if (!VEH_HasFreeSlot()) return;
  int defIndex = VEH_CacheDefForName(defName);
  const VehicleDef* def = VEH_GetDefByIndex(defIndex);
  // A type with no row of handlers is no vehicle the frame can drive: the default stands in.
  if (def->type >= VEH_TYPE_COUNT) {
    defIndex = VEH_CacheDefForName(VEH_DEFAULT_NAME);
    def = VEH_GetDefByIndex(defIndex);
    if (def->type >= VEH_TYPE_COUNT) {
      Com_Error(ERR_DROP, "\x1fVehicle [%s] has type %u; types end at %d\n", VEH_DEFAULT_NAME, def->type,
                VEH_TYPE_COUNT - 1);
    }
  }
  ent->s.eType = def->type == VEH_TYPE_HELICOPTER ? ET_HELICOPTER : ET_VEHICLE;
  VEH_CheckModel(ent, defIndex);
  // The search needs no bound because VEH_HasFreeSlot has already found an empty record.
  int slot = 0;
  while (g_vehicles[slot].ent) slot++;
  Vehicle* vehicle = &g_vehicles[slot];
  std::memset(vehicle, 0, sizeof(*vehicle));
  ent->vehicle = vehicle;

  const GameLevel* level = G_GetLevel();
  ent->health = def->health;
  ent->takeDamage = 1;
  ent->nextThink = level->time + VEH_THINK_INTERVAL;
  ent->clipmask = VEH_CLIP_MASK;
  ent->handlerId = VEH_HANDLER_SET;
  ent->s.eFlags = VEH_STATE_FLAGS;
  ent->s.pos.trType = VEH_TR_STATIONARY;
  ent->s.apos.trType = VEH_TR_STATIONARY;
  ent->s.typeData[VEH_ES_SUSPENSION] = 0;
  // Weapon 0 means no turret weapon, and VEH_UpdateTurretTarget then does nothing.
  ent->s.weapon = def->turretWeapon ? G_GetWeaponForName(*def->turretWeapon) : 0;

  ent->contents = (ent->spawnFlags & 1) ? VEH_CONTENTS_FLAG1 : VEH_CONTENTS;
  ent->svFlags = VEH_LINK_KIND;
  // The model's box is in the world; the entity's is about its origin, which the link adds.
  Bounds box;
  if (G_GetEntityModelBox(ent, &box)) {
    // For example, a world centre of (1000, 0, 60) with the origin at (1000, 0, 20) becomes (0, 0,
    // 40).
    for (int i = 0; i < 3; i++) box.centre[i] -= ent->currentOrigin[i];
    ent->box = box;
  }
  SV_LinkEntity(ent);

  vehicle->defIndex = defIndex;
  vehicle->waitNode = -1;
  vehicle->ent = ent;
  vehicle->driveState = VEH_DRIVE_NONE;
  vehicle->waitSpeed = -1.0f;
  // The wipe left 0 here, which is a real entity number: VEH_DropTurretTarget would match it and
  // VEH_UpdateTurretAim would consult the handle.
  vehicle->turretTargetEnt = VEH_TARGET_NONE;
  VehicleHeliState& h = vehicle->heli;
  h.mode = 0;
  h.tiltSpeed = 1056.0f;
  h.turnSlowdown = 0.5f;
  h.hoverRadius = 30.0f;
  h.hoverSpeed = 14.08f;
  h.hoverAccel = 8.8f;
  h.yawOvershoot = 0.1f;
  h.lastDesiredYaw = -1.0f;

  ent->s.typeData[VEH_ES_MODEL] = ent->modelIndex;
  // Two numbers in one word: the slot in the low VEH_WORD_SLOT_BITS bits and the definition index
  // above them.
  ent->s.typeData[VEH_ES_VEHICLE] = static_cast<uint32_t>(defIndex << VEH_WORD_SLOT_BITS) | static_cast<uint32_t>(slot);
  for (int w : {VEH_ES_FLAGS, VEH_ES_BODY_PITCH, VEH_ES_BODY_ROLL, VEH_ES_WHEEL_STEER, VEH_ES_TURRET_PITCH,
                VEH_ES_TURRET_YAW}) {
    ent->s.typeData[w] = 0;
  }
  ent->s.typeData[VEH_ES_OWNER_CLIENT] = owner && owner->client ? owner->s.number : 0;
  vehicle->useHintIndex = def->useHint && def->useHint[0] ? G_HintStringIndex(def->useHint) : 0;
  vehicle->interceptsLeft = def->interceptCount;
  vehicle->nextInterceptTime = level->time;

  // Until this call the tag fields hold 0 from the wipe, which reads as a valid bone. The dual
  // fire check below needs the real values.
  VEH_ResolveTags(vehicle);
  VEH_InitMoveState(vehicle);
  VEH_PathPosInit(&vehicle->pathPos);
  VEH_SetEntityTransform(ent, ent->currentOrigin, ent->currentAngles);
  if (def->physics.enabled) VEH_CreatePhysics(vehicle);
  // Both dual fire modes need tag_flash and tag_flash_2; the error names the first one missing.
  if (def->dualFire == 1 || def->dualFire == 2) {
    const bool flash = vehicle->tagFlash[0] >= 0;
    if (!flash || vehicle->tagFlash[2] < 0) {
      Com_Error(ERR_DROP, "Could not find %s on vehicle %s but is needed for dual fire\n",
                flash ? "tag_flash_2" : "tag_flash", def->name ? def->name : "");
    }
  }
  if (!deferCollmap) VEH_LinkCollmap(ent);
  vehicle->spawned = 1;
}

// Does nothing for an entity without a vehicle. The entity itself is not freed, only stripped of
// its vehicle state.
void VEH_FreeVehicle(GameEntity* ent) {
  Vehicle* vehicle = ent->vehicle;
  if (!vehicle) return;
  ent->health = 0;
  // Setting each string to 0 gives up the record's hold on it; the wipe at the next spawn would
  // only overwrite the numbers.
  for (uint32_t& s : vehicle->scriptStrings) Scr_SetString(&s, 0);
  EntHandle_SetEnt(&vehicle->turretTargetHandle, nullptr);
  EntHandle_SetEnt(&vehicle->ownerHandle, nullptr);
  ent->nextThink = 0;
  ent->takeDamage = 0;
  ent->s.eFlags = 0;
  ent->s.pos.trType = 0;
  ent->s.apos.trType = 0;
  VEH_PathPosClearCopies(&vehicle->pathPos);
  if (vehicle->physVehicle) {
    VEH_PhysicsDestroy(vehicle->physVehicle);
    vehicle->physVehicle = nullptr;
  }
  // This makes the slot free for VEH_SpawnVehicle, so it comes after everything the record owns
  // has been released.
  vehicle->ent = nullptr;
  ent->vehicle = nullptr;
}

// Makes each vehicle aiming at this entity forget it, matched by entity number. The handle can
// stay as it is, because VEH_UpdateTurretAim reads it only while turretTargetEnt names a target.
void VEH_DropTurretTarget(GameEntity* ent) {
  for (Vehicle& v : g_vehicles) {
    if (!v.ent || v.turretTargetEnt != ent->s.number) continue;
    v.turretTargetEnt = VEH_TARGET_NONE;
    v.turretTargetActive = 0;
  }
}
