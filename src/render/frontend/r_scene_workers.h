#pragma once
// The scene-building worker commands of the renderer front end.

// Not built yet: waits until the scene worker commands are done.
void R_FinishSceneWorkerCmds();
