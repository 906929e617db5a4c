#include "online/party/party_content_version.h"

#include "core/config/dvar.h"
#include "online/community/content_version.h"
#include "online/community/ffotd.h"

namespace {
PartyMatchmakingInfo s_lobbyMatchmaking;
}  // namespace

PartyMatchmakingInfo* Party_GetLobbyMatchmakingInfo() { return &s_lobbyMatchmaking; }

// One local client on this platform: it is always the primary one the check asks for.
void Party_UpdateContentVersionStamp() {
  const Dvar* onlineSession = Dvar_FindByHash(PARTY_DVAR_ONLINE_SESSION);
  if (!onlineSession || !Dvar_GetBool(onlineSession)) return;
  const uint32_t stamp = Content_GetVersionStamp();
  if (s_lobbyMatchmaking.contentVersion == stamp) return;
  s_lobbyMatchmaking.contentVersion = stamp;
  s_lobbyMatchmaking.changed = true;
}

void Party_GetContentStamps(uint32_t* versionStamp, uint32_t* checksum) {
  *versionStamp = Content_GetVersionStamp();
  *checksum = FFOTD_GetChecksum();
}
