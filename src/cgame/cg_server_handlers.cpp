// Server command handlers. Every number a command carries is checked against what it indexes
// (menus 1..49, splash rows, client settings 1..256, sound indices, entity numbers) before
// use: a bad command answers "bad" or does nothing.

#include "cgame/cg_server_handlers.h"
#include "cgame/view/cg_aim_assist.h"
#include "cgame/view/cg_view_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cgame/cg_client_services.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/hud/cg_message_lines.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/script_client_data.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "net/net_const_strings.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_voice.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "playerdata/horde.h"
#include "playerdata/loot.h"
#include "render/resources/r_material.h"
#include "script/scr_memtree.h"
#include "script/scr_stringlist.h"
#include "sound/env/snd_mute.h"
#include "sound/snd_alias.h"
#include "sound/snd_cgame_services.h"
#include "sound/snd_mixes.h"
#include "sound/snd_request.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_notify.h"
#include "ui/menus/ui_menu_commands.h"

namespace {

constexpr const char* CG_SPLASH_TABLE = "mp/splashTable.csv";
constexpr int CG_SPLASH_DURATION_COLUMN = 4;
constexpr int CG_SPLASH_MENU_COLUMN = 11;
constexpr int CG_VOICE_PREFIX_SIZE = 128;
constexpr int CG_VOICE_ALIAS_SKIP = 8;  // the characters of an alias name a voice prefix replaces
// Size of the group and value arrays in CG_StartSubmix; further pairs are dropped.
constexpr int CG_SUBMIX_PAIRS_MAX = 32;
constexpr uint32_t CG_NCS_SUBMIX = 7;
constexpr uint32_t CG_SOUND_ZONE_ALL = 63;
constexpr int CG_MATERIAL_FLAGS = 7;
constexpr uint32_t CG_DVAR_CHAT_HIDDEN = 0x75BA7B5C;

// What the server's commands leave behind for one local client, read by the HUD and menus through
// the getters below.
struct CgHandlerGlobals {
  CgPendingMenuResponse pending;
  CgChatHistory chat;
  CgSplash splashes[CG_SPLASH_SLOTS];
  CgViewOverride viewOverride;
  CgHudTimer hudTimer;
  char objectiveText[CG_OBJECTIVE_TEXT_SIZE];
  int32_t hudVisible;
  char serverName[CG_SERVER_NAME_SIZE];
  int32_t hudRefreshTimes[CG_HUD_MENU_SETS];
  // Tells a set never refreshed from one refreshed at client time 0, which the zeroed time alone
  // could not.
  bool hudRefreshed[CG_HUD_MENU_SETS];
};
CgHandlerGlobals s_handlers[CG_MAX_LOCAL_CLIENTS];

// Null for a number outside the local clients; callers test it before touching the state.
CgHandlerGlobals* State(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_handlers[localClient] : nullptr;
}

int32_t ClientTime(int localClient) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  return cg ? cg->time : 0;
}

// Text that does not begin with a number reads as 0.
int ArgInt(int index) { return atoi(Cmd_GetArg(index)); }
float ArgFloat(int index) {
  // atof accepts "inf" and "nan"; both become 0 here, so later clamps and roundings see finite
  // numbers only.
  const float v = static_cast<float>(atof(Cmd_GetArg(index)));
  return std::isfinite(v) ? v : 0.0f;
}

// The menu name of script menu n, or null when n is out of range or names no menu.
const char* ScriptMenuName(int localClient, int n) {
  // Checked before the addition below, which would otherwise reach configstrings that are not
  // script menus.
  if (n < 1 || n > CG_SCRIPT_MENU_LAST) return nullptr;
  const char* name = CL_GetConfigstring(localClient, CG_CS_SCRIPT_MENUS + n);
  return name[0] ? name : nullptr;
}

