#pragma once
// The online platform's sign-in checks, error popups, joins, overlays and presence as the
// client's online commands use them.

#include <cstdint>

#include "online/community/presence.h"

// Reason codes of the can-play-online checks (the platform's; the popup texts go with them).
constexpr int LIVE_REASON_NONE = 0;
constexpr int LIVE_REASON_ONLINE_DATA_MISSING = 9;
constexpr int LIVE_REASON_NOT_LOGGED_ON = 11;

// Whether the controller may play online: false with reason 11 while the platform user is not
// logged on, false with reason 9 while its online data is missing, else true with reason 0.
bool Live_CanPlayOnline(int controller, int* reason);
// Whether the controller's user is online, whether its online services can be used, and
// whether the controller is active (always, one local user).
bool Live_IsUserOnline(int controller);
bool Live_CanUseOnlineServices(int controller);
bool Live_IsControllerActive(int controller);
// Not built yet: opens the online-services dialog for the controller.
void Live_OpenOnlineServicesDialog(int controller);
// Each online frame: while a find-game flow of an online game (or a data request) waits and
// the online data is complete, live storage goes on with the game search.
void Live_FindGameFrame(int controller);
// Each online frame, outside a game and unless hosting: a pending playlist update applied at
// once, or (in an online game) through the "downloadingplaylist" popup once no summary, unlock
// or class menu is open; without one, live storage checks for a newer playlist.
void Live_ApplyPlaylistUpdate();
// A party-ended message: in a game, or where its menu may not be shown, a level-1 error of the
// text; else the party-ended menu.
void Live_ShowPartyEnded(const char* text);
// The party-ended menu with the reason: null or empty is the party ended, "@KEY" stays as it
// is, any other text is localised as an error message (or shown as it is).
void Live_OpenPartyEndedMenu(const char* text);
// Not built yet: flushes the online tasks still pending.
void Live_FlushPendingTasks();
// The playlists-updated flag: raised when the fetched playlist file changed on the service,
// lowered once the update is applied.
bool Live_IsPlaylistUpdatePending();
void Live_SetPlaylistsUpdated();
void Live_SetPlaylistUpdatePending(bool pending);
// Tests: the flag lowered.
void Live_ClearPlaylistsUpdatedForTest();
