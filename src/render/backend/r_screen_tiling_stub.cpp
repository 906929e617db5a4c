// Stand-in, not built yet: no tiled screenshot turns the tiling on.
#include "render/backend/r_screen_tiling.h"

static GfxScreenTiling s_screenTiling = {false, 1.0f, 1.0f, 0.0f, 0.0f};

const GfxScreenTiling* R_GetScreenTiling() { return &s_screenTiling; }
void R_SetScreenTilingForTest(const GfxScreenTiling* tiling) { s_screenTiling = *tiling; }
