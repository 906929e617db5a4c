/*
 * Answers the friends-list, recent-player and player-card calls from one shared record that tests
 * fill through ClanInviteLists_GetForTest. The controller argument is ignored, so all controllers
 * see the same lists. Selected and stored players are indexes, turned into ids on each read.
 */
#include <cstring>

#include "core/text/q_string.h"
#include "online/community/clan_invite_lists.h"

namespace {
ClanInviteListsForTest s_lists;

// 0 stands for no player, so the default index -1 and an index past a shortened list both read as
// none.
uint64_t IdAt(const uint64_t* ids, int count, int index) { return index >= 0 && index < count ? ids[index] : 0; }
}  // namespace

// Not built yet: the lists hold what tests fill (nothing: no friends, no recent players).
int FriendsList_GetCount(int) { return s_lists.friendCount; }
void FriendsList_Select(int, int index) {
  if (index >= 0 && index < s_lists.friendCount) s_lists.friendSelected = index;
}
uint64_t FriendsList_GetSelectedId(int) { return IdAt(s_lists.friends, s_lists.friendCount, s_lists.friendSelected); }
uint64_t FriendsList_GetStoredId(int) { return IdAt(s_lists.friends, s_lists.friendCount, s_lists.friendStored); }

int RecentPlayers_GetCount(int) { return s_lists.recentCount; }
void RecentPlayers_Select(int, int index) {
  if (index >= 0 && index < s_lists.recentCount && index < RECENT_PLAYERS_MAX) s_lists.recentSelected = index;
}
uint64_t RecentPlayers_GetSelectedId(int) { return IdAt(s_lists.recent, s_lists.recentCount, s_lists.recentSelected); }
uint64_t RecentPlayers_GetStoredId(int) { return IdAt(s_lists.recent, s_lists.recentCount, s_lists.recentStored); }

// Not built yet: no card is cached unless a test put it there; the queue only remembers.
PlayerCard PlayerCard_Get(int, uint64_t playerId, const char* name) {
  PlayerCard card = {};
  for (int i = 0; i < s_lists.cardCount && i < 8; i++) {
    // The loop does not stop at a match, so with duplicate ids the last entry wins.
    if (s_lists.cardIds[i] == playerId) card = s_lists.cards[i];
  }
  // Comes after the card is copied, so the caller's name replaces the cached one, even with an
  // empty text when name is null.
  I_strncpy(card.name, name ? name : "", sizeof(card.name));
  return card;
}
void PlayerCard_RequestDownloads(int, const uint64_t* ids, int count) {
  for (int i = 0; i < count; i++) {
    // The queue grows during the loop, so repeats within one call are caught too: 7, 7, 0 queues 7
    // once. Ids that find it full are dropped.
    if (ids[i] == 0 || PlayerCard_IsQueued(0, ids[i]) || s_lists.queuedCount >= 20) continue;
    s_lists.queued[s_lists.queuedCount++] = ids[i];
  }
}
bool PlayerCard_IsQueued(int, uint64_t playerId) {
  for (int i = 0; i < s_lists.queuedCount; i++) {
    if (s_lists.queued[i] == playerId) return true;
  }
  return false;
}

ClanInviteListsForTest* ClanInviteLists_GetForTest() { return &s_lists; }
