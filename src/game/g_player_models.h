#pragma once
// The game logic's side of player model assembly: its instances, models by name and the
// weapon entries of the models it builds for players, agents and corpses.

struct GameModuleContext;

void G_SetPlayerModelCallbacks(GameModuleContext* context);
