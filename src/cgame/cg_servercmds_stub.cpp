#include "cgame/cg_servercmds.h"

#include <cstdlib>
#include <cstring>

#include "bgame/bg_penetration.h"
#include "bgame/bg_settings.h"
#include "bgame/cm_load.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_events.h"
#include "cgame/cg_glass.h"
#include "cgame/cg_main.h"
#include "cgame/cg_media.h"
#include "cgame/cg_predict.h"
#include "cgame/cg_scriptable.h"
#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "client/cl_local.h"
#include "client/con_channels.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/config/loc_message.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "database/db_transient_sync.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_spawn.h"
#include "net/msg.h"
#include "net/net_const_baselines.h"
#include "net/net_const_strings.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_world.h"
#include "sound/snd_request.h"

// Not built yet: of the commands only a configstring change ('d'), the printed game messages
// ('c', 'e', 'f', 'g'), the local player's sound ('n', without voice prefixes) and the binary
// command of transient list updates do anything. The change
// is applied to the client's game state (a fast restart's new server id arrives that way); a
// message is localized without key bindings and player colours and printed on its channel (no
// UI event, the default line width).
namespace {

constexpr int CG_SERVER_COMMAND_RING = 128;
constexpr int CG_EXPANDED_MESSAGE_SIZE = 2048;
constexpr int CG_LOCALIZED_MESSAGE_SIZE = 256;
constexpr uint32_t CG_INFO_MAPNAME = 0x86B15458;
constexpr uint32_t CG_INFO_GAMETYPE = 0x8B8C71AD;
constexpr int CG_INFO_VALUE_SIZE = 64;
constexpr int CG_SOUND_INDEX_MAX = 16000;
constexpr int CG_CS_SOUNDS = 2328;  // the sound alias configstrings

int s_cgLastServerCommandRun;
// Further starts on the same level skip the renderer world; shutdown clears it. The client
// starts the client game again for every new level without a shutdown between, so the level
// is the world's path and its asset.
bool s_cgWorldLoaded;
char s_cgWorldPath[CG_INFO_VALUE_SIZE + 16];

bool CG_WorldLoadedFor(const char* path) {
  return s_cgWorldLoaded && std::strcmp(path, s_cgWorldPath) == 0 && R_GetWorldMap() &&
         R_FindWorldAsset(path) == R_GetWorldMap();
}

// A binary command as the client stores it: 'Z', 0, the length (little-endian u16), the bytes.
constexpr char CG_BINARY_COMMAND = 'Z';
constexpr int CG_BINARY_HEADER_SIZE = 4;

void CG_RunBinaryServerCommand(int localClient, const char* text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  const int length = bytes[2] | (bytes[3] << 8);
  const uint8_t* data = bytes + CG_BINARY_HEADER_SIZE;
  if (length < 1 || data[0] != DB_TRANSIENT_LIST_UPDATE_COMMAND) return;
  NetMsg msg;
  MSG_InitReadOnly(&msg, data + 1, length - 1);
  MSG_BeginReading(&msg);
  DB_ParseTransientListUpdate(localClient, &msg);
}

}  // namespace

static void CG_PrintGameMessage(int localClient, const char* text, bool expand, int channel) {
  char expanded[CG_EXPANDED_MESSAGE_SIZE];
  if (expand) {
    Com_ExpandGameMessage(text, expanded, sizeof(expanded));
  } else {
    I_strncpy(expanded, text, sizeof(expanded));
  }
  char localized[CG_LOCALIZED_MESSAGE_SIZE];
  const char* message = Loc_LocalizeTextMessage(expanded, "game message", 0);
  I_strncpy(localized, message ? message : "", sizeof(localized));
  CL_ConsolePrint(localClient, channel, localized, 0, 0, 0);
}

// 'n' kind n: sound n (a network constant sound, else the sound configstrings' entry) played on
// the predicted player. Without a voice prefix both kinds play the sound itself.
static void CG_PlayLocalSoundCommand(int localClient) {
  if (Cmd_Argc() != 3) return;
  const int n = atoi(Cmd_GetArg(2));
  if (n < 1 || n > CG_SOUND_INDEX_MAX) return;
  const char* name = nullptr;
  if (!NetConstStrings_GetSoundName(static_cast<uint16_t>(n), &name))
    name = CL_GetConfigstring(localClient, CG_CS_SOUNDS + n);
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  if (!name || !name[0] || !ps) return;
  const SndAlias* alias = CL_PickSoundAliasByName(name, static_cast<uint32_t>(ps->clientNum));
  if (alias) SND_PlayEntSoundAlias(alias, static_cast<uint32_t>(ps->clientNum), ps->origin, 0, 0, 0, nullptr);
}

