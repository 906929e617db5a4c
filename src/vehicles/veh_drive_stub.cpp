#include "vehicles/veh_frame.h"

// Not built yet: type 10 leaves the vehicle where it is.
void VEH_Type10DriveThink(Vehicle*) {}
