#include "vehicles/veh_client.h"

namespace {
ClientVehicle s_clientVehicles[VEH_CLIENT_RECORDS];
}

// Not built yet: records that only the client game's own writes fill.
ClientVehicle* VEH_GetClientVehicle(int, int entityNum) {
  return entityNum >= 0 && entityNum < VEH_CLIENT_RECORDS ? &s_clientVehicles[entityNum] : nullptr;
}

// Not built yet: the definition the client record holds.
const ClientVehicleDef* VEH_GetClientVehicleDef(const ClientVehicle* vehicle) { return vehicle ? vehicle->def : nullptr; }

// Not built yet: the mode stored in the client record.
int VEH_GetBarrelMode(int localClientNum, int entityNum) {
  const ClientVehicle* v = VEH_GetClientVehicle(localClientNum, entityNum);
  return v ? v->barrelMode : 0;
}
// Not built yet: no client vehicle definitions.
void VEH_InitClientVehicleDefs() {}
// Not built yet: no client vehicles.
void VEH_ResetClientVehicles(int) {}
// Not built yet: the client has no vehicle definitions, so no vehicle camera.
bool VEH_UsesVehicleCamera(int) { return false; }
// Not built yet: no client vehicle definitions to look up.
void VEH_RegisterVehicleDef(int, int, const char*) {}
