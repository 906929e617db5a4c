#include "cgame/cg_dynent.h"

// Not built yet: there are no dynamic entities.
void DynEnt_ClipTrace(const TraceJobRequest*, TraceResult*) {}
