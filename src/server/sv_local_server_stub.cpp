#include "server/server.h"
#include "server/sv_main.h"

// Not built yet: a server runs while a map is loaded or played.
bool SV_IsLocalServerRunning() { return g_sv.state != SS_DEAD; }

// Not built yet: no client slot is owned by a local player (the listen server has none).
int SV_GetLocalControllerForClient(int) { return -1; }

// Not built yet: no model streams, so every model is resident.
bool SV_RequestClientModels(int, const CostumeModels*) { return true; }