void AnswerMenu(int localClient, int id, const char* answer) {
  char text[64];
  // The newline ends the command in the buffer. Menu 7 refused gives "cmd mr 7 bad".
  I_snprintf(text, sizeof(text), "cmd mr %i %s\n", id, answer);
  CmdBuf_AddText(localClient, text);
}

// The splash table's text of a row and column; null outside the table.
const char* SplashCell(int row, int column) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(CG_SPLASH_TABLE, &table);
  // The column has only an upper test because the callers pass fixed columns, 4 and 11.
  if (!table || row < 0 || row >= StringTable_GetRowCount(table) || column >= StringTable_GetColumnCount(table)) {
    return nullptr;
  }
  return StringTable_GetColumnValueForRow(table, row, column);
}

// Indexed by the set number given to CG_RefreshHudMenu; the first null ends a row. Sets 1 and 3
// name the same menus but are tracked apart, so one does not hold back the other's refresh.
const char* const kHudMenuSets[CG_HUD_MENU_SETS][3] = {
    {"Health", nullptr, nullptr},
    {"weaponinfo", "weaponinfo_lowdef", "offhandinfo"},
    {"Compass", nullptr, nullptr},
    {"weaponinfo", "weaponinfo_lowdef", "offhandinfo"},
    {"objectiveinfo", nullptr, nullptr},
    {"sprintMeter", nullptr, nullptr},
};
// Used instead when more than one local client plays; its rows must keep the same set order.
const char* const kSplitHudMenuSets[CG_HUD_MENU_SETS][3] = {
    {"Health_mp", nullptr, nullptr},
    {"weaponinfo_mp", "offhandinfo_mp", nullptr},
    {"Compass_mp", nullptr, nullptr},
    {"weaponinfo_mp", "offhandinfo_mp", nullptr},
    {"objectiveinfo", nullptr, nullptr},
    {"sprintMeter_mp", nullptr, nullptr},
};

// The submix a command names by its network constant string; null when none.
const char* SubmixName(int arg) {
  const void* entry = nullptr;
  const int id = ArgInt(arg);
  // Negative ids are refused before the cast, which would turn them into huge ones.
  if (id < 0 || !NetConstStrings_GetString(CG_NCS_SUBMIX, static_cast<uint32_t>(id), &entry)) return nullptr;
  return static_cast<const char*>(entry);
}

// A playing mix is named by a string it holds a reference to: a name without one plays nowhere.
uint32_t PlayingSubmix(int arg) {
  const char* name = SubmixName(arg);
  return name ? SL_FindString(name) : 0;
}

// A script-string id from the server names this process's string only where the server runs
// here; any other number must not be read outside the string area.
const char* ServerScriptString(int id) {
  // The range and the reference count are tested before the id is turned into text, since a number
  // from another machine may point at no string at all.
  if (id <= 0 || id >= MT_UNIT_COUNT || SL_GetRefCount(static_cast<uint32_t>(id)) <= 0) return nullptr;
  const char* text = SL_ConvertToString(static_cast<uint32_t>(id));
  // The bytes left from the text to the end of the string area. The search for a terminator stops
  // there, and text without one is refused.
  const size_t room = static_cast<size_t>(g_mtUnits + MT_AREA_SIZE - reinterpret_cast<const uint8_t*>(text));
  return std::memchr(text, 0, room) ? text : nullptr;
}

}  // namespace

void CG_ResetServerHandlerState(int localClient) {
  CgHandlerGlobals* st = State(localClient);
  if (!st) return;
  *st = {};
  // The HUD shows until the server says otherwise; everything else starts at zero.
  st->hudVisible = 1;
}

const CgPendingMenuResponse* CG_GetPendingMenuResponse(int localClient) { return State(localClient) ? &State(localClient)->pending : nullptr; }
const CgChatHistory* CG_GetChatHistory(int localClient) { return State(localClient) ? &State(localClient)->chat : nullptr; }
const CgViewOverride* CG_GetViewOverride(int localClient) { return State(localClient) ? &State(localClient)->viewOverride : nullptr; }
CgHudTimer* CG_GetHudTimer(int localClient) { return State(localClient) ? &State(localClient)->hudTimer : nullptr; }
int32_t CG_GetHudVisible(int localClient) { return State(localClient) ? State(localClient)->hudVisible : 0; }

