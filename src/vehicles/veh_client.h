#pragma once
// What the client game reads of a vehicle on the client: how its guns fire, and the client's own
// record of a vehicle entity.

#include <cstdint>

constexpr int VEH_CLIENT_RECORDS = 2048;  // one per entity number
constexpr int VEH_TROPHY_TAGS = 4;

struct EffectDef;

// What the client game reads of a vehicle's definition.
struct ClientVehicleDef {
  const EffectDef* trophyExplosionEffect;
  const EffectDef* trophyTagEffect;         // on the trophy tag nearest the explosion
  uint32_t trophyTags[VEH_TROPHY_TAGS];     // script strings, 0 none
};

struct ClientVehicle {
  uint8_t barrelMode;    // 0 one barrel, 1 both, 2 alternating
  uint8_t barrelToggle;  // set: the next alternating shot comes from the second barrel
  const ClientVehicleDef* def;  // null: the entity is no vehicle
};

// Not built yet: the client record of a vehicle entity, null out of range.
ClientVehicle* VEH_GetClientVehicle(int localClientNum, int entityNum);
// Not built yet: the definition of the record's vehicle, null for none.
const ClientVehicleDef* VEH_GetClientVehicleDef(const ClientVehicle* vehicle);
// Not built yet: the vehicle's barrel mode from its record.
int VEH_GetBarrelMode(int localClientNum, int entityNum);
// Not built yet: the client's vehicle definitions.
void VEH_InitClientVehicleDefs();
// Not built yet: the client's vehicle records.
void VEH_ResetClientVehicles(int localClient);
// Whether the rider's view is carried with the vehicle body in pitch and in yaw: every vehicle
// carries both.
bool VEH_ViewFollowsPitch(int localClientNum, int entityNum);
bool VEH_ViewFollowsYaw(int localClientNum, int entityNum);
// Not built yet: whether the ridden vehicle's own camera takes the view over.
bool VEH_UsesVehicleCamera(int localClientNum);
// Not built yet: the client's vehicle definition named by a vehicle configstring (index 0..63),
// kept for that index; an empty name clears it.
void VEH_RegisterVehicleDef(int localClientNum, int index, const char* name);
