#include "server/server.h"
#include "server/sv_main.h"

// Not built yet: a server runs while a map is loaded or played.
bool SV_IsLocalServerRunning() { return g_sv.state != SS_DEAD; }
