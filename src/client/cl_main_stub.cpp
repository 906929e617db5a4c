#include "client/cl_main.h"

// Not built yet: no lobby.
bool Party_IsLobbyActive() { return false; }
