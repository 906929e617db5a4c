#include "online/community/clan_member.h"

namespace {
ClanMemberCallsForTest s_calls;
}  // namespace

// Not built yet: no clan service; the calls are only remembered for tests.
void Clan_Invite(int, uint64_t playerId) { s_calls.invited = playerId; }
void Clan_FetchMemberClan(int, uint64_t playerId) { s_calls.fetched = playerId; }
ClanMemberCallsForTest* Clan_GetMemberCallsForTest() { return &s_calls; }
