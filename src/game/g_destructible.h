#pragma once
// The level's destructibles as each local client sees them.

// Not built yet: resets the client destructible records (first local client) and sets up the
// level's destructibles for the local client.
void G_InitClientDestructibles(int localClient);
