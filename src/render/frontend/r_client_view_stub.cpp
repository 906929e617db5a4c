#include "render/frontend/r_client_view.h"

// Not built yet: the renderer keeps no client view.
void R_ClearClientView(int) {}
