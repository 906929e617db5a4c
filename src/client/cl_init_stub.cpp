#include "client/cl_init.h"

// Not built yet: no front end.
void CL_StartFrontEnd() {}
