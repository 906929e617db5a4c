#pragma once
// Vehicle path nodes and the positions of vehicles on their chains: the nodes placed by the map,
// linked into chains at level start with the speeds, look-ahead times and angles the map left
// out filled in, and the per-vehicle position that advances along a chain, projects points onto
// it and tells the nodes a vehicle passes.

#include <cstdint>

#include "vehicles/veh_record.h"

// The corner smoothing of the walks (boolean, off by default).
constexpr uint32_t VEH_DVAR_PATH_CORNER_SMOOTHING = 0xA45C8AC3;

// Level life cycle.
void VEH_ResetPathNodeCount();
// For an entity block whose classname begins with the word "info_vehicle_node": a node from the
// current spawn variables. More than VEH_MAX_PATH_NODES nodes, or one without a name, is a drop
// error.
void VEH_SpawnPathNode(const char* classname);
// After all entities are spawned: chains, directions, lengths, resolved speeds, look-ahead times
// and angles. A negative resolved speed is a drop error.
void VEH_LinkPathNodes();
void VEH_ClearPathNodes();
void VEH_FreePathNodeObjects();
void VEH_RegisterPathNodeFields();
void VEH_GetPathNodeField(uint32_t nodeIdx, uint32_t row);
// Script argument n as a vehicle node (a script error otherwise); the low 16 bits are its index.
uint32_t VEH_GetPathNodeArg(uint32_t n);

int VEH_GetPathNodeCount();
// The node of an index, null out of range.
VehicleNode* VEH_GetPathNode(int index);

// Path positions.
void VEH_PathPosInit(VehiclePathPos* pos);
// False (nothing changed) for a notify node or an index out of range.
bool VEH_PathPosStartAtNode(VehiclePathPos* pos, int nodeIdx);
void VEH_PathPosJoin(VehiclePathPos* pos, int a, int b);
void VEH_PathPosClearCopies(VehiclePathPos* pos);
bool VEH_PathPosAtEnd(const VehiclePathPos* pos);
void VEH_PathPosClearEnd(VehiclePathPos* pos);
// One 50 ms step along the chain (backward with reverse).
void VEH_PathPosAdvance(VehiclePathPos* pos, bool reverse);
void VEH_PathPosProject(VehiclePathPos* pos, const float* point, const float* angles, bool reverse);
void VEH_PathPosSetLookPoint(VehiclePathPos* pos, float extra, bool reverse);
// Sends "trigger" to the nodes passed from oldPos to newPos (not with silent) and tells whether
// waitNode was among them.
bool VEH_PathPosTriggerNodes(const VehiclePathPos* oldPos, const VehiclePathPos* newPos, int vehEntNum, int waitNode, bool silent,
                             bool reverse);
// target when within rate * dt of value, else value moved by rate * dt towards it.
float VEH_StepTowards(float value, float target, float rate, float dt);

// Path movement (drive state 1): one 50 ms step along the path, and one step of turning to the
// goal yaw.
void VEH_PathMoveThink(Vehicle* vehicle);
void VEH_TurnToGoalYaw(Vehicle* vehicle, const VehicleDef* def);
// Velocities and accelerations from the step's change of origin and angles.
void VEH_ComputeDerivatives(Vehicle* vehicle);

// The node builtins: one node by a string field, every node by it, and all nodes.
void GScr_GetVehicleNode();
void GScr_GetVehicleNodeArray();
void GScr_GetAllVehicleNodes();
