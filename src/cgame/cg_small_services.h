#pragma once
// Small client-game services: the kill feed's team colour code, the intermission test the old
// menus use, and the collision sound of a physics contact.

#include <cstdint>

// '8' for the local player's own team, '9' for the other one, '7' when either side has no
// playing team (1 or 2).
char CG_GetObituaryTeamColor(uint32_t team, int localClientNum);
bool CG_IsNextSnapshotMoveType6(int localClientNum);
// Physics contacts on the client: the group's alias for the surface at a volume and pitch that
// follow the speed between the group's two speeds.
void CG_PlayCollisionSound(const float* point, uint32_t collisionGroup, float speed, int surfaceType);
