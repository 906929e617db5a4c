#include <cstring>

#include "game/g_level.h"
#include "server/server.h"
#include "server/sv_history.h"
#include "server/sv_snapshot.h"

// Not built yet: without the snapshot archive there is no history to play back.
int SV_GetMaxArchiveTime() { return 0; }
// Not built yet: no archived frame exists, so only the present (archive time 0) of an active
// slot is answered, from the game's live client.
bool SV_GetArchivedClientState(int clientNum, int* archiveTime, PlayerState* ps, ClientState* cs, float* origin,
                               int* health, uint32_t* status) {
  if (*archiveTime > 0 || clientNum < 0 || clientNum >= g_svs.clientCount) return false;
  if (g_svs.clients[clientNum].state != CS_ACTIVE) return false;
  const GameClient* client = G_GetClient(clientNum);
  if (ps) *ps = client->ps;
  if (cs) *cs = client->cs;
  if (origin) std::memcpy(origin, client->ps.origin, sizeof(float) * 3);
  if (health) *health = client->ps.stats[0];
  if (status) *status = client->ps.statusFlags;
  return true;
}
bool SV_GetArchivedEntityPositions(int, SvArchivedEntityPositions*) { return false; }
