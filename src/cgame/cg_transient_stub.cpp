#include "cgame/cg_transient.h"

// Not built yet: the client game shows no models.
void CG_ReleaseViewModel(const char*) {}
void CG_ReleaseWorldModel(const char*, bool) {}
