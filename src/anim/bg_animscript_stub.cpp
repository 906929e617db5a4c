#include "anim/bg_animscript.h"

// Not built yet: the move's legs animation is chosen by the movement type calls alone.
void BG_AnimUpdateMovement(PlayerMoveState*, PlayerMoveLocals*) {}
// Not built yet: no torso animation carries the sprint-interrupts flag.
void BG_AnimStopTorsoForSprint(PlayerState*) {}
// Not built yet: animations carry no notes (negative: absent).
float BG_AnimNoteFraction(const XAnim*, const char*) { return -1.0f; }
// Not built yet: animations carry no blend value (negative: absent).
float BG_AnimBlendValue(const XAnim*) { return -1.0f; }
