#include "vehicles/veh_client.h"

// Not built yet: the client has no vehicle camera.
bool VEH_UsesVehicleCamera(int) { return false; }
