#pragma once
// Joins through a player's presence record and the party's "was this player invited" test.

#include <cstdint>

struct PresenceState;

constexpr uint32_t FRIENDS_RECENT_INVITE_MS = 300000;

// The player is in the party's session while the party runs, or in the game session.
bool Friends_IsAlreadyConnected(uint64_t playerId);
// Checks the record (lobby id, flags), then asks for the join of its lobby; a refusal shows in
// the party error popup.
void Friends_JoinThroughPresence(int controller, uint64_t playerId, const PresenceState* record);
// Joins the game a friend plays (flag 1 from the friends page, 0 from the other pages) after the
// join check; a refusal shows in the party error popup.
void Friends_JoinFriend(int controller, uint64_t playerId, uint8_t flag);
// A friend in the list, not offline, not connected, invited 1..299999 ms ago.
bool Friends_RecentlyInvited(int controller, uint64_t playerId);
