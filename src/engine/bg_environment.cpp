// The shared rules' answers from the folders above them.
#include "bgame/bg_environment.h"

#include "fx/fx_effect_def.h"
#include "fx/marks/fx_marks.h"
#include "net/net_const_strings.h"
#include "online/community/ffotd.h"
#include "online/platform/live_main.h"
#include "playerdata/customization.h"
#include "playerdata/emblem.h"
#include "playerdata/kit.h"
#include "render/backend/r_model.h"
#include "server/sv_client_kick.h"
#include "sound/snd_alias.h"

// The shared rules pass a seed the fast file of the day does not take.
static uint32_t BG_ContentChecksum(uint32_t) { return FFOTD_GetChecksum(); }

const BgEnvironmentHooks g_bgEnvironment = {
    Live_IsOnlineGame,         Live_IsSystemLink,
    SV_VirtualLobbyMode,       BG_ContentChecksum,
    NetConstStrings_GetString, FX_FindEffectDef,
    SND_FindAliasList,         R_RegisterModel,
    Emblem_GetMaterial,        Customization_GetColorMapMaterial,
    Kit_FindAttachmentKit,     Kit_FindFurnitureKit,
    Kit_ExpandAttachments,     FX_SaveEntityModelsForMarks,
    FX_UpdateEntityModelMarks,
};
