#pragma once
// What the lobby's member actions ask of the clan and groups services about a chosen player.

#include <cstdint>

// Whether the controller's user may invite that player to its clan; not built yet: the
// invitation, and the fetch of that player's clan.
bool Clan_CanInvite(int controller, uint64_t playerId);
void Clan_Invite(int controller, uint64_t playerId);
void Clan_FetchMemberClan(int controller, uint64_t playerId);
// Shows the groups the local user shares with that player, while the groups feature is on.
void UI_ShowCommonGroups(int localClient, uint64_t playerId);

// Tests: the player the last invitation and fetch were for (0 none).
struct ClanMemberCallsForTest {
  uint64_t invited = 0, fetched = 0;
};
ClanMemberCallsForTest* Clan_GetMemberCallsForTest();
