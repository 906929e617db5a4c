#pragma once
// The online layer's answer to a lost online connection.

// Not built yet: reports a lost online connection of the controller (text may be null).
void Live_HandleDisconnect(int controller, const char* text);
// Not built yet: what the online layer starts when the lobby connection comes up.
void Live_OnLobbyConnected(int controller);
