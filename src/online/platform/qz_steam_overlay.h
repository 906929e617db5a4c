#pragma once
// The platform overlay's pages that the friends menus open.

#include <cstdint>

// Not built yet: opens the overlay's user page of a player (dialog "steamid") and its lobby
// invitation dialog ("LobbyInvite"), when the platform client exists.
void QZSteam_ShowUserPage(uint64_t playerId);
void QZSteam_ShowInviteDialog(int controller);

// Tests: what would have been opened without a platform client.
struct QZSteamOverlayForTest {
  uint64_t userPage = 0;
  int inviteDialogs = 0;
};
QZSteamOverlayForTest* QZSteam_GetOverlayForTest();
