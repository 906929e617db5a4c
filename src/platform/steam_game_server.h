#pragma once
// The platform's game-server service, pumped once per level frame.

// Runs the game server's pending platform callbacks; returns when they have run.
void SteamGameServer_RunCallbacks();
