#include "render/draw/r_surface_draws.h"

// Not built yet: the mark draws move the cursor past their run.
void R_DrawMarkSurfs(GfxDrawSurfContext*, GfxDrawSurfCursor* cursor) { R_SkipDrawSurfRun(cursor, GFX_DS_MARK); }
