#pragma once
// Where an entity looks from: its view position and its view directions.

// The entity's eye: the view origin while the first local client follows it as a spectator, a
// player's origin raised by its stance's view height, any other entity's origin.
void CG_GetEntityViewPosition(int localClientNum, int entityNum, float* outPosition);
// The view directions of a player or agent (each output may be null): the predicted player's when
// the first local client follows it, else those of its client record's view angles; false
// for any other entity or without a valid record.
bool CG_GetEntityViewDirections(int localClientNum, int entityNum, float* forward, float* right, float* up);
