#pragma once
// What the network layer's reliable messages ask of the server.

// Not built yet: asks the server thread to kick a client (level, reason text key).
void SV_RequestKick(int client, int level, const char* reason);
// Whether the front end shows the virtual lobby (the core's mode flag).
bool SV_VirtualLobbyMode();
