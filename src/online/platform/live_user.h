#pragma once
// The signed-in local user as the user-info string describes it.

#include <cstdint>

// Not built yet: the local user's player name.
const char* Live_GetUserName(int controller);
// Not built yet: the 64-bit player id.
uint64_t Live_GetXuid(int controller);
// Not built yet: the player id as 16 hexadecimal digits, high word first.
const char* Live_GetXuidString(int controller);
// Not built yet: false on this platform.
bool Live_IsGuest(int controller);
// Not built yet: the NAT type number (0 when not determined).
int Live_GetNatType();
void Live_SetNatTypeForTest(int natType);
// Not built yet: true on this platform.
bool Live_IsUserSignedIn(int controller);
// Not built yet: whether the id is a signed-in local user's (0 never is), and the controller
// of the local user with that id (-1 when none).
bool Live_IsLocalXuid(uint64_t xuid);
int Live_GetControllerForXuid(uint64_t xuid);

// Tests: the name and id of a controller's user (null name: unnamed).
void Live_SetUserForTest(int controller, const char* name, uint64_t xuid);
