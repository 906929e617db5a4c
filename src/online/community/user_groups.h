#pragma once
// The user groups' connectionless messages.

struct NetAdr;
struct NetMsg;

// Not built yet: offers a message to the user-groups table; true when it took it.
bool UserGroups_DispatchMessage(int localClient, const NetAdr& from, NetMsg* msg);
// Not built yet: the publisher variables arrived, the user-groups switch is on and the user is
// online.
bool UserGroups_IsAllowed(int controller);
// Not built yet: marks the controller's user-groups data for a new fetch when its record is in use.
void UserGroups_RequestRefresh(int controller);
