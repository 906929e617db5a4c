#pragma once
// The member list of the player's own clan: its order (online members first, then by platform
// name) and the cursor that keeps the selected member across a re-sort.

#include "online/community/clan_data.h"

constexpr int CLAN_ONLINE_CLASS_PRESENCE = 8;

// The member's online class: 0 without a platform id, a friend's state of 4 or more, 8 with a
// friend's presence record, else 4.
int Clan_MemberOnlineClass(int controller, uint64_t platformId);
// Negative when member a goes before member b.
int Clan_CompareMembers(int controller, const ClanData* data, const qvTeamMember& a, const qvTeamMember& b);
// Sorts the members; the selected member keeps being selected at his new row, except on the
// first sort after a download, which leaves the cursor as it is.
void Clan_SortMembers(int controller, ClanData* data);
// Clamps the cursor to the list and keeps the top row within the visible rows; nothing when
// either value is negative.
void Clan_SetMemberCursor(ClanData* data, int visibleRows, int* selected, int* top);
