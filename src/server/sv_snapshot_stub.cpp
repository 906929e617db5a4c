#include "server/sv_snapshot.h"

// Not built yet: no snapshot is built.
void SV_ClearCurrentSnapshot() {}
