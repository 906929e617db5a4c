// What the ridden vehicle does to its rider's view.

#include "vehicles/veh_client.h"

bool VEH_ViewFollowsPitch(int, int) { return true; }
bool VEH_ViewFollowsYaw(int, int) { return true; }
