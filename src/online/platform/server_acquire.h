#pragma once
// Dedicated-server acquisition as the matchmaking script drives it.

// Not built yet: the acquisition state (0 idle, 5 to 7 finished), its error code, the data
// centre of the acquired server record, its reset, and the start for a controller (searches
// the data centres within the current ping limit; none in range ends it at once with error 1).
int ServerAcquire_GetState();
int ServerAcquire_GetError();
int ServerAcquire_GetDataCenterId();
void ServerAcquire_Reset();
void ServerAcquire_Start(int controller);

struct OnlineTask;
constexpr int SERVER_ACQUIRE_SEARCH_VALUE = 9000;
constexpr int SERVER_ACQUIRE_MAX_SERVERS = 20;
// Not built yet: what the session task poller tells acquisition of its server search: the
// finished search (its task holds the reply), a failed one, and one cancelled with a reason.
void ServerAcquire_OnServerList(int controller, const OnlineTask* search);
void ServerAcquire_OnSearchFailed();
void ServerAcquire_OnSearchCancelled(const char* reason);