void CG_ArchiveObjectiveState(int localClient, MemFile* file) {
  CgHandlerGlobals* st = State(localClient);
  if (!st) return;
  // These transfers serve both writing and reading, so their order and sizes are the file's
  // layout; a change applies to both sides at once.
  MemFile_Transfer(file, sizeof(st->hudVisible), &st->hudVisible);
  MemFile_Transfer(file, sizeof(st->objectiveText), st->objectiveText);
  MemFile_Transfer(file, sizeof(st->serverName), st->serverName);
  // Texts read back stay terminated whatever the file held.
  st->objectiveText[sizeof(st->objectiveText) - 1] = '\0';
  st->serverName[sizeof(st->serverName) - 1] = '\0';
}

const CgSplash* CG_GetSplash(int localClient, int slot) {
  const CgHandlerGlobals* st = State(localClient);
  return st && slot >= 0 && slot < CG_SPLASH_SLOTS ? &st->splashes[slot] : nullptr;
}

// Script menus.

void CG_OpenScriptMenu(int localClient) {
  const int n = ArgInt(1);
  if (const char* menu = ScriptMenuName(localClient, n)) {
    UI_OpenMenuByName(localClient, menu);
  } else {
    // The number is sent back as received, even when out of range, so the server can match the
    // answer to its request.
    AnswerMenu(localClient, n, "bad");
  }
}

void CG_CloseScriptMenu(int localClient) {
  const int n = ArgInt(1);
  if (const char* menu = ScriptMenuName(localClient, n)) {
    UI_CloseMenuByName(localClient, menu);
  } else {
    AnswerMenu(localClient, n, "bad");
  }
}

void CG_OpenScriptMenuWithResponse(int localClient) {
  CgHandlerGlobals* st = State(localClient);
  const int n = ArgInt(1);
  const char* menu = ScriptMenuName(localClient, n);
  if (!st || !menu) {
    AnswerMenu(localClient, n, "bad");
    return;
  }
  // The flag is set when the second argument is empty.
  const bool flag = Cmd_GetArg(2)[0] == 0;
  // A menu that cannot open now is parked in the pending record, and CG_CheckPendingMenuResponse
  // tries it again.
  if (UI_OpenMenuForResponse(localClient, menu, n, flag)) return;
  CgPendingMenuResponse* p = &st->pending;
  // The server waits for an answer to the menu this one replaces.
  if (p->active && I_stricmp(p->menu, menu) != 0) AnswerMenu(localClient, p->id, "noop");
  // There is one pending place. Asking again for the menu already parked just updates its number
  // and flag and sends no "noop".
  p->active = 1;
  I_strncpy(p->menu, menu, sizeof(p->menu));
  p->id = n;
  p->flag = flag ? 1 : 0;
}

void CG_CheckPendingMenuResponse(int localClient) {
  CgHandlerGlobals* st = State(localClient);
  if (!st || !st->pending.active) return;
  // Tries once per call and stays pending until the menu opens or CG_ClearMenuResponse drops it.
  if (UI_OpenMenuForResponse(localClient, st->pending.menu, st->pending.id, st->pending.flag != 0)) st->pending.active = 0;
}

void CG_ClearMenuResponse(int localClient, int flag) {
  CgHandlerGlobals* st = State(localClient);
  if (!st) return;
  UI_HandleGameMenuState(localClient, flag);
  // The parked menu is dropped without an answer from here.
  st->pending.active = 0;
}

// Chat.

// The chat history is the HUD's game-message ring.
void CG_AddChatLine(int localClient, const char* text, int) { CG_AddGameMessage(localClient, text, 0); }

