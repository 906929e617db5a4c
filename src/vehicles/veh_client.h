#pragma once
// The client's vehicle records of a level.

// Not built yet: the client's vehicle definitions.
void VEH_InitClientVehicleDefs();
// Not built yet: the client's vehicle records.
void VEH_ResetClientVehicles(int localClient);
