#pragma once
// The user groups' connectionless messages.

struct NetAdr;
struct NetMsg;

#include <cstdint>

constexpr const char* USER_GROUPS_MSG_MY_GROUPS = "ug_my_groups";
constexpr const char* USER_GROUPS_MSG_CONFIRMED = "ug_groups_confirmed";
constexpr uint32_t USER_GROUPS_DVAR_CONFIRM_SECONDS = 0x76B90DBC;  // integer publisher variable
constexpr int USER_GROUPS_CONFIRM_SECONDS_DEFAULT = 1200;

// Offers a connectionless message (its name is the tokenized head, msg stands after it) to the
// user-groups table; true when it took it.
bool UserGroups_DispatchMessage(int localClient, const NetAdr& from, NetMsg* msg);
// What the table asks of the layers above: the controller of a local client; sending a message
// to a player who is a present member of the lobby party (false when he is not).
struct UserGroupsHooks {
  int (*controllerOf)(int localClient);
  bool (*sendToLobbyMember)(int localClient, uint64_t playerId, const void* data, int size);
};
void UserGroups_SetHooks(const UserGroupsHooks& hooks);
// Not built yet: the publisher variables arrived, the user-groups switch is on and the user is
// online.
bool UserGroups_IsAllowed(int controller);
// Not built yet: marks the controller's user-groups data for a new fetch when its record is in use.
void UserGroups_RequestRefresh(int controller);
