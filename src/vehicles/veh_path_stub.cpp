/*
 * Leaves the path system without effect: initialising a position is the only call here that writes
 * to it, and the end test only reads its flag.
 */
#include <cstring>
#include <initializer_list>

#include "vehicles/veh_frame.h"
#include "vehicles/veh_record.h"

// Not built yet: no path nodes; a position stays off every path (node -1, copies cleared).
void VEH_PathPosInit(VehiclePathPos* pos) {
  std::memset(pos, 0, sizeof(*pos));
  pos->nodeIdx = -1;
  for (VehicleNode* n : {&pos->overrideNode, &pos->savedNode}) {
    // Zero would read as a real node index, speed or look-ahead time, so the cleared nodes need -1
    // for "none" and "not given".
    n->index = n->nextIdx = n->prevIdx = n->notifyIdx = -1;
    n->speed = n->lookahead = -1.0f;
    for (float& a : n->angles) a = VEH_NODE_NO_ANGLES;
  }
}
void VEH_PathPosClearCopies(VehiclePathPos*) {}
void VEH_PathPosProject(VehiclePathPos*, const float*, const float*, uint32_t) {}
bool VEH_PathPosTriggerNodes(const VehiclePathPos*, const VehiclePathPos*, int, int, bool, uint32_t) { return false; }
// Stays 0 after VEH_PathPosInit, whose memset clears the flags.
uint32_t VEH_PathPosAtEnd(const VehiclePathPos* pos) { return pos->flags & VPP_END; }
void VEH_PathPosSetLookPoint(VehiclePathPos*, float, bool) {}
void VEH_ResetPathNodeCount() {}
void VEH_LinkPathNodes() {}
void VEH_ClearPathNodes() {}
void VEH_FreePathNodeObjects() {}
