#include "client/cl_cgame.h"

// Not built yet: the map start sets it with the map-load-pending flag.
bool CL_IsLoadingScreenFlagSet() { return CL_IsMapLoadPending(); }

// Not built yet: the renderer's workers run their commands where they are waited for.
void CL_BeginWorkerFrame(int) {}

// Not built yet: sounds start where they are played, none wait in a queue.
void CL_StartQueuedSounds() {}
