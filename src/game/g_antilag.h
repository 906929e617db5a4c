#pragma once
// Moving the other clients back to the time a client saw, for the queries that judge his
// actions, and putting them back.

struct PlayerState;

// Not built yet: the clients have no history, so nobody moves.
void G_RewindClientPositions(const PlayerState* ps);
// Not built yet: nothing to put back.
void G_RestoreClientPositions(const PlayerState* ps);
