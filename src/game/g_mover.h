#pragma once
// What the server world reads of the game's script movers.

struct GameEntity;

// Not built yet: the script mover's noKinematicBody field (no body in the server's physics
// world while it is set).
bool G_ScriptMoverHasNoKinematicBody(const GameEntity* ent);