// The same ring as CG_GetChatHistory, but writable, so that the message code can add lines to it.
CgChatHistory* CG_GetGameMessageRing(int localClient) { return State(localClient) ? &State(localClient)->chat : nullptr; }

void CG_ChatCommand(int localClient) {
  if (Dvar_GetBoolByHash(CG_DVAR_CHAT_HIDDEN)) return;
  // The command's own name tells team chat from general chat and picks the context for the
  // localization.
  const bool team = Cmd_GetArg(0)[0] == 'U';
  const char* localized = Loc_LocalizeTextMessage(Cmd_GetArg(1), team ? "team chat message" : "chat message", 0);
  char text[CG_CHAT_TEXT_CHARS + 1];
  I_strncpy(text, localized ? localized : "", sizeof(text));
  // 0x19 is the client's own marker: the server's text never carries it.
  char* out = text;
  // Compacts the text in place: out never gets ahead of p, so no unread character is overwritten.
  for (const char* p = text; *p; p++) {
    if (*p != 0x19) *out++ = *p;
  }
  *out = 0;
  CG_AddChatLine(localClient, text, ArgInt(2));
}

// 'y' code [n]: the loot service's commands of the local controller (the horde game types'
// loot and progress there); a guest has none. Codes '2' and '3' carry a number.
void CG_HordeUpdateCommand(int localClient) {
  const char code = Cmd_GetArg(1)[0];
  // The code must be exactly one character from '1' to '6'; "12" is refused by the second test.
  if (code < '1' || code > '6' || Cmd_GetArg(1)[1]) return;
  const CgServerInfo* info = CG_GetServerInfo(localClient);
  if (!info) return;
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  if (Live_IsGuest(controller)) return;
  const int value = code == '2' || code == '3' ? ArgInt(2) : 0;
  // Compares five characters, so every game type whose name starts with "horde" goes to the horde
  // code.
  if (strncmp(info->gameType, "horde", 5) != 0) {
    Loot_OnServerCommand(controller, code, value);
    return;
  }
  Horde_ApplyServerUpdate(controller, code, value);
}

// Splashes.

void CG_ShowSplash(int localClient, int slot, int row, int param) {
  CgHandlerGlobals* st = State(localClient);
  if (!st) return;
  // Unsigned: a negative slot is no smaller than 4.
  if (static_cast<unsigned>(slot) >= CG_SPLASH_SLOTS) slot = 0;
  CgSplash* splash = &st->splashes[slot];
  const char* seconds = SplashCell(row, CG_SPLASH_DURATION_COLUMN);
  splash->row = row;
  splash->param = param;
  // The table gives seconds: "2.5" becomes 2500 ms. A missing cell gives 0, and the splash then
  // ends as soon as client time moves on.
  splash->durationMs = seconds ? static_cast<int32_t>(atof(seconds) * 1000.0) : 0;
  splash->startTime = ClientTime(localClient);
  // The slot is already filled here, so with the UI focused the splash is still recorded and
  // expires normally; just its menu stays shut.
  if (CL_IsUIFocused()) return;
  const char* menu = SplashCell(row, CG_SPLASH_MENU_COLUMN);
  if (menu && menu[0]) UI_OpenMenuByName(localClient, menu);
}

// A splash whose time is over frees its slot and closes its menu.
void CG_ExpireSplashes(int localClient) {
  CgHandlerGlobals* st = State(localClient);
  if (!st) return;
  const int32_t now = ClientTime(localClient);
  for (CgSplash& splash : st->splashes) {
    // A start of 0 marks a free slot. A splash begun at 10000 for 2500 ms is still up at 12500 and
    // ends at 12501.
    if (!splash.startTime || splash.startTime + splash.durationMs >= now) continue;
    splash.startTime = 0;
    const char* menu = SplashCell(splash.row, CG_SPLASH_MENU_COLUMN);
    if (menu && menu[0]) UI_CloseMenuByName(localClient, menu);
  }
}

