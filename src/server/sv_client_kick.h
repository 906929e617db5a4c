#pragma once
// What the network layer's reliable messages ask of the server.

// Queues a kick (kind 1 to 4) for the next timeout check; a free slot that never sent
// anything leaves the lobby party at once.
void SV_RequestKick(int client, int kind, const char* reason);
// Whether the front end shows the virtual lobby (the core's mode flag).
bool SV_VirtualLobbyMode();
