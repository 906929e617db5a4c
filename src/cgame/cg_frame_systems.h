#pragma once
// The client game's and client view's per-frame systems that the frame hub drives, in the
// order it calls them.

#include <cstdint>

#include "bgame/bg_state.h"

struct GfxSceneDef;

// Preparation.
void CG_ClearLaserList();
// The laser table ("defaultlaser" and the lasers configstrings name).
void CG_RegisterLasers();

// The frame body.
// The local player's prediction: the state from the snapshots, the first pass on movers, the
// replay of the user commands.
void CG_PredictPlayerState(int localClientNum);
void CG_UpdateTrackerSweep(int localClientNum);
// The local player's own model is drawn while a remote camera holds the view (the view step
// runs later in the frame: its last frame's choice).
void CG_UpdateOwnBodyVisibility(int localClientNum);
void CG_ClearGrenadeIndicators(int localClientNum);
void CG_UpdateFogTransition(int localClientNum, int32_t time);
void CG_CopyPredictedViewParms(int localClientNum);
// The predicted player's own entity, placed by the prediction, takes its aim angles as the
// entity pass gives every other player's: its body turns after the predicted view.
void CG_UpdatePlayerEntity(int localClientNum);
void CG_UpdateWeaponFireTimers(int localClientNum);
void CG_UpdateWeaponAttachments(int localClientNum, int pass);
void CG_UpdatePlayerAnimClass(int localClientNum);
// The own model, at the predicted place, when the entity pass does not draw it (the snapshot
// does not hold the player's own entity).
void CG_AddPlayerModelToScene(int localClientNum);
void CG_UpdateDestructibles(int localClientNum, int32_t frameTime);
void DynEnt_RunFrame(int localClientNum);
void CG_UpdateScriptedModels(int localClientNum);
void CG_UpdateTurretView(int localClientNum);
void CG_UpdateModelImpacts(int localClientNum);  // the first-person weapon's hits: cg_view_model_hits.cpp
void CG_CalcWeaponFlashPosition(int localClientNum);
void CG_UpdateScopeViewRect(int localClientNum);
float CG_TraceCeilingHeight(int localClientNum, const PlayerState* ps);  // cg_tags.cpp
void CG_RegisterMotionTrackerMedia(int localClientNum);
void CG_DrawMotionTracker3D(int localClientNum);
void CG_DrawLaserList(int localClientNum);
void CG_UpdateViewLimits(int localClientNum);
