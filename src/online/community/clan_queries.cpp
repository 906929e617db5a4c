/*
 * Orders a clan's member list and keeps the menu cursor on the same member. The order compares
 * online classes first and platform names second, both reached from a member's account id through
 * the private profiles. The selection is held as an account id rather than a row, so the cursor
 * can be found again after a sort has moved the members.
 */
#include "online/community/clan_queries.h"

#include <algorithm>

#include "core/text/q_string.h"
#include "online/community/friends_list.h"
#include "online/community/presence.h"

namespace {

// A negative count reads as an empty list and a large one stops at the array size, so the loops
// here stay within the arrays.
int Count(const ClanData* data) {
  return data->memberCount < 0 ? 0 : std::min(data->memberCount, CLAN_DATA_MAX_MEMBERS);
}

const char* PlatformName(const ClanData* data, uint64_t accountId) {
  for (int i = 0; i < Count(data); i++) {
    if (data->privateProfiles[i].userId == accountId) return data->privateProfiles[i].platformName;
  }
  return "";
}

int FindMember(const ClanData* data, const qvAccountId& account) {
  // Account id 0 stands for no selection and must not match an empty entry.
  if (account.id == 0) return -1;
  for (int i = 0; i < Count(data); i++) {
    if (data->members[i].accountId == account) return i;
  }
  return -1;
}

}  // namespace

int Clan_MemberOnlineClass(int controller, uint64_t platformId) {
  if (platformId == 0) return 0;
  const int32_t state = FriendsList_GetState(controller, platformId);
  if (state >= FRIEND_STATE_OFFLINE) return state;
  if (Presence_FindFriend(controller, platformId)) return CLAN_ONLINE_CLASS_PRESENCE;
  return FRIEND_STATE_OFFLINE;
}

int Clan_CompareMembers(int controller, const ClanData* data, const qvTeamMember& a, const qvTeamMember& b) {
  const int classA = Clan_MemberOnlineClass(controller, Clan_LookupPlatformId(data, a.accountId.id));
  const int classB = Clan_MemberOnlineClass(controller, Clan_LookupPlatformId(data, b.accountId.id));
  if (classA != classB) return classA > classB ? -1 : 1;
  return I_stricmp(PlatformName(data, a.accountId.id), PlatformName(data, b.accountId.id));
}

void Clan_SortMembers(int controller, ClanData* data) {
  if (!data || Count(data) == 0) return;
  const qvAccountId selected = data->selectedMember;
  qvTeamMember* first = data->members;
  // A stable sort keeps members that compare equal in their present order, so repeated sorts do
  // not swap them.
  std::stable_sort(first, first + Count(data), [&](const qvTeamMember& a, const qvTeamMember& b) {
    return Clan_CompareMembers(controller, data, a, b) < 0;
  });
  if (data->firstSort) {
    data->firstSort = 0;
    return;
  }
  const int row = FindMember(data, selected);
  if (row >= 0) data->selectedRow = row;
}

void Clan_SetMemberCursor(ClanData* data, int visibleRows, int* selected, int* top) {
  if (!data || !selected || !top || *selected < 0 || *top < 0) return;
  const int count = Count(data);
  if (count == 0) {
    *selected = *top = 0;
  } else {
    const int row = FindMember(data, data->selectedMember);
    if (row >= 0) {
      *selected = row;
    } else {
      *selected = std::clamp(*selected, 0, count - 1);
      // The selected member is no longer listed, so whoever stands at the clamped row becomes the
      // selection.
      data->selectedMember = data->members[*selected].accountId;
    }
    if (*top > *selected) *top = *selected;
    // With 5 visible rows, row 7 selected and top 2, the top moves to 3 and rows 3 to 7 show.
    if (*top <= *selected - visibleRows) *top = *selected - visibleRows + 1;
  }
  data->selectedRow = *selected;
  data->firstVisibleRow = *top;
}
