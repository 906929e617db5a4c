// The SocialGroups rows: create, join and leave social groups, and page through a player's
// groups and a group's members. Group ids arrive as decimal texts and leave as "%llx" texts.

#include <cerrno>
#include <cstdlib>

extern "C" {
#include <lua.h>
}

#include "core/text/va.h"
#include "net/net_adr.h"
#include "online/community/social_groups.h"
#include "ui/lui/lui_community.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"

namespace {

// Each caller runs this right after its count check, so argument 1 is checked and converted before
// any later argument is looked at.
int ControllerArg(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  return LUI_ToIntArg(L, 1);
}

int NumberArg(lua_State* L, int index) {
  LUI_CheckNumberArg(L, index);
  return LUI_ToIntArg(L, index);
}

// A null text gives id 0. The parser works in signed numbers and the cast keeps the bits, so "-1"
// becomes 0xffffffffffffffff.
uint64_t GroupIdArg(lua_State* L, int index) {
  LUI_CheckStringArg(L, index);
  return static_cast<uint64_t>(LUI_ParseGroupId(LUI_ToStringArg(L, index)));
}

// Pushes one value and returns 1, the result count that Lua expects from a C function, so a row
// can return this call directly. Id 255 leaves as "ff".
int PushGroupId(lua_State* L, uint64_t id) {
  LUI_PushString(L, va("%llx", static_cast<unsigned long long>(id)));
  return 1;
}

// The entry of a list position when the list is done and the position is in its window.
template <typename List>
auto EntryAt(const List* list, int index) -> decltype(&list->entries[0]) {
  // Positions are those of the whole list, not of the fetched window. Testing the lower bound here
  // keeps k from being negative below.
  if (list->state != SOCIALGROUPS_DONE || index < list->firstIndex) return nullptr;
  // The subtraction is done in 64 bits, so a large index minus a negative firstIndex cannot
  // overflow an int.
  const int64_t k = int64_t{index} - list->firstIndex;
  // With firstIndex 20 and count 10, position 25 gives entries[5] and position 30 gives null. The
  // second bound holds k inside the array even if count is larger than the array.
  return k < list->count && k < SOCIALGROUPS_LIST_MAX ? &list->entries[k] : nullptr;
}

int CreateGroup(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int c = ControllerArg(L);
  LUI_CheckStringArg(L, 2);
  return LUI_ReturnBool(L, SocialGroups_CreateGroup(c, LUI_ToStringArg(L, 2)));
}

int JoinGroup(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int c = ControllerArg(L);
  return LUI_ReturnBool(L, SocialGroups_JoinGroup(c, GroupIdArg(L, 2)));
}

int LeaveGroup(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int c = ControllerArg(L);
  return LUI_ReturnBool(L, SocialGroups_LeaveGroup(c, GroupIdArg(L, 2)));
}

int GetGroups(lua_State* L) {
  LUI_CheckArgCount(L, 4);
  const int c = ControllerArg(L);
  LUI_CheckStringArg(L, 2);
  // Starts at 0 so that the request below has a defined id whatever the conversion does.
  uint64_t playerId = 0;
  Com_HexStringToXuid(LUI_ToStringArg(L, 2), &playerId);
  const int first = NumberArg(L, 3), count = NumberArg(L, 4);
  return LUI_ReturnBool(L, SocialGroups_GetGroups(c, playerId, first, count));
}

int GetMembers(lua_State* L) {
  LUI_CheckArgCount(L, 4);
  const int c = ControllerArg(L);
  const uint64_t groupId = GroupIdArg(L, 2);
  const int first = NumberArg(L, 3), count = NumberArg(L, 4);
  return LUI_ReturnBool(L, SocialGroups_GetMembers(c, groupId, first, count));
}

int GetCreatedGroupID(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  const SocialGroupCreated* created = SocialGroups_GetCreatedGroup();
  // Until the creation is done, the script gets an empty text instead of an id, so it can call
  // this repeatedly while it waits.
  if (created->state != SOCIALGROUPS_DONE) return LUI_ReturnString(L, "");
  return PushGroupId(L, created->groupId);
}

int GetCreatedGroupName(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  const SocialGroupCreated* created = SocialGroups_GetCreatedGroup();
  return LUI_ReturnString(L, created->state == SOCIALGROUPS_DONE ? created->name : "");
}

int GetGroupCount(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  const SocialGroupList* list = SocialGroups_GetGroupList();
  // This is the list's count field, while GetGroupID and GetGroupName take positions that start at
  // firstIndex. For a window from 20 with count 10, the valid positions are 20 to 29, not 0 to 9.
  return LUI_ReturnInt(L, list->state == SOCIALGROUPS_DONE ? list->count : 0);
}

int GetGroupID(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  const SocialGroupEntry* e = EntryAt(SocialGroups_GetGroupList(), NumberArg(L, 1));
  return e ? PushGroupId(L, e->groupId) : LUI_ReturnString(L, "");
}

int GetGroupName(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  const SocialGroupEntry* e = EntryAt(SocialGroups_GetGroupList(), NumberArg(L, 1));
  return LUI_ReturnString(L, e ? e->name : "");
}

int GetMemberCount(lua_State* L) {
  LUI_CheckArgCount(L, 0);
  const SocialGroupMemberList* list = SocialGroups_GetMemberList();
  return LUI_ReturnInt(L, list->state == SOCIALGROUPS_DONE ? list->count : 0);
}

int GetMemberXUID(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  const SocialGroupMember* m = EntryAt(SocialGroups_GetMemberList(), NumberArg(L, 1));
  // Covers both a list that is not done and a position outside the window; the script cannot tell
  // the two apart.
  if (!m) return LUI_ReturnString(L, "");
  LUI_PushXuid(L, m->playerId);
  return 1;
}

// The first column is the name and the second its function. The null pair closes the table, which
// is handed out as a bare pointer without a length, so new rows go before it.
constexpr LUILibraryRow kSocialGroupsRows[] = {
    {"CreateGroup", CreateGroup},
    {"JoinGroup", JoinGroup},
    {"LeaveGroup", LeaveGroup},
    {"GetGroups", GetGroups},
    {"GetMembers", GetMembers},
    {"GetCreatedGroupID", GetCreatedGroupID},
    {"GetCreatedGroupName", GetCreatedGroupName},
    {"GetGroupCount", GetGroupCount},
    {"GetGroupID", GetGroupID},
    {"GetGroupName", GetGroupName},
    {"GetMemberCount", GetMemberCount},
    {"GetMemberXUID", GetMemberXUID},
    {nullptr, nullptr},
};

}  // namespace

int64_t LUI_ParseGroupId(const char* text) {
  if (!text) return 0;
  // strtoll saturates beyond the range instead of wrapping, which is the answer wanted.
  const int saved = errno;
  // Parsing stops at the first character that is not a decimal digit: "12ab" gives 12 and "ff"
  // gives 0. "9999999999999999999" gives 9223372036854775807.
  const long long value = strtoll(text, nullptr, 10);
  // strtoll sets errno when the value is out of range; putting the old value back hides that from
  // the caller.
  errno = saved;
  return value;
}

const LUILibraryRow* LUI_GetSocialGroupsRows() { return kSocialGroupsRows; }
