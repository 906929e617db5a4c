#pragma once
// The user groups' connectionless messages.

struct NetAdr;
struct NetMsg;

// Not built yet: offers a message to the user-groups table; true when it took it.
bool UserGroups_DispatchMessage(int localClient, const NetAdr& from, NetMsg* msg);
