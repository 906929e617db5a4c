#pragma once
// The platform's game-server service, pumped once per level frame on the server thread: the
// game server's own link to the platform service.

#include "platform/platform_client.h"

// Runs the game server's pending platform callbacks (the frames of its link, each handed to the
// handler); returns when they have run. Nothing while no handler is set or the link is closed.
void SteamGameServer_RunCallbacks();
void SteamGameServer_SetCallbackHandler(PlatformFrameHandler handler);
