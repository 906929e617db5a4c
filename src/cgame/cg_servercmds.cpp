// The reliable server commands. The client keeps them in a ring of 128 slots; the client game
// runs every command up to the sequence that a snapshot it takes names, so a command older
// than the ring or newer than the client's newest is a broken connection.

#include "cgame/cg_servercmds.h"
#include "cgame/killcam/cg_killcam.h"

#include <cstdlib>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "cgame/art/cg_light_sets.h"
#include "cgame/art/cg_water_volumes.h"
#include "cgame/cg_client_helpers.h"
#include "cgame/cg_client_services.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/cg_server_services.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/cg_playercard.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_chat.h"
#include "client/cl_controller.h"
#include "client/cl_disconnect.h"
#include "client/cl_gamemsg.h"
#include "client/cl_held_buttons.h"
#include "client/cl_local.h"
#include "client/con_channels.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/config/loc_message.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "online/community/leaderboard.h"
#include "database/db_transient_sync.h"
#include "game/g_entity_link.h"
#include "net/msg.h"
#include "net/net_const_strings.h"
#include "online/platform/live_game_session.h"
#include "online/platform/live_service.h"
#include "playerdata/live_storage_stats.h"
#include "render/frontend/r_cinematic.h"
#include "render/resources/r_material.h"
#include "script/scr_stringlist.h"
#include "sound/snd_cgame_services.h"
#include "sound/snd_request.h"
#include "sound/snd_voice_control.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/menus/ui_context.h"

