#include "vehicles/veh_client.h"

// Not built yet: no client vehicle definitions.
void VEH_InitClientVehicleDefs() {}
// Not built yet: no client vehicles.
void VEH_ResetClientVehicles(int) {}
