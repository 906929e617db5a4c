#pragma once
// Ledge mantling as the movement step checks and runs it.

#include <cstdint>

struct PlayerState;
struct PlayerMoveState;
struct PlayerMoveLocals;

// Not built yet: no ledge is ever found, so no mantle starts.
void PM_CheckMantle(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t stepStartMoveFlags,
                    const int32_t* sprintStateCopy);
// Not built yet: the player stays where he is.
void PM_MantleMove(PlayerMoveState* pm, PlayerState* ps, PlayerMoveLocals* pml);
// Not built yet: nothing to cancel.
void PM_CancelMantle(PlayerState* ps);
