#include "render/draw/r_surface_draws.h"

// Not built yet: the mark, particle-cloud and spark draws move the cursor past their run.
void R_DrawMarkSurfs(GfxDrawSurfContext*, GfxDrawSurfCursor* cursor) { R_SkipDrawSurfRun(cursor, GFX_DS_MARK); }
void R_DrawParticleCloud(GfxDrawSurfContext*, GfxDrawSurfCursor* cursor) { cursor->pos[GFX_DS_CLOUD] += 8; }
void R_DrawSparkSurfs(GfxDrawSurfContext*, GfxDrawSurfCursor* cursor) { R_SkipDrawSurfRun(cursor, GFX_DS_SPARK); }
