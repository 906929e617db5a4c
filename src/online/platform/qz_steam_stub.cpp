#include "online/platform/qz_steam.h"

// Not built yet: there is no platform client on this system.
bool QZSteam_Init() { return false; }
void QZSteam_RunCallbacks() {}
void QZSteam_Shutdown() {}
const char* SteamAPI_GetSteamInstallPath() { return nullptr; }
// Not built yet: there is no game server to authenticate with.
void QZSteamServer_AuthenticateTicket(uint64_t, uint64_t, const uint8_t*, int) {}
namespace {
bool s_loggedOn = false;
}  // namespace
bool QZSteam_IsLoggedOn() { return s_loggedOn; }
void QZSteam_SetLoggedOnForTest(bool on) { s_loggedOn = on; }
bool QZSteam_JoinLobby(uint64_t, bool) { return false; }
void QZSteam_OpenInviteOverlay(int) {}
void QZSteam_OpenStoreOverlay(int) {}
bool QZSteam_IncrementStat(const char*) { return false; }
void QZSteam_SetAchievement(const char*) {}
