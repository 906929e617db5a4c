#include "server/sv_client_kick.h"

// Not built yet: no kick is queued.
void SV_RequestKick(int, int, const char*) {}