static void CG_DispatchServerCommand(int localClient) {
  const char* word = Cmd_GetArg(0);
  const char* text = Cmd_Argc() > 1 ? Cmd_GetArg(1) : "";
  switch (word[0]) {
    case 'd': CL_ConfigstringModified(localClient); break;
    case 'c': CG_PrintGameMessage(localClient, text, true, CON_CHANNEL_BOLDGAME); break;
    case 'e': CG_PrintGameMessage(localClient, text, false, CON_CHANNEL_GAMENOTIFY); break;
    case 'f': CG_PrintGameMessage(localClient, text, true, CON_CHANNEL_GAMENOTIFY); break;
    case 'g': CG_PrintGameMessage(localClient, text, true, CON_CHANNEL_BOLDGAME); break;
    case 'n': CG_PlayLocalSoundCommand(localClient); break;
    default: break;
  }
}

// Of the start-up only the snapshot events, the HUD materials, the shared rules' and the network
// layer's steps: the shared settings, the penetration table (a local server read it already) and
// the constant baselines of the server's map and game type; and the renderer world of the map,
// once per level.
void CG_InitClientGame(int localClient, int, int serverCommandSequence, int) {
  s_cgLastServerCommandRun = serverCommandSequence;
  FX_InitSystem(localClient);
  CG_ClearSnapshotEvents(localClient);
  CG_RegisterHudMaterials();
  BG_RegisterSharedSettings();
  if (!Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING)) BG_LoadBulletPenetrationTable();
  const char* info = CL_GetConfigstring(localClient, 0);
  char map[CG_INFO_VALUE_SIZE];
  I_strncpy(map, Info_ValueForKey(info, CG_INFO_MAPNAME), sizeof(map));
  char gameType[CG_INFO_VALUE_SIZE];
  I_strncpy(gameType, Info_ValueForKey(info, CG_INFO_GAMETYPE), sizeof(gameType));
  ConstBaselines_Load(map, gameType);
  // A server without a map name (a world built in code) has no graphics world to load.
  char path[sizeof(s_cgWorldPath)];
  I_snprintf(path, sizeof(path), "maps/mp/%s.d3dbsp", map);
  if (map[0] && !CG_WorldLoadedFor(path)) {
    s_cgWorldLoaded = false;
    uint32_t checksum = 0;
    R_LoadWorld(path, &checksum);
    I_strncpy(s_cgWorldPath, path, sizeof(s_cgWorldPath));
    s_cgWorldLoaded = true;
  }
  // The world's primary lights ride in every scene the client game hands the renderer.
  if (CgActiveFrameState* cg = CG_GetActiveFrameState(localClient)) {
    R_SetSceneDefDefaults(&cg->scene);
    R_CopyWorldPrimaryLights(cg->scene.primaryLights);
  }
  CG_InitGlass(map[0] ? path : nullptr);
  const CollisionMap* cm = CM_GetCollisionMap();
  CG_InitScriptables(cm ? reinterpret_cast<const ScriptableMapData*>(cm->scriptables) : nullptr);
  CG_ResetScriptables(localClient);
}
// The world's records live in the map's zones, which may go once the client game is down: the
// renderer lets go of them here.
void CG_ShutdownClientGame(int localClient) {
  Glass_Shutdown();
  s_cgWorldLoaded = false;
  R_UnloadWorld();
  FX_KillAllEffects(localClient);
  FX_ShutdownSystem(localClient);
  CG_ShutdownScriptables();
  CG_ClearMedia();
}

void CG_RunServerCommands(int localClient, int sequence) {
  const int newest = CL_ServerCommandSequence(localClient);
  while (s_cgLastServerCommandRun < sequence) {
    const int n = ++s_cgLastServerCommandRun;
    if (n <= newest - CG_SERVER_COMMAND_RING) {
      Com_Error(ERR_DROP, "\x1f" "CG_ServerCommand: \x1e" "EXE_ERR_RELIABLE_CYCLED_OUT");
    }
    if (n > newest) Com_Error(ERR_DROP, "\x1f" "CG_ServerCommand: \x1e" "EXE_ERR_NOT_RECEIVED");
    const char* text = CL_ServerCommandText(localClient, n);
    if (text[0] == CG_BINARY_COMMAND && text[1] == 0) {
      CG_RunBinaryServerCommand(localClient, text);
      continue;
    }
    Cmd_PushTokenizer(text, 3);
    CG_DispatchServerCommand(localClient);
    Cmd_PopTokenizer();
  }
}
