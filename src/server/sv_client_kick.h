#pragma once
// What the network layer's reliable messages ask of the server.

// Not built yet: asks the server thread to kick a client (level, reason text key).
void SV_RequestKick(int client, int level, const char* reason);
// Not built yet: whether the server runs the virtual lobby.
bool SV_VirtualLobbyMode();
