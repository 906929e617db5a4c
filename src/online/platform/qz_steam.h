#pragma once
// The platform client (Steam) as the core runtime uses it.

#include <cstdint>

// Not built yet: starts the platform client; false when there is none.
bool QZSteam_Init();
// Not built yet: per-frame platform callbacks.
void QZSteam_RunCallbacks();
// Not built yet: shuts the platform client down.
void QZSteam_Shutdown();
// Not built yet: the platform client's install folder, null when there is no platform client.
const char* SteamAPI_GetSteamInstallPath();
// Not built yet: hands a "steamauth" ticket to the platform's game-server authentication.
void QZSteamServer_AuthenticateTicket(uint64_t playerId, uint64_t sender, const uint8_t* ticket, int length);