void CG_UpdateSplashes(int localClient) { CG_ExpireSplashes(localClient); }

// UI data events: '0 a' event index, count, values.

void CG_SendLuiDataEvent(int localClient) {
  const void* entry = nullptr;
  const int index = ArgInt(2);
  // The event's name comes from the network constant strings; an index that names none sends
  // nothing.
  if (index < 0 || !NetConstStrings_GetString(NCS_CATEGORY_LUI, static_cast<uint32_t>(index), &entry) || !entry) return;
  lua_State* L = LUI_GetLuaState();
  // Once the event has begun, every path must reach LUI_EndEvent, so nothing below returns early.
  if (!LUI_BeginEvent(localClient, static_cast<const char*>(entry), L)) return;
  LUI_SetFieldInt("controller", CL_GetLocalClientControllerIndex(localClient), L);
  // The values are the tokens after the count; a count past them reads no further.
  const int count = std::min(ArgInt(3), Cmd_Argc() - 4);
  if (count >= 1) {
    LUI_PushKeyAndNewTable("data", count, 0, L);
    // Lua arrays start at 1, so entry 1 takes token 4.
    for (int i = 1; i <= count; i++) LUI_SetArrayInt(i, ArgInt(3 + i), L);
    LUI_SetTable(L);
  }
  LUI_EndEvent(L);
}

// Client settings from the server.

void CG_SetClientDvar(int localClient, int index, const char* value) {
  CgHandlerGlobals* st = State(localClient);
  Dvar* dvar = nullptr;
  if (!st || index < 1 || index > CG_CLIENT_DVAR_INDEX_MAX || !ScriptClientData_GetByNetIndex(index, &dvar) || !dvar) {
    return;
  }
  // The objective text and HUD visibility are kept per local client and return before the dvar is
  // set, because a dvar is shared by all local clients.
  if (dvar->hash == Dvar_HashName("objectiveText")) {
    I_strncpy(st->objectiveText, value, sizeof(st->objectiveText));
    return;
  }
  if (dvar->hash == Dvar_HashName("hudVisible")) {
    st->hudVisible = atoi(value);
    return;
  }
  // The server name is stored here and also set as a dvar: there is no return.
  if (dvar->hash == Dvar_HashName("serverNameSetting")) I_strncpy(st->serverName, value, sizeof(st->serverName));
  Dvar_SetFromStringWithSource(dvar, value, DVAR_SOURCE_SERVERCMD);
  // Menus that watch a dvar learn of the new value through this event.
  if (dvar->flags & DVAR_UI_WATCHED) LUI_SendDvarUpdateEvent(CL_GetLocalClientControllerIndex(localClient), dvar);
}

void CG_SetClientDvarsCommand(int localClient) {
  // Arguments come as index and value pairs. An index left without a value at the end is ignored:
  // with four tokens only the pair at 1 and 2 is applied.
  for (int i = 1; i + 1 < Cmd_Argc(); i += 2) CG_SetClientDvar(localClient, ArgInt(i), Cmd_GetArg(i + 1));
}

// Sounds.

