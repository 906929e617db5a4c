#pragma once
// Ladders as the movement step checks and climbs them.

struct PlayerMoveState;
struct PlayerMoveLocals;

// Not built yet: no ladder is ever found.
void PM_CheckLadder(PlayerMoveState* pm, PlayerMoveLocals* pml);
// Not built yet: the player stays where he is.
void PM_LadderMove(PlayerMoveState* pm, PlayerMoveLocals* pml);
