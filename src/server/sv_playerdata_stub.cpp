#include "server/sv_gamestate.h"

#include "core/text/ddl_buffer.h"
#include "playerdata/player_data_sections.h"
#include "server/server.h"

// Not built yet: a section's copy is the client's stats from the section's offset, bound to the
// section's definition without a header check (no definition is loaded in the engine yet).
bool SV_GetClientPlayerDataContext(int clientNum, int section, DDLContext* out) {
  const DDLDef* def = LiveStorage_GetSectionDef(section);
  if (!def || clientNum < 0 || clientNum >= g_svs.clientCount) return false;
  // The combined data begin with 4 bytes of their own.
  const int offset = LiveStorage_GetSectionOffset(section) + 4;
  if (offset < 0 || offset + def->byteSize > SV_STATS_SIZE) return false;
  *out = DDLContext{g_svs.clients[clientNum].stats + offset, def->byteSize, def, nullptr, nullptr};
  return true;
}
