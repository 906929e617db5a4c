#include "render/resources/r_stream.h"

// Not built yet: nothing streams and no pre-upload is asked for.
void R_StreamSetFrameMsec(int) {}
bool R_IsShaderPreloadPending() { return false; }
