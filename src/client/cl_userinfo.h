#pragma once
// The user's own keys of the user information the client sends: its name, ids, rank, clan,
// costume and the rest, read from the online platform, the party and the player's data.

// Adds the keys of the controller's user to an info string; handed to the settings' info
// strings as the client starts.
void CL_AddUserInfo(char* info, int controller);
