#include "client/cl_configstrings.h"

// Not built yet: the client has no model or effect registry.
void CL_RegisterConfigstringModel(const char*) {}
void CL_RegisterConfigstringEffect(const char*) {}
