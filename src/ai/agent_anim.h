#pragma once
// The agents' side of animation-class animation.

struct GameEntity;

// On: the agent's animation follows its animation class; off: its movement and animation state
// are reset from its agent record.
void Agent_SetAnimClassAnimation(GameEntity* ent, bool on);
