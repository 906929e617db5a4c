// Stands in for the agents' side of animation-class animation: what an agent's movement and
// animation state do when scripts switch it into or out of animation-class animation.
#include "ai/agent_anim.h"

void Agent_SetAnimClassAnimation(GameEntity*, bool) {}