namespace {

constexpr int CG_EXPANDED_MESSAGE_SIZE = 2048;
constexpr int CG_LOCALIZED_MESSAGE_SIZE = 256;
constexpr int CG_CS_MENU_NAMES = 541;
constexpr int CG_BINARY_HEADER_SIZE = 4;
constexpr char CG_BINARY_COMMAND = 'Z';
constexpr uint8_t CG_BINARY_CHARACTER_BLEND = '1';
constexpr uint8_t CG_BINARY_STATS_DELTA = 'G';
constexpr int32_t CG_EFLAG_DEAD = 0x40000;
constexpr int CG_CINEMATIC_FLAG_16 = 16;

// The tokens after the command word as a number; a missing one reads as 0.
int CG_ArgInt(int index) { return atoi(Cmd_GetArg(index)); }

void CG_PrintGameMessage(int localClient, const char* text, bool expand, bool bold, const char* description) {
  char expanded[CG_EXPANDED_MESSAGE_SIZE];
  if (expand) {
    Com_ExpandGameMessage(text, expanded, sizeof(expanded));
  } else {
    I_strncpy(expanded, text, sizeof(expanded));
  }
  char localized[CG_LOCALIZED_MESSAGE_SIZE];
  const char* message = Loc_LocalizeTextMessage(expanded, description, 0);
  I_strncpy(localized, message ? message : "", sizeof(localized));
  if (bold) {
    CG_GameMessageBold(localClient, localized);
  } else {
    CG_GameMessage(localClient, localized);
  }
}

// The server's leaderboard-write command: the match's rows go out now.
void CG_WriteLeaderboardRows(int localClient) { LB_WriteStats(CL_GetLocalClientControllerIndex(localClient)); }

// '0': 'a' a UI data event; 'b' n opens the menu named by configstring 541 + n for the local
// controller.
void CG_UiCommand(int localClient) {
  if (Cmd_GetArg(1)[0] == 'a') {
    CG_SendLuiDataEvent(localClient);
    return;
  }
  if (Cmd_GetArg(1)[0] != 'b') return;
  const int n = CG_ArgInt(2);
  // Any other n would name a configstring of another range.
  if (n < 0 || n >= CG_MENU_CONFIGSTRING_COUNT) return;
  const char* menu = CL_GetConfigstring(localClient, CG_CS_MENU_NAMES + n);
  if (!menu[0]) return;
  LUI_OpenMenu(CL_GetLocalClientControllerIndex(localClient), menu, false, false, 0, LUI_GetLuaState());
}

// '9' name flags: flags bit 2 plays it full screen, taking the client out of play; otherwise
// the renderer plays it, bit 1 passed on as its flag 16.
void CG_CinematicCommand(int localClient) {
  const int flags = CG_ArgInt(2);
  if (flags & 4) {
    CL_PlayServerCinematic(localClient, Cmd_GetArg(1));
  } else {
    R_Cinematic_Start(Cmd_GetArg(1), (flags & 2) ? CG_CINEMATIC_FLAG_16 : 0, 0);
  }
}

// 'k' keeps the scores and menus, 'v' clears them.
void CG_MapRestartKeepScores(int localClient) { CG_RestartLevel(localClient, 1); }
void CG_MapRestartCommand(int localClient) { CG_RestartLevel(localClient, 0); }

void CG_FadeAllSoundsCommand(int localClient) {
  if (localClient == 0) SND_FadeAllSounds(static_cast<float>(atof(Cmd_GetArg(1))), CG_ArgInt(2));
}

// '4' name: a statistic of that name counts one more, else the achievement of that name is set.
void CG_SteamStatCommand(int) {
  const char* name = Cmd_GetArg(1);
  Live_AwardAchievement(0, name);
}

// '=' name n: the water volume's surface follows entity n, and so do the physics water objects
// of a volume whose name is a known script string. The physics link takes only an entity number
// of the level (0 to 2047) and a name one of its volumes has.
void CG_WaterSurfaceCommand(int localClient) {
  const char* name = Cmd_GetArg(1);
  const int entity = CG_ArgInt(2);
  CG_SetWaterSurfaceEntity(localClient, name, entity);
  const uint32_t known = SL_FindString(name);
  if (known && entity >= 0 && entity <= CG_WATER_NO_ENTITY) CG_LinkPhysicsVolume(known, entity);
}

// 'J' name ms: slot 0 takes the vision, or fades out when no name is given.
void CG_VisionSlot0Command(int localClient) {
  const char* name = Cmd_GetArg(1);
  const int ms = CG_ArgInt(2);
  if (!name[0]) {
    CG_FadeOutVisionSlot0(localClient, ms);
    return;
  }
  // The map's default vision is no longer what the view shows.
  CG_ClearDefaultVisionFlag();
  CG_ClearVisionSlot0Fade(localClient);
  CG_SetVisionSlot(localClient, 0, name, ms);
}

// 'X' name ms: slot 5 blends on with a name and off without one.
void CG_VisionSlot5Command(int localClient) {
  const char* name = Cmd_GetArg(1);
  CG_SetVisionSlot5Target(localClient, name[0] ? 1.0f : 0.0f, CG_ArgInt(2));
  if (name[0]) CG_SetVisionSlot(localClient, 5, name, CG_ArgInt(2));
}

// '8' 'a'|'b'|'c' ms name: the colour lookup tables.
void CG_ColorTableCommand(int localClient) {
  const char mode = Cmd_GetArg(1)[0];
  if (mode == 'a' || mode == 'b' || mode == 'c') CG_SetColorTable(localClient, mode, CG_ArgInt(2), Cmd_GetArg(3));
}

// 'x' 'a' name | 'b' name ms | 'c' ms: the light sets.
void CG_LightSetCommand(int localClient) {
  switch (Cmd_GetArg(1)[0]) {
    case 'a': CG_SetLightSetByName(localClient, Cmd_GetArg(2)); break;
    case 'b': CG_ForceLightSet(localClient, Cmd_GetArg(2), CG_ArgInt(3)); break;
    case 'c': CG_ReleaseForcedLightSet(localClient, CG_ArgInt(2)); break;
    default: break;
  }
}

// 'z' 'a'|'b': sets or clears the HUD element sets' flag.
void CG_HudFlagCommand(int localClient) {
  const char mode = Cmd_GetArg(1)[0];
  if (mode == 'a' || mode == 'b') CG_SetHudFlag(localClient, mode == 'a');
}

// ']' material: registered and first in the UI's recently used ring.
void CG_RecentMaterialCommand(int) { UI_RememberMaterial(R_RegisterMaterial(Cmd_GetArg(1), 0)); }

struct CgServerCommand {
  char word;
  int exactTokens;  // 0: any count
  void (*run)(int localClient);
};

// The commands whose handlers exist; the other characters do nothing.
const CgServerCommand kServerCommands[] = {
    {'0', 0, CG_UiCommand},
    {'2', 0, [](int lc) { CG_SelectSpawnVisibilitySet(lc, CG_ArgInt(1)); }},
    {'3', 0, [](int lc) { CG_StartHudValueTransition(lc, CG_ArgInt(1), CG_ArgInt(2)); }},
    {'4', 0, CG_SteamStatCommand},
    {'6', 0, CG_ParseEntityLink},
    {'7', 0, [](int lc) { CG_SetFirstPersonWeaponFlag(lc, CG_ArgInt(1) != 0); }},
    {'8', 0, CG_ColorTableCommand},
    {'9', 0, CG_CinematicCommand},
    {':', 0, [](int) { R_Cinematic_Stop(); }},
    {';', 0, CG_SoundCommand},
    {'=', 0, CG_WaterSurfaceCommand},
    {'A', 3,
     [](int lc) {
       const int index = CG_ArgInt(1);
       CG_ForceFogByName(lc, index < 0 ? "" : CG_GetArtVolumeName(lc, index), static_cast<float>(atof(Cmd_GetArg(2))));
     }},
    {'B', 7, CG_StartAmbientComponent},
    {'C', 2, [](int) { SND_StopAmbientComponent(Cmd_GetArg(1)); }},
    {'D', 0, [](int lc) { CG_RefreshHudMenu(lc, CG_ArgInt(1)); }},
    {'F', 0, UI_CloseIngameMenus},
    {'H', 0, [](int lc) { PlayerCard_FillMatchCard(CL_GetLocalClientControllerIndex(lc), CG_ArgInt(1), CG_ArgInt(2)); }},
    {'I', 0, CG_WriteLeaderboardRows},
    {'J', 0, CG_VisionSlot0Command},
    {'K', 0, [](int lc) { CG_SetVisionSlot(lc, 1, Cmd_GetArg(1), CG_ArgInt(2)); }},
    {'L', 0, [](int lc) { CG_SetVisionSlot(lc, 2, Cmd_GetArg(1), CG_ArgInt(2)); }},
    {'M', 0, [](int lc) { CG_SetVisionSlot(lc, 3, Cmd_GetArg(1), CG_ArgInt(2)); }},
    {'N', 0, [](int lc) { CG_SetVisionSlot(lc, 4, Cmd_GetArg(1), CG_ArgInt(2)); }},
    {'O', 0, [](int lc) { CG_AddKillcamEffect(lc, CG_ArgInt(1)); }},
    {'P', 0,
     [](int lc) {
       if (CG_ArgInt(1) == 0) {
         CG_StopSceneEffect(lc);
       } else {
         CG_StartSceneEffect(lc, CG_ArgInt(2));
       }
     }},
    {'Q', 0, CG_SetViewOverride},
    {'R', 4, CG_SetSoundCurveValues},
    {'S', 4, CG_SetSoundCurveDistances},
    {'T', 0, CG_ChatCommand},
    {'U', 0, CG_ChatCommand},
    {'W', 4, CG_FadeSoundChannel},
    {'X', 0, CG_VisionSlot5Command},
    {'Y', 0, [](int lc) { CG_FollowPartyMemberOut(lc, CG_ArgInt(1)); }},
    {'[', 0, CG_ResetVisionSlots},
    {']', 0, CG_RecentMaterialCommand},
    {'a', 0, [](int lc) { CG_SelectHudWeapon(lc, static_cast<uint32_t>(strtoul(Cmd_GetArg(1), nullptr, 10)), false); }},
    {'c', 0, [](int lc) { CG_PrintGameMessage(lc, Cmd_GetArg(1), true, true, "announcement message"); }},
    {'d', 0, CG_HandleConfigstringChange},
    {'e', 0, [](int lc) { CG_PrintGameMessage(lc, Cmd_GetArg(1), false, false, "game message"); }},
    {'f', 0, [](int lc) { CG_PrintGameMessage(lc, Cmd_GetArg(1), true, false, "game message"); }},
    {'g', 0, [](int lc) { CG_PrintGameMessage(lc, Cmd_GetArg(1), true, true, "bold game message"); }},
    {'h', 2,
     [](int lc) {
       // Index 0 is no sound: its configstring is not the server's to name one.
       const int n = CG_ArgInt(1);
       if (n >= 1 && n <= CG_SOUND_INDEX_MAX) CG_StopLocalPlayerSoundByIndex(lc, n);
     }},
    {'i', 0, CG_StartHudTimer},
    {'j', 0, CG_ClearHudTimer},
    {'k', 0, CG_MapRestartKeepScores},
    {'l', 0, CG_FadeAllSoundsCommand},
    {'m', 0, CG_SetAimAssistOverride},
    {'n', 3, CG_PlayLocalSound},
    {'o', 0, CG_OpenScriptMenuWithResponse},
    {'p', 0, [](int lc) { CG_ClearMenuResponse(lc, 0); }},
    {'q', 0, CG_SetClientDvarsCommand},
    {'s', 0, CG_OpenScriptMenu},
    {'t', 0, CG_CloseScriptMenu},
    {'u', 0, [](int lc) { CG_ShowSplash(lc, CG_ArgInt(1), CG_ArgInt(2), CG_ArgInt(3)); }},
    {'v', 0, CG_MapRestartCommand},
    {'w', 0, [](int lc) { CG_SetHudWeapon(lc, static_cast<uint32_t>(strtoul(Cmd_GetArg(1), nullptr, 10))); }},
    {'x', 0, CG_LightSetCommand},
    {'y', 0, CG_HordeUpdateCommand},
    {'z', 0, CG_HudFlagCommand},
};

void CG_RunBinaryServerCommand(int localClient, const char* text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  int length = bytes[2] | (bytes[3] << 8);
  // The slot holds no more than its own size, whatever the length says.
  if (length > CL_COMMAND_SIZE - CG_BINARY_HEADER_SIZE) length = CL_COMMAND_SIZE - CG_BINARY_HEADER_SIZE;
  if (length < 1) return;
  NetMsg msg;
  MSG_InitReadOnly(&msg, bytes + CG_BINARY_HEADER_SIZE, length);
  MSG_BeginReading(&msg);
  switch (MSG_ReadByte(&msg)) {
    case CG_BINARY_CHARACTER_BLEND: CG_ParseCharacterBlend(localClient, &msg); break;
    case CG_BINARY_STATS_DELTA: CG_ParseStatsDelta(localClient, &msg); break;
    case DB_TRANSIENT_LIST_UPDATE_COMMAND: DB_ParseTransientListUpdate(localClient, &msg); break;
    default: break;
  }
}

void CG_RunTextServerCommand(int localClient, const char* text) {
  Cmd_Tokenize(text);
  switch (Cmd_GetArg(0)[0]) {
    case 'd':
      // The configstring's text keeps its spaces and quotes.
      Cmd_PopTokenizer();
      Cmd_PushTokenizer(text, 3);
      CL_ConfigstringModified(localClient);
      break;
    case 'k':
    case 'v':
      CL_ClearHeldButtons(localClient);
      break;
    case 'r':
      Live_EndGameSession(CL_GetLocalClientControllerIndex(localClient));
      if (Cmd_Argc() < 2) {
        Cmd_PopTokenizer();
        Com_Error(ERR_SERVERDISCONNECT, "EXE_SERVER_DISCONNECTED");
      }
      CL_HandleServerDisconnect(localClient, Cmd_GetArg(1), "EXE_SERVER_DISCONNECTED_UNKNOWN");
      break;
    default: break;
  }
  CG_DispatchServerCommand(localClient);
  Cmd_PopTokenizer();
}

// A payload read to its end.
bool CG_PayloadDone(const NetMsg* msg) { return msg->readcount >= msg->cursize; }

}  // namespace

