#pragma once
// The end of a controller's game session, as the server's disconnect command tells it.

// Tells the layers above that the controller's game session ended.
void Live_EndGameSession(int controller);
// The player data installs what runs then (none: nothing).
void Live_SetGameSessionEndedHook(void (*ended)(int controller));
