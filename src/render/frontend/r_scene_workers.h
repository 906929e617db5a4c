#pragma once
// The scene-building worker commands of the renderer front end.

// Runs commands until every scene type (1 to 36) has finished.
void R_FinishSceneWorkerCmds();