void CG_PlayLocalSound(int localClient) {
  const int n = ArgInt(2);
  if (n < 1 || n > CG_SOUND_INDEX_MAX) return;
  const Dvar* prefixDvar = Dvar_FindByName("voicePrefix");
  char prefix[CG_VOICE_PREFIX_SIZE];
  I_strncpy(prefix, prefixDvar ? Dvar_GetString(prefixDvar) : "", sizeof(prefix));
  // An 'l' as first argument, or an empty voice prefix, plays the sound as named by its index.
  if (Cmd_GetArg(1)[0] == 'l' || !prefix[0]) {
    CG_PlayLocalPlayerSoundByIndex(localClient, n);
    return;
  }
  const char* name = CG_GetSoundAliasName(localClient, n);
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  // A name shorter than the skipped part would put the pointer below past its end.
  if (!name || !ps || strlen(name) < static_cast<size_t>(CG_VOICE_ALIAS_SKIP)) return;
  char voiced[2 * CG_VOICE_PREFIX_SIZE];
  // The prefix takes the place of the first eight characters: prefix "us" and alias
  // "generic_reload" give "us_reload".
  I_snprintf(voiced, sizeof(voiced), "%s_%s", prefix, name + CG_VOICE_ALIAS_SKIP);
  const SndAlias* alias = CL_PickSoundAliasByName(voiced, static_cast<uint32_t>(ps->clientNum));
  if (!alias) return;
  int voice = -1;
  SND_PlayEntSoundAlias(alias, static_cast<uint32_t>(ps->clientNum), ps->origin, 0, 0, 0, nullptr, &voice);
  // The voice keeps its -1 unless the play call sets it, and only a voice that was set is noted.
  if (voice >= 0) SND_NotePlayedAlias(alias, ps->clientNum, voice);
}

void CG_AddEntitySoundZone(int localClient) {
  const int entity = ArgInt(2);
  // The entity must exist before its number is cut to 16 bits below, where 65537 would turn into
  // 1.
  if (!CG_GetClientEntity(localClient, entity)) return;
  // The radii come as whole numbers; the sound system squares them and takes the entity's origin.
  SND_AddMuteDevice(static_cast<uint16_t>(entity), static_cast<float>(ArgInt(3)), static_cast<float>(ArgInt(4)),
                    std::max(ArgInt(5), 0));
}

void CG_StartSubmix(int localClient) {
  (void)localClient;
  const char* submix = SubmixName(2);
  if (!submix) return;
  // A missing time is passed as -1, which keeps it apart from a given 0.
  const int timeMs = Cmd_GetArg(3)[0] ? ArgInt(3) : -1;
  const float scale = Cmd_GetArg(4)[0] ? ArgFloat(4) : 1.0f;
  const int extra = Cmd_Argc() - 5;
  // Group and value must come in pairs; an odd token rejects the whole command instead of shifting
  // the pairs.
  if (extra > 0 && (extra & 1)) return;
  uint32_t groups[CG_SUBMIX_PAIRS_MAX];
  float values[CG_SUBMIX_PAIRS_MAX];
  // With fewer than five tokens extra is negative and counts as no pairs. Nine tokens leave four,
  // which are two pairs at tokens 5 and 7.
  const int pairs = std::min(std::max(extra, 0) / 2, CG_SUBMIX_PAIRS_MAX);
  for (int k = 0; k < pairs; k++) {
    groups[k] = static_cast<uint32_t>(ArgInt(5 + 2 * k));
    values[k] = ArgFloat(6 + 2 * k);
  }
  // The mix keeps a reference of its own while it plays.
  const uint32_t name = SL_GetString(submix, 0);
  SND_StartMix(name, timeMs, scale, pairs, groups, values);
  // Releases the reference taken above. It must come after SND_StartMix, so that the string lives
  // while the mix takes its own.
  SL_RemoveRefToString(name);
}

void CG_StartAmbientComponent(int) {
  const float point[3] = {ArgFloat(2), ArgFloat(3), ArgFloat(4)};
  SND_StartAmbientComponent(Cmd_GetArg(1), point, ArgFloat(5), Cmd_GetArg(6));
}

void CG_FadeSoundChannel(int) {
  const float volume = std::clamp(ArgFloat(2), 0.0f, 1.0f);
  // Seconds to whole milliseconds, rounded to nearest: 0.25 gives 250.
  const float ms = std::floor(ArgFloat(3) * 1000.0f + 0.5f);
  // The cap is applied before the cast, since a float beyond the integer range cannot be
  // converted. Zero and negative times end up as 1 ms.
  SND_FadeChannel(ArgInt(1), volume, std::max(ms > 1e9f ? 1000000000 : static_cast<int>(std::max(ms, 0.0f)), 1));
}

