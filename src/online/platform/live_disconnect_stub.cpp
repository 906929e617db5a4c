#include "online/platform/live_disconnect.h"

// Not built yet: nothing reports the loss and nothing starts on a new connection.
void Live_HandleDisconnect(int, const char*) {}
void Live_OnLobbyConnected(int) {}
