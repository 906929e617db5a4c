#pragma once
// The player's stored progression as the user-info string reports it.

#include <cstdint>

// The rank for the controller's experience and prestige.
int LiveStorage_GetRank(int controller);
// The ranked match data's prestige; 0 in system-link play and for a guest.
int LiveStorage_GetPrestige(int controller);
// Not built yet: the active costume as four 32-bit words.
void LiveStorage_GetActiveCostume(int controller, uint32_t* costume);
// Not built yet: writes the local player's match record and uploads it.
void LiveStorage_UploadMatchRecord(int controller);
// Not built yet: the online services' server time in seconds (0 while it is not known).
uint32_t LiveStorage_GetServerTime();
// Tests: the time the stand-in answers.
void LiveStorage_SetServerTimeForTest(uint32_t seconds);
// Not built yet: whether the online services have told the server time.
bool LiveStorage_IsServerTimeKnown();
// Not built yet: seconds to add to this machine's clock to read the online services' (0).
int32_t LiveStorage_GetServerTimeOffset();
