#pragma once
// The player's stored progression as the user-info string reports it.

#include <cstdint>

// The rank for the controller's experience and prestige.
int LiveStorage_GetRank(int controller);
// The ranked match data's prestige; 0 in system-link play and for a guest.
int LiveStorage_GetPrestige(int controller);
// The active costume as four 32-bit words {gender, shirt, head, gloves}, refreshed from common
// data ("activeCostume", "globalCostume", "costumes"); all zero when a member is missing or of
// another type. The first controller's starts as the default costume once the tables load.
void LiveStorage_GetActiveCostume(int controller, uint32_t* costume);
void LiveStorage_InitActiveCostume();
// "resetcostume", "resetglobalcostume" and "setactivecostume".
void LiveStorage_RegisterCostumeCommands();
// Not built yet: writes the local player's match record and uploads it.
void LiveStorage_UploadMatchRecord(int controller);
// The online services' clock in seconds: this machine's plus the offset (0 until it is known).
uint32_t LiveStorage_GetServerTime();
// Tests: the time answered from now on, whatever the clocks say.
void LiveStorage_SetServerTimeForTest(uint32_t seconds);
// Whether the online services have told their clock.
bool LiveStorage_IsServerTimeKnown();
// Seconds to add to this machine's clock to read the online services'.
int32_t LiveStorage_GetServerTimeOffset();
