#include "client/cl_cgame.h"

// Not built yet: nothing else records server times that would follow the delta.
void CL_ShiftServerTime(int, int32_t) {}
