#pragma once
// The scene view of the frame being built, as the UI reads it.

struct GfxViewParms;

// Not built yet: the view parameters (with the projection matrix) of the local client's scene
// view of the frame being built; null when there is none.
const GfxViewParms* R_SceneViewData(int localClient);
// Tests: the view the stand-in answers (null: none).
void R_SetSceneViewDataForTest(const GfxViewParms* parms);
