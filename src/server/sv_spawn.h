#pragma once
// Map start, fast restart and shutdown, as the server frame and the console commands reach
// them.

// Not built yet: carries out a pending fast restart; true when one was carried out.
bool SV_CheckFastRestart();
// Not built yet: the "virtuallobby" command: asks the front end for the virtual lobby.
void SV_VirtualLobbyCommand();
// Not built yet: the per-tick lobby display update of the virtual-lobby server.
void SV_VirtualLobbyFrame();
// Not built yet: starts the virtual-lobby server.
void SV_StartVirtualLobby();
