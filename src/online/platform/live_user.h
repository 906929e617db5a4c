#pragma once
// The local online user: one record, controller 0's (one controller on this platform; any
// other controller has no user), with name and player id from the platform client.

#include <cstdint>

// Fills the record from the platform: its user id and its persona name, cleaned to 31
// characters. Without a platform client the id is 0 and the name empty.
void Live_InitLocalUser();
// The platform persona name; on failure the buffer is zeroed and false returned.
bool Live_GetPersonaName(int controller, char* buffer, int size);
// The local user's player name ("" when none).
const char* Live_GetUserName(int controller);
// The 64-bit player id (0 without a platform client).
uint64_t Live_GetXuid(int controller);
// The player id as 16 lower-case hexadecimal digits, high word first.
const char* Live_GetXuidString(int controller);
// False on this platform.
bool Live_IsGuest(int controller);
// The NAT type of this machine's peer address (0 when the peer stack gives none); tests force
// the answer (-1 goes back to the peer stack's).
uint32_t Live_GetNatType();
void Live_SetNatTypeForTest(int natType);
// Clears the outputs, puts the adapter id in the three ids and, when the peer stack gives this
// machine's peer address, the IPv4 bytes of its first local and of its public address; true
// when both the adapter id and the peer address were found.
bool Live_GetNetworkInfo(int controller, int unused, uint8_t* localIp, uint8_t* publicIp, uint64_t* id0,
                         uint64_t* id1, uint64_t* id2);
// True on this platform.
bool Live_IsUserSignedIn(int controller);
// Whether the id is the local user's (0 never is), and the controller of the local user with
// that id (-1 when none).
bool Live_IsLocalXuid(uint64_t xuid);
int Live_GetControllerForXuid(uint64_t xuid);

// Tests: the local user's name and id, as the platform would give them (null name: unnamed).
void Live_SetUserForTest(int controller, const char* name, uint64_t xuid);