void CG_RunServerCommands(int localClient, int sequence) {
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  while (cgs->lastServerCommandRun < sequence) {
    const int n = ++cgs->lastServerCommandRun;
    const int newest = CL_ServerCommandSequence(localClient);
    if (n <= newest - CG_SERVER_COMMAND_RING) {
      Com_Error(ERR_DROP, "\x1f" "CG_ServerCommand: \x1e" "EXE_ERR_RELIABLE_CYCLED_OUT");
    }
    if (n > newest) Com_Error(ERR_DROP, "\x1f" "CG_ServerCommand: \x1e" "EXE_ERR_NOT_RECEIVED");
    const char* text = CL_ServerCommandText(localClient, n);
    if (text[0] == CG_BINARY_COMMAND && text[1] == 0) {
      CG_RunBinaryServerCommand(localClient, text);
    } else {
      CG_RunTextServerCommand(localClient, text);
    }
  }
}

void CG_DispatchServerCommand(int localClient) {
  const char word = Cmd_GetArg(0)[0];
  for (const CgServerCommand& command : kServerCommands) {
    if (command.word != word) continue;
    if (command.exactTokens == 0 || Cmd_Argc() == command.exactTokens) command.run(localClient);
    return;
  }
}

void CG_ParseEntityLink(int) {
  const int entity = CG_ArgInt(1);
  const int parent = CG_ArgInt(2);
  // The links are indexed by both numbers later.
  if (entity < 0 || entity >= CG_MAX_ENTITIES || parent < 0 || parent >= CG_MAX_ENTITIES) return;
  uint32_t flags = 0;
  uint8_t bone = G_ENTITY_LINK_NO_BONE;
  float offset[3] = {};
  if (parent != CG_ENTITY_NONE) {
    int arg = 3;
    flags = static_cast<uint32_t>(strtoul(Cmd_GetArg(arg++), nullptr, 10));
    if (flags & G_FOLLOW_BONE) bone = static_cast<uint8_t>(CG_ArgInt(arg++));
    if (flags & G_FOLLOW_FIXED_OFFSET) {
      for (float& v : offset) v = static_cast<float>(atof(Cmd_GetArg(arg++)));
    }
  }
  G_StoreEntityLink(static_cast<uint16_t>(entity), static_cast<uint16_t>(parent), flags, bone, offset);
}

