#include "client/cl_init.h"

// Not built yet: no console settings and no front end.
void CL_RegisterConsoleDvars() {}
void CL_StartFrontEnd() {}
