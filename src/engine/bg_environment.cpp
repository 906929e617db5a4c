// The shared rules' answers from the folders above them.
#include "bgame/bg_environment.h"

#include "net/net_const_strings.h"
#include "online/community/ffotd.h"
#include "online/platform/live_main.h"
#include "server/sv_client_kick.h"

const BgEnvironmentHooks g_bgEnvironment = {Live_IsOnlineGame, Live_IsSystemLink, SV_VirtualLobbyMode,
                                            FFOTD_GetChecksum, NetConstStrings_GetString};
