#include "game/g_mover.h"

// Not built yet: no mover sets the field.
bool G_ScriptMoverHasNoKinematicBody(const GameEntity*) { return false; }