void CG_ParseCharacterBlend(int localClient, NetMsg* msg) {
  const int character = MSG_ReadByte(msg);
  if (msg->overflowed || character >= MAX_CHARACTERS) {
    Com_Error(ERR_DROP, "\x1f" "Received entnum %d: must index MAX_CHARACTERS\n", character);
  }
  ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const ClientEntity* cent = CG_GetClientEntity(localClient, character);
  if (!cgs || !cent || cent->currentState.eType != ET_AGENT || (cent->currentState.eFlags & CG_EFLAG_DEAD)) return;
  const float strength = static_cast<float>(MSG_ReadByte(msg)) / 255.0f;
  if (msg->overflowed) Com_Error(ERR_DROP, "\x1f" "invalid strength %f\n", strength);
  const int duration = MSG_ReadShort(msg) & 0xFFFF;
  if (msg->overflowed) Com_Error(ERR_DROP, "\x1f" "Received duration %d: must be less than USHORT_MAX\n", duration);
  CgStrengthBlend* blend = &cgs->strengthBlends[character];
  const float now = CG_StrengthBlendValue(blend, cgs->time);
  *blend = {cgs->time, duration, now, strength};
}

float CG_StrengthBlendValue(const CgStrengthBlend* blend, int32_t time) {
  if (blend->duration == 0) return blend->to;
  float t = static_cast<float>(time - blend->startTime) / static_cast<float>(blend->duration);
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  return (1.0f - t) * blend->from + t * blend->to;
}

