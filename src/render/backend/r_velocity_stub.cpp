#include "render/backend/r_velocity.h"

#include "render/backend/r_frame_copy.h"

// Not built yet: the velocity target is made current; nothing is drawn into it.
void R_CompositeViewVelocity(const GfxViewInfo*, GfxRenderTargetId target, GfxRenderTargetId) {
  R_MakeTargetCurrent(target);
}
