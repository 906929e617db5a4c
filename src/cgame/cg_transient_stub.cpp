#include "cgame/cg_transient.h"

// Not built yet: the client game shows no world weapon models.
void CG_ReleaseWorldModel(const char*, bool) {}
