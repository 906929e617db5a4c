/*
 * Passes the end of a controller's game session to one installed callback, if any.
 */
#include "online/platform/live_game_session.h"

namespace {
void (*s_sessionEnded)(int controller);
}  // namespace

void Live_SetGameSessionEndedHook(void (*ended)(int controller)) { s_sessionEnded = ended; }

void Live_EndGameSession(int controller) {
  if (s_sessionEnded) s_sessionEnded(controller);
}
