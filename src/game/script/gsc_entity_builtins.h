#pragma once
// General builtins over game entities: lookup by number, the missile test, local-to-world
// coordinates and the trajectory-type test.

#include <cstdint>

void GScr_GetEntByNum();
void GScr_IsMissile();
void GScr_LocalToWorldCoords(uint32_t entref, uint32_t);
void GScr_IsTrajectoryType12To14(uint32_t entref, uint32_t);
