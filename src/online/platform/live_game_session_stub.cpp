#include "online/platform/live_game_session.h"

// Not built yet: no game sessions end.
void Live_EndGameSession(int) {}
