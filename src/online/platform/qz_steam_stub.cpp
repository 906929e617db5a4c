#include "online/platform/qz_steam.h"

#include <cstdio>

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
namespace {
uint64_t s_userId;
const char* s_persona;
}  // namespace
uint64_t QZSteam_GetUserId() { return s_userId; }
bool QZSteam_GetPersonaName(char* buffer, int size) {
  if (!s_persona || size <= 0) return false;
  snprintf(buffer, static_cast<size_t>(size), "%s", s_persona);
  return true;
}
void QZSteam_SetUserForTest(uint64_t userId, const char* persona) {
  s_userId = userId;
  s_persona = persona;
}
