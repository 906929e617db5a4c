#pragma once
// The game logic's side of carried-object placement: a player's placement trace and the box a
// placed object is given.

struct GameEntity;
struct PlayerState;

// BG_TracePlacement on the server for a player: from its eye along its view, itself skipped.
int G_PlayerPlacementTrace(const PlayerState* ps, float* outOrigin, float* outAngles, int* outEntity, float distance);
// A placed object becomes solid to players with a 28 x 28 x 56 box resting on its origin.
void G_SetPlacedObjectBox(GameEntity* entity);
