// Stand-in, not built yet: the renderer keeps no client view.
#include "render/frontend/r_client_view.h"

void R_ClearClientView(int) {}
bool R_IsVisionOverrideOn() { return false; }
float R_GetInverseWorldLightScale() { return 1.0f; }
