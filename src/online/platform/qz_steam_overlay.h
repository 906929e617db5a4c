#pragma once
// The platform overlay's pages that the friends menus open.

#include <cstdint>

// Opens the overlay's user page of a player (dialog "steamid") and its lobby invitation dialog
// ("LobbyInvite"), when the platform service is linked.
void QZSteam_ShowUserPage(uint64_t playerId);
void QZSteam_ShowInviteDialog(int controller);

// Tests: what was asked for, with or without a platform service.
struct QZSteamOverlayForTest {
  uint64_t userPage = 0;
  int inviteDialogs = 0;
};
QZSteamOverlayForTest* QZSteam_GetOverlayForTest();
