/*
 * Hands the game-server link's frames to one stored handler.
 */
#include "platform/steam_game_server.h"

namespace {
// Set and read without a lock.
PlatformFrameHandler s_handler;
}  // namespace

void SteamGameServer_SetCallbackHandler(PlatformFrameHandler handler) { s_handler = handler; }

void SteamGameServer_RunCallbacks() {
  if (s_handler) PlatformLink_Pump(PLATFORM_LINK_GAME_SERVER, s_handler, nullptr);
}
