#pragma once
// The online layer's answer to a lost online connection.

// Not built yet: reports a lost online connection of the controller (text may be null).
void Live_HandleDisconnect(int controller, const char* text);
// Not built yet: the lobby connection's watchdog, once a frame.
void Live_WatchLobbyConnection(int controller);
// Not built yet: the controller's online state let go (its lobby service, its tasks).
void Live_ResetControllerOnline(int controller);
