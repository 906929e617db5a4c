#include "render/draw/r_subdiv_draw.h"

// Not built yet: no surface has subdivision levels; level 0 has no faces and no patches.
uint32_t R_SubdivDrawLevel(const XModelSurface*, uint32_t) { return 0; }
void R_SubdivBindFaceLevel(GfxCmdBufContext, const XModelSurface*, uint32_t, uint32_t, uint32_t) {}
uint32_t R_SubdivFaceDrawCount(const XModelSurface*, uint32_t) { return 0; }
void R_SubdivBindPatchLevel(GfxCmdBufContext, const XModelSurface*, uint32_t) {}
uint32_t R_SubdivPatchDrawCount(const XModelSurface*, uint32_t) { return 0; }
void R_SubdivBindStaticLevel(GfxCmdBufContext, const XModelSurface*, uint32_t, uint32_t, uint32_t) {}
void R_SubdivSetPatchConstants(GfxCmdBufContext, const XModelSurface*, uint32_t, uint32_t) {}
const GfxSubdivLevelDraw* R_SubdivGetLevel(const XModelSurface*, uint32_t) { return nullptr; }
