/*
 * Keeps a count or id of each overlay request for tests, then passes the request on to the
 * platform calls in qz_steam.h.
 */
#include "online/platform/qz_steam_overlay.h"

#include "online/platform/qz_steam.h"

namespace {
QZSteamOverlayForTest s_overlay;
}  // namespace

void QZSteam_ShowUserPage(uint64_t playerId) {
  s_overlay.userPage = playerId;
  QZSteam_OpenUserOverlay(playerId);
}

void QZSteam_ShowInviteDialog(int controller) {
  s_overlay.inviteDialogs++;
  QZSteam_OpenInviteOverlay(controller);
}

QZSteamOverlayForTest* QZSteam_GetOverlayForTest() { return &s_overlay; }
