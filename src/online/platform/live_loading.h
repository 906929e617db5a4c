#pragma once
// Whether the player sits in a map's loading screen, as the UI asks it.

// False while this machine runs the game server or the client is disconnected; otherwise true
// while an old menu shows or the client is not yet active.
bool Live_InLoadingScreen();