void CG_ParseStatsDelta(int localClient, NetMsg* msg) {
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  uint8_t* stats = LiveStorage_GetStatsBlob(controller);
  if (!stats) return;
  while (!CG_PayloadDone(msg)) {
    const int index = MSG_ReadShort(msg) & 0xFFFF;
    if (msg->overflowed || index >= CG_STATS_DELTA_LIMIT) {
      Com_Error(ERR_DROP, "\x1f" "Received invalid stats delta: byte index %d is out of range (see console)\n", index);
    }
    const int size = MSG_ReadByte(msg);
    if (msg->overflowed || index + size > CG_STATS_DELTA_LIMIT) {
      Com_Error(ERR_DROP, "\x1f" "Received invalid stats delta: block size %d is invalid (see console)\n", size);
    }
    const bool zeroed = MSG_ReadBit(msg) != 0;
    uint8_t block[256];
    if (!zeroed) MSG_ReadData(msg, block, size);
    if (msg->overflowed) {
      Com_Error(ERR_DROP, "\x1f" "Received invalid stats delta: message is less than block size %d (see console)\n",
                size);
    }
    if (zeroed) {
      memset(stats + index, 0, static_cast<size_t>(size));
    } else {
      memcpy(stats + index, block, static_cast<size_t>(size));
    }
    LiveStorage_MarkSectionsWritten(controller, index, size);
  }
  LiveStorage_MarkStatsChanged(controller);
}
