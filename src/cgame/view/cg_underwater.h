#pragma once
// The underwater factor of the view: 0 dry, 1 fully under water, eased in and out over the two
// fade settings; the underwater sound submix plays while the view is under water, except in the
// follow camera.

constexpr float CG_UNDERWATER_FACTOR_FULL = 1.0f;

// Each frame, after the snapshot entities: the factor follows the view's water (as the last
// art-volume step left it) by the frame's time; the submix starts as the view goes under and
// is released over the fade-out as the view leaves the water.
void CG_UpdateUnderwaterFactor(int localClientNum);
float CG_GetUnderwaterFactor(int localClientNum);
// The view is under water, or still easing out of it.
bool CG_IsUnderwaterView(int localClientNum);
// Client-game start and shutdown: dry, and the submix released.
void CG_ResetUnderwaterFactor(int localClientNum);
