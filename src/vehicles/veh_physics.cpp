/*
 * Creates, tracks and steps the physics bodies of the vehicles. VEH_CreatePhysics gathers an
 * entity's placement, definition and wheel tags into a spawn record, and VEH_PhysicsCreateSequence
 * checks it, builds the body and enters it in a table of live bodies. The step does not use that
 * table: VEH_PhysicsFrame walks g_vehicles and reaches each body through the record's physVehicle.
 * VEH_PhysicsReset empties the table, so it must come before the creations of a level.
 */
#include "vehicles/veh_physics.h"

#include "game/g_records.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"
#include "vehicles/veh_spawn.h"

#include "core/platform/com_error.h"
#include "game/g_utils.h"
#include "physics/phys_body.h"
#include "physics/phys_world.h"
#include "script/scr_stringlist.h"

namespace {

struct VehPhysicsGlobals {
  // Null marks a free place, and a full table refuses further creation.
  PhysVehicle* vehicles[VEH_MAX_PHYSICS_VEHICLES];
};
VehPhysicsGlobals s_vehPhysics;

// Never returns null, since the result goes to a %s of an error message.
const char* ModelName(uint16_t modelIndex) {
  const char* name = SL_ConvertToString(G_ModelNameForIndex(modelIndex));
  return name ? name : "";
}

}  // namespace

void VEH_PhysicsReset() {
  for (PhysVehicle*& pv : s_vehPhysics.vehicles) pv = nullptr;
  PhysVehicle_InitPool();
}

PhysVehicle* VEH_PhysicsCreateSequence(const VehiclePhysicsSpawn* spawn) {
  const char* defName = spawn->defName ? spawn->defName : "";
  if (!spawn->physics || !spawn->physics->preset) {
    Com_Error(ERR_DROP, "Cannot create a physics vehicle for a vehicle without a physPreset (vehicle: %s)", defName);
  }
  if (!Phys_GetModelCollmap(Phys_GetModelForIndex(PHYS_WORLD_SERVER, spawn->modelIndex))) {
    Com_Error(ERR_DROP, "Cannot create a physics vehicle using a model without a phys collmap (model: %s)",
              ModelName(spawn->modelIndex));
  }
  int slot = 0;
  while (slot < VEH_MAX_PHYSICS_VEHICLES && s_vehPhysics.vehicles[slot]) slot++;
  // A full table and a failed creation both end as null and share one error. Nothing below tests
  // pv again, so the code relies on the drop error not returning.
  PhysVehicle* pv = slot < VEH_MAX_PHYSICS_VEHICLES
                        ? PhysVehicle_Create(spawn->origin, spawn->angles, spawn->modelIndex,
                                             static_cast<int16_t>(spawn->entityNum), spawn->physics, spawn->speedGraph)
                        : nullptr;
  if (!pv) Com_Error(ERR_DROP, "Unable to create physics vehicle");
  // The tags go in before PhysVehicle_SetupFromDef, which refuses a body whose front wheels are
  // not far enough ahead of the back ones.
  for (int i = 0; i < PHYS_VEHICLE_WHEELS; i++) {
    if (spawn->hasWheelTag[i]) PhysVehicle_SetWheelTag(pv, i, spawn->wheelTags[i]);
  }
  // Types not listed keep the behaviour PhysVehicle_Create gave them.
  switch (spawn->defType) {
    case VEH_TYPE_TANK: PhysVehicle_SetNarrowSteering(pv, spawn->maxYawRate, spawn->yawAccel); break;
    case VEH_TYPE_GOAL_STEER: PhysVehicle_SetArcadeSteering(pv); break;
    case VEH_TYPE_WAVE_12: PhysVehicle_SetNoLibraryStep12(pv); break;
    case VEH_TYPE_WAVE_14: PhysVehicle_SetNoLibraryStep14(pv); break;
    case VEH_TYPE_WAVE_15: PhysVehicle_SetNoLibraryStep15(pv); break;
    default: break;
  }
  if (!PhysVehicle_SetupFromDef(pv)) {
    // The body is destroyed before the error is raised, and the table is written only after
    // success, so a refused body never takes a place.
    PhysVehicle_Destroy(pv);
    Com_Error(ERR_DROP, "vehicle (entnum %i) (of type %s) has front wheels not sufficiently in front of back wheels",
              spawn->entityNum, defName);
  }
  s_vehPhysics.vehicles[slot] = pv;
  return pv;
}

// Takes the first free place for a body that was not made by VEH_PhysicsCreateSequence.
void VEH_PhysicsAdopt(PhysVehicle* pv) {
  VEH_InstallContactCallback();
  for (PhysVehicle*& slot : s_vehPhysics.vehicles) {
    if (!slot) {
      slot = pv;
      return;
    }
  }
}

// Clears the table entry but not the owning record's physVehicle; the caller has to clear that, or
// VEH_PhysicsFrame would go on using the destroyed body.
void VEH_PhysicsDestroy(PhysVehicle* pv) {
  for (PhysVehicle*& slot : s_vehPhysics.vehicles) {
    if (slot == pv) slot = nullptr;
  }
  PhysVehicle_Destroy(pv);
}

void VEH_CreatePhysics(Vehicle* vehicle) {
  GameEntity* ent = vehicle->ent;
  const VehicleDef* def = VEH_GetDef(vehicle);
  VehiclePhysicsSpawn spawn = {};
  spawn.entityNum = ent->s.number;
  spawn.defName = def->name;
  spawn.defType = def->type;
  spawn.modelIndex = ent->modelIndex;
  for (int i = 0; i < 3; i++) {
    spawn.origin[i] = ent->currentOrigin[i];
    spawn.angles[i] = ent->currentAngles[i];
  }
  spawn.physics = &def->physics;
  spawn.speedGraph = &g_vehicleSpeedGraphs[vehicle->defIndex];
  for (int i = 0; i < PHYS_VEHICLE_WHEELS; i++) {
    // A negative tag index means the model lacks that wheel tag; its position then stays at the
    // zeros of the initialiser and is not passed on.
    spawn.hasWheelTag[i] = vehicle->tagWheel[i] >= 0;
    if (spawn.hasWheelTag[i]) VEH_GetWheelTagPos(ent, i, spawn.wheelTags[i]);
  }
  spawn.maxYawRate = def->maxYawRate;
  spawn.yawAccel = def->yawAccel;
  vehicle->physVehicle = VEH_PhysicsCreateSequence(&spawn);
  VEH_InstallContactCallback();
  if (def->type == VEH_TYPE_WAVE_12) vehicle->type12Block.setting = 1.0f;
}

void VEH_PhysicsFrame(float dt) {
  for (Vehicle& v : g_vehicles) {
    PhysVehicle* pv = v.physVehicle;
    if (!v.ent || !pv) continue;
    // Done ahead of the awake test, so sleeping bodies get it too; they skip the rest of the step.
    PhysVehicle_SetFollowEntity(pv, false);
    if (!PhysVehicle_IsAwake(pv)) continue;
    // Wave-riding types move with the physics world alone.
    const uint32_t type = VEH_GetDef(&v)->type;
    if (type != VEH_TYPE_WAVE_12 && type != VEH_TYPE_WAVE_14 && type != VEH_TYPE_WAVE_15) {
      PhysVehicle_Update(pv, dt, v.wheelSurface, v.wheelSuspension);
    }
    // Runs for the wave types as well, which skip only PhysVehicle_Update.
    VEH_PostPhysicsStep(&v, dt);
  }
}
