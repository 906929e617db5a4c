#include "game/g_client_state.h"

// Not built yet: the client state's fields are numbered, the name among them unknown.
const char* G_GetClientStateName(const ClientState*) { return ""; }
