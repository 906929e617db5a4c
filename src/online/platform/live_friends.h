#pragma once
// The platform's friends, presence and lobby invitations as the friends lists use them.

#include <cstdint>

constexpr int LIVE_FRIEND_TEXT_SIZE = 128;  // names and presence texts, terminator included

// Not built yet: a friend's display name (cached names first, else the platform's) and its
// presence text, cut to the buffer; "" for an unknown player.
void Live_GetFriendName(int controller, uint64_t playerId, char* buffer, int size);
void Live_GetPresenceText(int controller, uint64_t playerId, char* buffer, int size);
// Not built yet: whether the player's platform lobby can send invitations, the invitation of a
// player into it (false when the platform refuses), and the join of a player's game (false when
// it cannot start).
bool Live_CanInviteToLobby(int controller);
bool Live_InviteToLobby(int controller, uint64_t playerId);
bool Live_JoinPlayerGame(int controller, uint64_t playerId, uint64_t lobbyId);
// Not built yet: sets the party error text and opens the popup "error_popmenu_party".
void Live_ShowPartyError(const char* key);

// Tests: what the platform knows and what was asked of it.
constexpr int LIVE_FRIENDS_FOR_TEST = 100;
struct LiveFriendsForTest {
  struct Known {
    uint64_t playerId;
    const char* name;
    const char* presence;
  } known[LIVE_FRIENDS_FOR_TEST] = {};
  bool canInvite = false;   // the platform lobby sends invitations
  bool inviteFails = false;
  uint64_t invited = 0, joined = 0;
  const char* partyError = "";  // the last error key shown ("" none)
};
LiveFriendsForTest* Live_GetFriendsForTest();