void CG_SwitchSoundZone(int localClient) {
  // Four tokens carry a fade value, three mean 0; any other count does nothing.
  if (Cmd_Argc() == 4) {
    CG_SetSoundZoneByName(localClient, Cmd_GetArg(2), ArgFloat(3), CG_SOUND_ZONE_ALL);
  } else if (Cmd_Argc() == 3) {
    CG_SetSoundZoneByName(localClient, Cmd_GetArg(2), 0.0f, CG_SOUND_ZONE_ALL);
  }
}

void CG_SetSoundCurveDistances(int) { SND_SetCurveDistances(ArgFloat(1), ArgFloat(2), ArgFloat(3)); }

void CG_SetSoundCurveValues(int) { SND_SetCurveValues(ArgFloat(1), ArgFloat(2), ArgFloat(3)); }

void CG_SoundCommand(int localClient) {
  // The cases that read arguments test the token count, exactly or as a minimum, before they act;
  // a command that fails the test is ignored.
  switch (Cmd_GetArg(1)[0]) {
    case 'a':
      if (Cmd_Argc() == 6) CG_AddEntitySoundZone(localClient);
      break;
    case 'b':
      if (Cmd_Argc() == 4 && CG_GetClientEntity(localClient, ArgInt(2))) SND_RemoveMuteDevice(static_cast<uint16_t>(ArgInt(2)), std::max(ArgInt(3), 0));
      break;
    case 'c':
      if (Cmd_Argc() >= 3) CG_StartSubmix(localClient);
      break;
    case 'd':
      // A release without a time passes -1, as starting a submix does.
      if (Cmd_Argc() >= 3) SND_ReleaseMix(PlayingSubmix(2), Cmd_Argc() >= 4 ? ArgInt(3) : -1);
      break;
    case 'e': SND_ReleaseAllMixes(Cmd_Argc() >= 3 ? ArgInt(2) : -1); break;
    case 'f':
      if (Cmd_Argc() >= 5) SND_SetMixStrength(PlayingSubmix(2), ArgFloat(3), std::max(ArgInt(4), 1));
      break;
    case 'g':
      if (Cmd_Argc() >= 3) SND_HoldMix(PlayingSubmix(2));
      break;
    case 'h':
      if (Cmd_Argc() >= 3) SND_UnholdMix(PlayingSubmix(2));
      break;
    case 'i':
      // An id that names no string here is passed on as null.
      if (Cmd_Argc() >= 3) CG_SetSoundContext(ServerScriptString(ArgInt(2)));
      break;
    case 'j': CG_ClearSoundContext(); break;
    case 'k': CG_SwitchSoundZone(localClient); break;
    case 'l':
      if (Cmd_Argc() == 5) {
        CG_BlendSoundZonesByName(localClient, Cmd_GetArg(2), Cmd_GetArg(3), ArgFloat(4), CG_SOUND_ZONE_ALL);
      }
      break;
    case 'm':
      if (Cmd_Argc() == 4) CG_SetSoundZoneByName(localClient, Cmd_GetArg(2), 0.0f, ArgInt(3));
      break;
    case 'n':
      if (Cmd_Argc() == 2 || Cmd_Argc() == 3) CG_ReleaseSoundZone(localClient, Cmd_Argc() == 3 ? ArgFloat(2) : 0.0f);
      break;
    default: break;
  }
}

// Vision and view.

void CG_ResetVisionSlots(int localClient) {
  // Besides setting vision slot 3 to its default, this turns the view to zero angles and drops the
  // HUD timer, so callers lose those too.
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  CL_SetViewAngles(localClient, zero);
  CG_ClearHudTimer(localClient);
  CG_SetVisionSlot(localClient, 3, "default", 1000);
}

void CG_SetViewOverride(int localClient) {
  CgHandlerGlobals* st = State(localClient);
  if (!st) return;
  // The values are read as whole numbers: "12.7" arrives as 12.
  for (int i = 0; i < 3; i++) st->viewOverride.values[i] = static_cast<float>(ArgInt(1 + i));
  st->viewOverride.set = 1;
}

