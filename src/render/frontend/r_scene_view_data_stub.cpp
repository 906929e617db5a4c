// Stand-in, not built yet: no view is kept for the UI; a test may give one.
#include "render/frontend/r_scene_view_data.h"

namespace {
const GfxViewParms* s_parms;
}  // namespace

const GfxViewParms* R_SceneViewData(int) { return s_parms; }
void R_SetSceneViewDataForTest(const GfxViewParms* parms) { s_parms = parms; }
