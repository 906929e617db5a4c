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
// Not built yet: whether the platform user is logged on.
bool QZSteam_IsLoggedOn();
// Tests: the stand-in's answer.
void QZSteam_SetLoggedOnForTest(bool on);
// Not built yet: joins a platform lobby by its id; false when the id is no lobby of the
// platform or the join cannot start.
bool QZSteam_JoinLobby(uint64_t lobbyId, bool fromInvite);
// Not built yet: the platform overlay's invite page and store page.
void QZSteam_OpenInviteOverlay(int controller);
void QZSteam_OpenStoreOverlay(int controller);
// Not built yet: Steam user statistics: add 1 to a statistic of that name; false when there is
// none.
bool QZSteam_IncrementStat(const char* name);
// Not built yet: sets the achievement of that name.
void QZSteam_SetAchievement(const char* name);
// Not built yet: the platform user's 64-bit id (0 without a platform client) and persona name
// (false when there is none).
uint64_t QZSteam_GetUserId();
bool QZSteam_GetPersonaName(char* buffer, int size);
// Tests: the platform user the stand-in reports (null persona: none).
void QZSteam_SetUserForTest(uint64_t userId, const char* persona);