void CG_SetAimAssistOverride(int localClient) {
  // A first argument of 0 removes the override; otherwise the next four arguments become its
  // values.
  if (ArgInt(1) == 0) {
    AimAssist_ClearSlowdownOverride(localClient);
    return;
  }
  const float values[4] = {ArgFloat(2), ArgFloat(3), ArgFloat(4), ArgFloat(5)};
  AimAssist_SetSlowdownOverride(localClient, values);
}

void CG_StartHudTimer(int localClient) {
  CgHandlerGlobals* st = State(localClient);
  if (!st) return;
  CgHudTimer* timer = &st->hudTimer;
  const int priority = ArgInt(4);
  const int mode = ArgInt(3);
  const int32_t now = ClientTime(localClient);
  const int32_t real = static_cast<int32_t>(Sys_GetTimeMs());
  // A timer is judged by the clock of its own mode, not the new one's: mode 1 runs on system time,
  // every other mode on client time. An end of 0 means no timer.
  const bool running = timer->end != 0 && timer->end > (timer->mode == 1 ? real : now);
  // Only a running timer with a higher priority holds its place: against a running 5, a 3 is
  // dropped and another 5 replaces it.
  if (running && priority < timer->priority) return;
  timer->start = mode == 1 ? real : now;
  timer->end = timer->start + ArgInt(1);
  timer->value = ArgInt(2);
  timer->mode = mode;
  timer->priority = priority;
  // The distance between the two clocks at the start, which lets a reader convert a time of one
  // into the other.
  timer->clockOffset = real - now;
}

void CG_ClearHudTimer(int localClient) {
  if (CgHandlerGlobals* st = State(localClient)) st->hudTimer = {};
}

void CG_RefreshHudMenu(int localClient, int set) {
  CgHandlerGlobals* st = State(localClient);
  if (!st || set < 0 || set >= CG_HUD_MENU_SETS) return;
  const int32_t now = ClientTime(localClient);
  // At most one refresh per set at the same client time, so several weapon changes in one frame
  // rebuild the menus once.
  if (st->hudRefreshed[set] && st->hudRefreshTimes[set] == now) return;
  st->hudRefreshed[set] = true;
  st->hudRefreshTimes[set] = now;
  const char* const* names = CL_GetLocalClientCount() > 1 ? kSplitHudMenuSets[set] : kHudMenuSets[set];
  for (int i = 0; i < 3 && names[i]; i++) UI_RefreshMenuSet(localClient, names[i]);
}

void CG_ClearObjectiveText(int localClient) {
  if (CgHandlerGlobals* st = State(localClient)) st->objectiveText[0] = '\0';
}

const char* CG_GetObjectiveText(int localClient) {
  const CgHandlerGlobals* st = State(localClient);
  if (!st) return "";
  // The text is stored as the server sent it and localized on each read. Callers get an empty
  // string and never null.
  const char* text = Loc_LocalizeTextMessage(st->objectiveText, "game objective display", 0);
  return text ? text : "";
}

void CG_FollowPartyMemberOut(int localClient, int client) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  // The local player's own leaving is ignored, as is anyone's outside an active game session.
  if (!cg || client == cg->clientNum || !Live_IsGameSessionActive()) return;
  // The session answers no member for a slot outside its table.
  const SessionData* session = Session_GetGameSession();
  if (!Session_IsMemberRegistered(session, client)) return;
  // The member's id is read only after the registration test above, and only a party member's
  // departure takes this client out too.
  if (Party_IsPlayerInParty(Session_GetMemberXuid(session, client))) Party_BackOutWithParty(localClient);
}

void CG_RegisterVoiceIcons() {
  R_RegisterMaterial("voice_on", CG_MATERIAL_FLAGS);
  R_RegisterMaterial("voice_off", CG_MATERIAL_FLAGS);
}
