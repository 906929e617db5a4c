#include "render/resources/r_stream.h"

// Not built yet: no pre-upload is asked for.
bool R_IsShaderPreloadPending() { return false; }
