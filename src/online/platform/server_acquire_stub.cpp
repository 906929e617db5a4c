#include "online/platform/live_main.h"
#include "online/platform/live_queries.h"
#include "online/platform/server_acquire.h"

namespace {
constexpr int SERVER_ACQUIRE_NO_SERVER = 1;
constexpr int SERVER_ACQUIRE_SEARCH_FAILED = 4;
constexpr int SERVER_ACQUIRE_SEARCH_CANCELLED = 5;
constexpr int SERVER_ACQUIRE_FAILED = 7;
struct AcquireStandIn {
  int state;
  int error;
};
AcquireStandIn s_acquire;
}  // namespace

// Not built yet: no data centre is known, so a start ends at once without a server.
int ServerAcquire_GetState() { return s_acquire.state; }
int ServerAcquire_GetError() { return s_acquire.error; }
int ServerAcquire_GetDataCenterId() { return 0; }
void ServerAcquire_Reset() { s_acquire = {}; }
void ServerAcquire_Start(int) {
  s_acquire.state = SERVER_ACQUIRE_FAILED;
  s_acquire.error = SERVER_ACQUIRE_NO_SERVER;
}

// Not built yet: no acquisition worker.
void ServerAcquire_TakeThreadResults() {}

// Not built yet: no server list is read, so a finished search found none.
void ServerAcquire_OnServerList(int, const OnlineTask*) {
  s_acquire.state = SERVER_ACQUIRE_FAILED;
  s_acquire.error = SERVER_ACQUIRE_NO_SERVER;
}
void ServerAcquire_OnSearchFailed() {
  s_acquire.state = SERVER_ACQUIRE_FAILED;
  s_acquire.error = SERVER_ACQUIRE_SEARCH_FAILED;
}
void ServerAcquire_OnSearchCancelled(const char*) {
  s_acquire.state = 0;
  s_acquire.error = SERVER_ACQUIRE_SEARCH_CANCELLED;
}
