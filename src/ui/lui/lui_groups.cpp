// The Groups library: the player's online groups through the online groups manager. The rows
// test that each argument they need is present and of its type but not the count, so extra
// arguments are ignored; the request rows start a task and answer at once.

extern "C" {
#include <lua.h>
}

#include "online/platform/online_groups.h"
#include "ui/lui/lui_community.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"

namespace {

// Fetched anew for each request, not kept. The rows that start work go through this manager, while
// the rows that read counts, names, ids and types call the free Groups_ functions.
OnlineGroupsManager* Groups() { return OnlineGroupsManager_Get(); }

// The first `count` arguments are numbers (absent ones fail the test).
void CheckNumbers(lua_State* L, int count) {
  // Lua numbers arguments from 1, so a count of 2 tests arguments 1 and 2.
  for (int i = 1; i <= count; i++) LUI_CheckNumberArg(L, i);
}

// The rows share this place for the controller, and each tests argument 1 before reading it.
int Controller(lua_State* L) { return LUI_ToIntArg(L, 1); }
int Index(lua_State* L) { return LUI_ToIntArg(L, 2); }

int CreateNew(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  LUI_CheckStringArg(L, 2);
  LUI_CheckBoolArg(L, 3);
  // The fourth and fifth arguments are tested but not handed on, so a script must still pass two
  // strings there.
  LUI_CheckStringArg(L, 4);
  LUI_CheckStringArg(L, 5);
  Groups()->CreateNew(Controller(L), LUI_ToStringArg(L, 2), LUI_ToBoolArg(L, 3));
  LUI_PushBool(L, true);
  return 1;
}

int Leave(lua_State* L) {
  CheckNumbers(L, 2);
  Groups()->Leave(Controller(L), Index(L));
  LUI_PushBool(L, true);
  return 1;
}

int UpdateMemberships(lua_State* L) {
  CheckNumbers(L, 1);
  Groups()->UpdateMemberships(Controller(L));
  // Lua takes the returned number as the count of results on its stack: 0 gives the script
  // nothing, where Leave's 1 gives it the pushed true.
  return 0;
}

int GetName(lua_State* L) {
  CheckNumbers(L, 2);
  // The same limit, one under ONLINE_GROUP_NAME_SIZE, holds for search result, application and
  // member names.
  LUI_PushOnlineText(L, Groups_GetName(Controller(L), Index(L)), ONLINE_GROUP_NAME_SIZE - 1);
  return 1;
}

int GetMembershipCount(lua_State* L) {
  CheckNumbers(L, 1);
  LUI_PushInt(L, Groups_GetMembershipCount(Controller(L)));
  return 1;
}

int Search(lua_State* L) {
  LUI_CheckNumberArg(L, 1);
  LUI_CheckStringArg(L, 2);
  LUI_CheckBoolArg(L, 3);
  Groups()->Search(Controller(L), LUI_ToStringArg(L, 2));
  // The answer is the number 1, not true: it passes a Lua condition, but comparing it with true
  // fails.
  LUI_PushInt(L, 1);
  return 1;
}

int GetSearchResultCount(lua_State* L) {
  CheckNumbers(L, 1);
  LUI_PushInt(L, Groups_GetSearchResultCount(Controller(L)));
  return 1;
}

int GetSearchResultName(lua_State* L) {
  CheckNumbers(L, 2);
  LUI_PushOnlineText(L, Groups_GetSearchResultName(Controller(L), Index(L)), ONLINE_GROUP_NAME_SIZE - 1);
  return 1;
}

int GetSearchResultId(lua_State* L) {
  CheckNumbers(L, 2);
  // The low half of the id read as a signed number: ids above 2^31 show negative or rounded.
  LUI_PushInt(L, static_cast<int32_t>(static_cast<uint32_t>(Groups_GetSearchResultId(Controller(L), Index(L)))));
  return 1;
}

int GetSearchResultType(lua_State* L) {
  CheckNumbers(L, 2);
  LUI_PushInt(L, Groups_GetSearchResultType(Controller(L), Index(L)));
  return 1;
}

int AutoJoin(lua_State* L) {
  // The third number must be present but goes no further; ApplyToJoin asks for two only.
  CheckNumbers(L, 3);
  Groups()->AutoJoin(Controller(L), Index(L));
  LUI_PushBool(L, true);
  return 1;
}

int ApplyToJoin(lua_State* L) {
  CheckNumbers(L, 2);
  Groups()->ApplyToJoin(Controller(L), Index(L));
  LUI_PushBool(L, true);
  return 1;
}

int GetApplications(lua_State* L) {
  CheckNumbers(L, 3);
  const int membership = Index(L);
  // The manager takes an array of memberships, so the one index is passed as an array of length 1.
  // It is a local, so the pointer is good only until this row returns.
  Groups()->GetApplications(Controller(L), &membership, 1, LUI_ToIntArg(L, 3));
  LUI_PushBool(L, true);
  return 1;
}

int GetApplicationCount(lua_State* L) {
  CheckNumbers(L, 1);
  LUI_PushInt(L, Groups_GetApplicationCount(Controller(L)));
  return 1;
}

int GetApplicationName(lua_State* L) {
  CheckNumbers(L, 2);
  LUI_PushOnlineText(L, Groups_GetApplicationName(Controller(L), Index(L)), ONLINE_GROUP_NAME_SIZE - 1);
  return 1;
}

int AcceptApplication(lua_State* L) {
  CheckNumbers(L, 2);
  // Accepting takes its index from the second argument, unlike RejectApplication.
  Groups()->AcceptApplication(Controller(L), Index(L));
  return 0;
}

// The index of these two is the third argument (0 when absent); the second is only tested.
int ThirdIndex(lua_State* L) { return lua_gettop(L) >= 3 ? LUI_ToIntArg(L, 3) : 0; }

int RejectApplication(lua_State* L) {
  CheckNumbers(L, 2);
  // With arguments 0, 4, 7 this rejects index 7; with just 0, 4 it rejects index 0.
  Groups()->RejectApplication(Controller(L), ThirdIndex(L));
  return 0;
}

int GetMembers(lua_State* L) {
  // Four numbers are tested and the first three handed on.
  CheckNumbers(L, 4);
  Groups()->GetMembers(Controller(L), Index(L), LUI_ToIntArg(L, 3));
  return 0;
}

int GetMemberCount(lua_State* L) {
  CheckNumbers(L, 1);
  LUI_PushInt(L, Groups_GetMemberCount(Controller(L)));
  return 1;
}

int GetMemberName(lua_State* L) {
  CheckNumbers(L, 2);
  LUI_PushOnlineText(L, Groups_GetMemberName(Controller(L), Index(L)), ONLINE_GROUP_NAME_SIZE - 1);
  return 1;
}

int KickMember(lua_State* L) {
  CheckNumbers(L, 2);
  Groups()->KickMember(Controller(L), ThirdIndex(L));
  return 0;
}

// Script names paired with their functions. The accessor gives out a bare pointer with no count,
// so the null pair marks the end and new rows belong above it.
constexpr LUILibraryRow kGroupsRows[] = {
    {"CreateNew", CreateNew},
    {"Leave", Leave},
    {"UpdateMemberships", UpdateMemberships},
    {"GetName", GetName},
    {"GetMembershipCount", GetMembershipCount},
    {"Search", Search},
    {"GetSearchResultCount", GetSearchResultCount},
    {"GetSearchResultName", GetSearchResultName},
    {"GetSearchResultId", GetSearchResultId},
    {"GetSearchResultType", GetSearchResultType},
    {"AutoJoin", AutoJoin},
    {"ApplyToJoin", ApplyToJoin},
    {"GetApplications", GetApplications},
    {"GetApplicationCount", GetApplicationCount},
    {"GetApplicationName", GetApplicationName},
    {"AcceptApplication", AcceptApplication},
    {"RejectApplication", RejectApplication},
    {"GetMembers", GetMembers},
    {"GetMemberCount", GetMemberCount},
    {"GetMemberName", GetMemberName},
    {"KickMember", KickMember},
    {nullptr, nullptr},
};

}  // namespace

// The table is a constant with static lifetime, so the pointer stays good and is not the caller's
// to free.
const LUILibraryRow* LUI_GetGroupsRows() { return kGroupsRows; }
