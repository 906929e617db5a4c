#pragma once
// The end of a controller's game session, as the server's disconnect command tells it.

// Not built yet: the game session of the controller ended.
void Live_EndGameSession(int controller);
