#include "vehicles/veh_physics.h"

#include "core/platform/com_error.h"
#include "game/g_utils.h"
#include "physics/phys_body.h"
#include "physics/phys_world.h"
#include "script/scr_stringlist.h"

namespace {

// Definition types with their own physics handling.
constexpr uint32_t VEH_TYPE_NARROW = 1;
constexpr uint32_t VEH_TYPE_ARCADE = 11;
constexpr uint32_t VEH_TYPE_NO_STEP12 = 12;
constexpr uint32_t VEH_TYPE_NO_STEP14 = 14;
constexpr uint32_t VEH_TYPE_NO_STEP15 = 15;

struct VehPhysicsGlobals {
  PhysVehicle* vehicles[VEH_MAX_PHYSICS_VEHICLES];
};
VehPhysicsGlobals s_vehPhysics;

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
  PhysVehicle* pv = slot < VEH_MAX_PHYSICS_VEHICLES
                        ? PhysVehicle_Create(spawn->origin, spawn->angles, spawn->modelIndex,
                                             static_cast<int16_t>(spawn->entityNum), spawn->physics, spawn->speedGraph)
                        : nullptr;
  if (!pv) Com_Error(ERR_DROP, "Unable to create physics vehicle");
  for (int i = 0; i < PHYS_VEHICLE_WHEELS; i++) {
    if (spawn->hasWheelTag[i]) PhysVehicle_SetWheelTag(pv, i, spawn->wheelTags[i]);
  }
  switch (spawn->defType) {
    case VEH_TYPE_NARROW: PhysVehicle_SetNarrowSteering(pv, spawn->maxYawRate, spawn->yawAccel); break;
    case VEH_TYPE_ARCADE: PhysVehicle_SetArcadeSteering(pv); break;
    case VEH_TYPE_NO_STEP12: PhysVehicle_SetNoLibraryStep12(pv); break;
    case VEH_TYPE_NO_STEP14: PhysVehicle_SetNoLibraryStep14(pv); break;
    case VEH_TYPE_NO_STEP15: PhysVehicle_SetNoLibraryStep15(pv); break;
    default: break;
  }
  if (!PhysVehicle_SetupFromDef(pv)) {
    PhysVehicle_Destroy(pv);
    Com_Error(ERR_DROP, "vehicle (entnum %i) (of type %s) has front wheels not sufficiently in front of back wheels",
              spawn->entityNum, defName);
  }
  s_vehPhysics.vehicles[slot] = pv;
  return pv;
}

void VEH_PhysicsDestroy(PhysVehicle* pv) {
  for (PhysVehicle*& slot : s_vehPhysics.vehicles) {
    if (slot == pv) slot = nullptr;
  }
  PhysVehicle_Destroy(pv);
}

void VEH_PhysicsSubstep(float dt) {
  uint32_t surfaces[PHYS_VEHICLE_WHEELS];
  float fractions[PHYS_VEHICLE_WHEELS];
  for (PhysVehicle* pv : s_vehPhysics.vehicles) {
    if (!pv) continue;
    PhysVehicle_SetFollowEntity(pv, false);
    // The types the library does not step have their own updates in the vehicles code.
    if (PhysVehicle_IsAwake(pv) && !(pv->flags & PHYS_VEHICLE_NO_LIBRARY_STEP)) {
      PhysVehicle_Update(pv, dt, surfaces, fractions);
    }
  }
}
