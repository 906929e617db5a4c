#pragma once
// The client as the transient synchronisation and the map load use it.

struct NetMsg;

// Queues the message bytes as a reliable binary client command.
void CL_AddReliableDataCommand(int localClient, const NetMsg* msg);
// The client's host-migration mode (0 none).
int CL_GetHostMigrationState(int localClient);
// Not built yet: clears the three front-end state flags before a map's zones load.
void CL_ClearFrontEndMapFlags();
// Not built yet: whether the client runs a level of its own behind the menus (frontEndLevelActive).
bool CL_IsFrontEndLevelActive();
// Not built yet: the client's map-name setting.
const char* CL_GetMapNameSetting();
