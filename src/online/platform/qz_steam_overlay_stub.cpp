#include "online/platform/qz_steam_overlay.h"

namespace {
QZSteamOverlayForTest s_overlay;
}  // namespace

// Not built yet: no platform client, so no overlay opens; the requests are kept for tests.
void QZSteam_ShowUserPage(uint64_t playerId) { s_overlay.userPage = playerId; }
void QZSteam_ShowInviteDialog(int) { s_overlay.inviteDialogs++; }
QZSteamOverlayForTest* QZSteam_GetOverlayForTest() { return &s_overlay; }
