/*
 * Carries out the action words of menu scripts. Script_FindCommand turns a word into a table row,
 * and the row's function gets the UI context, the item whose script runs and a cursor into the
 * script text. The handler takes its own arguments by moving that cursor, then acts on menus,
 * items, dvars, local variables, leaderboards or the console command buffer. Handlers hold nothing
 * between calls: what lasts is in window flags, settings and local variables. Console commands are
 * either queued for later or run on the spot, and the exec and execnow families differ in just
 * that.
 */
#include "ui/menus/ui_menu_commands_table.h"

#include <cstdio>
#include <cstring>

#include "cgame/cg_server_handlers.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_console.h"
#include "core/text/q_string.h"
#include "client/cl_controller.h"
#include "core/platform/sys_thread.h"
#include "online/community/leaderboard.h"
#include "online/platform/live_main.h"
#include "render/resources/r_material.h"
#include "client/cl_keys.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_list_box.h"
#include "ui/menus/ui_lobby_commands.h"
#include "ui/menus/ui_local_vars.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_services.h"
#include "ui/menus/ui_menu_script.h"
#include "ui/menus/ui_script_helpers.h"
#include "ui/menus/ui_scripts.h"

namespace {


// Null for a null item too, so callers test the menu alone.
menuDef* ParentMenu(itemDef* item) { return item ? item->parent : nullptr; }


// The command only joins the client's buffer here, so the rest of the script runs before its
// effects show. The ScriptCommandLine temporary ends with the statement, so its text must not be
// kept.
void QueueCommand(UiContext* context, const char* command) {
  CmdBuf_AddText(context->localClientNum, ScriptCommandLine(command).text);
}

// The dvar's current display text; "" when there is no such dvar.
const char* DvarText(const char* name) {
  const char* text = Dvar_GetValueTextByHash(Dvar_HashName(name));
  return text ? text : "";
}

// The dvar, value and last word of the on-dvar rows, all read before anything is done: the last
// word when the test passes, else null.
const char* ReadOnDvarValue(const char** cursor, ScriptCompareFunc compare) {
  // The first two words are copied before the next read, so nothing here relies on an earlier
  // pointer outliving a later Script_ReadWord.
  char dvar[SCRIPT_WORD_SIZE], value[SCRIPT_WORD_SIZE];
  const char* word = Script_ReadWord(cursor);
  if (!word) return nullptr;
  I_strncpy(dvar, word, sizeof(dvar));
  if (!(word = Script_ReadWord(cursor))) return nullptr;
  I_strncpy(value, word, sizeof(value));
  if (!(word = Script_ReadWord(cursor))) return nullptr;
  // The cursor is past all three words whether or not the test passes, so a failed test does not
  // leave arguments behind to be taken for commands. The returned word is not a copy: use it
  // before reading on.
  return compare(DvarText(dvar), value) ? word : nullptr;
}

// The last argument decides when the command runs: this one queues it, while ExecNowOnDvarValue
// passes ExecNowRun for the same words.
void ExecOnDvarValue(UiContext* context, const char** cursor, ScriptCompareFunc compare) {
  Script_ExecOnDvarValue(context->localClientNum, nullptr, cursor, compare, Script_AddToCommandBuffer);
}

// The server's script menus sit in this many consecutive configstrings from CG_CS_SCRIPT_MENUS on,
// so a listed menu has an offset from 0 to 49.
constexpr int SCRIPT_MENU_CONFIGSTRINGS = 50;
constexpr int SCRIPT_MENU_NAME_SIZE = 64;

// The menu's offset among the server's script menus; -1 when the server never listed it.
int ScriptMenuIndex(int localClient, const char* name) {
  // Empty slots are skipped, so an empty name never matches. A name listed twice gives the lower
  // offset; one found at CG_CS_SCRIPT_MENUS + 3 gives 3.
  for (int i = 0; i < SCRIPT_MENU_CONFIGSTRINGS; i++) {
    const char* listed = CL_GetConfigstring(localClient, CG_CS_SCRIPT_MENUS + i);
    if (listed && listed[0] && I_stricmp(listed, name) == 0) return i;
  }
  return -1;
}

// The response is a console line to the server: a value holding a separator or a line break
// (a local variable can hold server data) would add commands of its own, so none is sent.
void SendScriptMenuResponse(UiContext* context, const char* menuName, const char* response) {
  // For example "accept;quit" is refused whole; it is not cut down to "accept".
  if (strpbrk(response, ";\"\n\r")) {
    char warning[SCRIPT_WORD_SIZE + 96];
    // The precision limits the quoted response to 1023 characters, and snprintf keeps the line
    // inside the buffer in any case.
    snprintf(warning, sizeof(warning), "WARNING: menu response \"%.1023s\" holds a separator; not sent\n", response);
    Sys_Print(warning);
    return;
  }
  char text[SCRIPT_WORD_SIZE + 64];
  // With server id 7, a menu at offset 3 and the response "accept", the line is "cmd mr 7 3
  // accept". A menu the server did not list goes out with -1 as its offset.
  snprintf(text, sizeof(text), "cmd mr %i %i %s\n", CL_GetServerId(context->localClientNum),
           ScriptMenuIndex(context->localClientNum, menuName), response);
  CmdBuf_AddText(context->localClientNum, text);
}

// Gives "" instead of null, so the name can be copied and compared without a test; ScriptMenuIndex
// answers -1 for "".
const char* MenuName(itemDef* item) {
  const menuDef* menu = ParentMenu(item);
  return menu && menu->window.name ? menu->window.name : "";
}

// Sends the value that follows as the answer of the item's menu. The menu's name is copied first
// because it may be shortened below, and the menu's own name must stay whole.
void Script_ScriptMenuResponse(UiContext* context, itemDef* item, const char** cursor) {
  char value[SCRIPT_WORD_SIZE];
  if (!Script_ReadValueText(context, cursor, value, sizeof(value))) return;
  char name[SCRIPT_MENU_NAME_SIZE];
  I_strncpy(name, MenuName(item), sizeof(name));
  // In an online split-screen game the suffix and all that follows it are dropped:
  // "class_splitscreen" is looked up as "class", so both variants of a menu answer under one
  // listed name.
  if (Live_IsSplitscreen() && Live_IsOnlineGame()) {
    if (char* cut = const_cast<char*>(I_stristr(name, "_splitscreen"))) *cut = '\0';
  }
  SendScriptMenuResponse(context, name, value);
}

// A missing word and a failed test both come back as null, and then nothing is sent.
void ScriptMenuRespondOnDvarValue(UiContext* context, itemDef* item, const char** cursor, ScriptCompareFunc test) {
  if (const char* response = ReadOnDvarValue(cursor, test)) SendScriptMenuResponse(context, MenuName(item), response);
}

// This and the next two differ only in how the dvar's text is compared with the value: as strings,
// as integers or as floats.
void Script_ScriptMenuRespondOnDvarStringValue(UiContext* c, itemDef* i, const char** cursor) {
  ScriptMenuRespondOnDvarValue(c, i, cursor, Script_CompareString);
}
void Script_ScriptMenuRespondOnDvarIntValue(UiContext* c, itemDef* i, const char** cursor) {
  ScriptMenuRespondOnDvarValue(c, i, cursor, Script_CompareInt);
}
void Script_ScriptMenuRespondOnDvarFloatValue(UiContext* c, itemDef* i, const char** cursor) {
  ScriptMenuRespondOnDvarValue(c, i, cursor, Script_CompareFloat);
}

// Items of the parent menu by name or group; self is the given item when there is one.
template <typename Action>
void ForMatchingItems(itemDef* self, itemDef* item, const char* pattern, Action action) {
  menuDef* menu = ParentMenu(item);
  if (!menu) return;
  // The count is taken once and the matches are then fetched by number, so an action must not
  // change which items match the pattern, or the later numbers would point at other items.
  const int count = Menu_CountMatchingItems(menu, pattern);
  for (int i = 0; i < count; i++) {
    if (itemDef* match = Menu_GetMatchingItemByNumber(self, menu, i, pattern)) action(match);
  }
}

// The word is used without a copy, since no other word is read before the last match is done. The
// action only sets a flag; it runs no script.
void Script_Show(UiContext* context, itemDef* item, const char** cursor) {
  const char* name = Script_ReadWord(cursor);
  if (!name) return;
  const int lc = context->localClientNum;
  ForMatchingItems(nullptr, item, name, [&](itemDef* m) { Window_AddDynamicFlags(lc, &m->window, WINDOW_VISIBLE); });
}

// Focus goes first, so that leave-focus handlers run while the item still shows.
void Script_Hide(UiContext* context, itemDef* item, const char** cursor) {
  const char* word = Script_ReadWord(cursor);
  if (!word) return;
  // The name is needed for both passes, and the leave-focus handlers run between them and may read
  // words of their own, so it is held in a copy.
  char name[SCRIPT_WORD_SIZE];
  I_strncpy(name, word, sizeof(name));
  const int lc = context->localClientNum;
  ForMatchingItems(nullptr, item, name, [&](itemDef* m) {
    if (Window_HasDynamicFlags(lc, &m->window, WINDOW_VISIBLE | WINDOW_HASFOCUS)) {
      // The focus flags go before the handlers run, so a handler finds its item still visible but
      // no longer focused.
      Window_RemoveDynamicFlags(lc, &m->window, WINDOW_HASFOCUS | WINDOW_LB_HIGHLIGHT);
      Item_RunEventHandlers(context, m, m->leaveFocus);
    }
  });
  // Visibility goes in a second pass, after the handlers of all the matches have run; this pass
  // also hides the matches that had no focus to lose.
  ForMatchingItems(nullptr, item, name, [&](itemDef* m) { Window_RemoveDynamicFlags(lc, &m->window, WINDOW_VISIBLE); });
}

// Sets one fading direction and clears the other, so that the two are not left on together: fadein
// on an item that is fading out turns it round. The visible flag is set for both directions, so
// fadeout on a hidden item shows it first.
void Fade(UiContext* context, itemDef* item, const char** cursor, uint32_t set, uint32_t clear) {
  const char* name = Script_ReadWord(cursor);
  if (!name) return;
  const int lc = context->localClientNum;
  ForMatchingItems(nullptr, item, name, [&](itemDef* m) {
    Window_AddDynamicFlags(lc, &m->window, WINDOW_VISIBLE | set);
    Window_RemoveDynamicFlags(lc, &m->window, clear);
  });
}
void Script_FadeIn(UiContext* c, itemDef* i, const char** cursor) { Fade(c, i, cursor, WINDOW_FADINGIN, WINDOW_FADINGOUT); }
void Script_FadeOut(UiContext* c, itemDef* i, const char** cursor) { Fade(c, i, cursor, WINDOW_FADINGOUT, WINDOW_FADINGIN); }

// Only sets the flag; unlike open, it does not go through Menus_Open.
void Script_ShowMenu(UiContext* context, itemDef*, const char** cursor) {
  const char* name = Script_ReadWord(cursor);
  menuDef* menu = name ? Menus_FindByName(context, name) : nullptr;
  if (menu) Window_AddDynamicFlags(context->localClientNum, &menu->window, WINDOW_VISIBLE);
}

// Focus is dropped together with visibility, so a hidden menu does not stay marked as focused. The
// menu is not closed: Menus_RequestClose is not involved.
void Script_HideMenu(UiContext* context, itemDef*, const char** cursor) {
  const char* name = Script_ReadWord(cursor);
  menuDef* menu = name ? Menus_FindByName(context, name) : nullptr;
  if (menu) Window_RemoveDynamicFlags(context->localClientNum, &menu->window, WINDOW_VISIBLE | WINDOW_HASFOCUS);
}

// Which colour a word names; null for any other word.
float* ItemColor(itemDef* item, const char* which, bool disable) {
  // Returns a pointer into the item's own window, so writing through it changes the item, and
  // callers can compare it with a member to learn which colour was named. The disabled colour is
  // accepted only when disable is true, which setitemcolor asks for and setcolor does not.
  if (I_stricmp(which, "backcolor") == 0) return item->window.backColor;
  if (I_stricmp(which, "forecolor") == 0) return item->window.foreColor;
  if (I_stricmp(which, "bordercolor") == 0) return item->window.borderColor;
  if (disable && I_stricmp(which, "disablecolor") == 0) return item->window.disableColor;
  return nullptr;
}

// Colours the item whose script runs. Unknown colour words end it before any number is read.
void Script_SetColor(UiContext* context, itemDef* item, const char** cursor) {
  const char* which = Script_ReadWord(cursor);
  float* color = which && item ? ItemColor(item, which, false) : nullptr;
  if (!color) return;
  const int lc = context->localClientNum;
  // The flag marks the colour as set by script, and it is set before the numbers are read, so it
  // stays even when none follows.
  if (color == item->window.backColor) Window_AddDynamicFlags(lc, &item->window, WINDOW_BACKCOLOR_SET);
  if (color == item->window.foreColor) Window_AddDynamicFlags(lc, &item->window, WINDOW_FORECOLOR_SET);
  for (int i = 0; i < 4; i++) {
    float value;
    // Stops at the first word that is no number and keeps what it has: "setcolor forecolor 1 0.5"
    // changes components 0 and 1 and leaves 2 and 3 as they were.
    if (!Script_ParseSignedFloat(cursor, &value)) break;
    color[i] = value;
  }
}

// Colours the matching items of the parent menu. Unlike setcolor, it needs all four numbers: they
// are gathered in a local array first, so a short colour changes no item.
void Script_SetItemColor(UiContext* context, itemDef* item, const char** cursor) {
  const char* word = Script_ReadWord(cursor);
  if (!word) return;
  char name[SCRIPT_WORD_SIZE], which[SCRIPT_WORD_SIZE];
  I_strncpy(name, word, sizeof(name));
  if (!(word = Script_ReadWord(cursor))) return;
  I_strncpy(which, word, sizeof(which));
  float color[4];
  for (float& c : color) {
    if (!Script_ParseSignedFloat(cursor, &c)) return;
  }
  const int lc = context->localClientNum;
  // The running item is passed as self too, so the pattern can refer to it.
  ForMatchingItems(item, item, name, [&](itemDef* m) {
    float* target = ItemColor(m, which, true);
    if (!target) return;
    memcpy(target, color, sizeof(color));
    if (target == m->window.foreColor) Window_AddDynamicFlags(lc, &m->window, WINDOW_FORECOLOR_SET);
  });
}

// "self" is compared with case and stands for the menu of the running item; it gives null when
// there is no item. Other names are looked up in the context.
menuDef* MenuOrSelf(UiContext* context, itemDef* item, const char* name) {
  return strcmp(name, "self") == 0 ? ParentMenu(item) : Menus_FindByName(context, name);
}

// A name that matches no menu does nothing.
void Script_Open(UiContext* context, itemDef*, const char** cursor) {
  const char* name = Script_ReadWord(cursor);
  if (!name) return;
  if (menuDef* menu = Menus_FindByName(context, name)) Menus_Open(context, menu, 0);
}

// close, forceClose and escape find their menu the same way and differ in the last call: this one
// asks the menu to close, forceClose closes it now, and escape runs the menu's escape handling.
void Script_Close(UiContext* context, itemDef* item, const char** cursor) {
  const char* name = Script_ReadWord(cursor);
  menuDef* menu = name ? MenuOrSelf(context, item, name) : nullptr;
  if (menu) Menus_RequestClose(context, menu);
}

void Script_ForceClose(UiContext* context, itemDef* item, const char** cursor) {
  const char* name = Script_ReadWord(cursor);
  menuDef* menu = name ? MenuOrSelf(context, item, name) : nullptr;
  if (menu) Menus_CloseNow(context, menu);
}

void Script_Escape(UiContext* context, itemDef* item, const char** cursor) {
  const char* name = Script_ReadWord(cursor);
  menuDef* menu = name ? MenuOrSelf(context, item, name) : nullptr;
  if (menu) Menu_RunEscape(context, menu);
}

// Works on the context that UI_GetUIContext returns and ignores the caller's, so it does not
// matter which player's menu ran the command.
void Script_CloseForAllPlayers(UiContext*, itemDef*, const char** cursor) {
  const char* name = Script_ReadWord(cursor);
  UiContext* first = UI_GetUIContext();
  menuDef* menu = name ? Menus_FindByName(first, name) : nullptr;
  if (menu) Menus_RequestClose(first, menu);
}

// The active test comes before the name is read, so outside a running game the cursor stays where
// it was.
void Script_InGameOpen(UiContext* context, itemDef* item, const char** cursor) {
  if (CL_IsActive()) Script_Open(context, item, cursor);
}

// Looks the name up directly and not through MenuOrSelf, so "self" has no special meaning here,
// unlike in close.
void Script_InGameClose(UiContext* context, itemDef*, const char** cursor) {
  if (!CL_IsActive()) return;
  const char* name = Script_ReadWord(cursor);
  menuDef* menu = name ? Menus_FindByName(context, name) : nullptr;
  if (menu) Menus_RequestClose(context, menu);
}

// The menu name of the forgametype rows: the format's one "%s" takes the game type. The format
// comes from a zone and is never handed to printf: any other conversion, or a second "%s",
// names no menu.
bool FormatForGameType(const char* format, const char* gameType, char* out, int size) {
  // For example the format "menu_%s_%%" with the game type "war" gives "menu_war_%".
  int at = 0;
  bool used = false;
  auto put = [&](char c) {
    // Characters beyond size - 1 are dropped, which leaves room for the terminator: a long result
    // is cut short and still counts as success.
    if (at < size - 1) out[at++] = c;
  };
  for (const char* p = format; *p; p++) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    if (p[1] == '%') {
      put('%');
      p++;
    } else if (p[1] == 's' && !used) {
      for (const char* t = gameType; *t; t++) put(*t);
      used = true;
      p++;
    } else {
      // A lone '%' at the end also lands here, since p[1] is then the terminator. The buffer has
      // no terminator yet at this point, so callers must not use it after false.
      return false;
    }
  }
  out[at] = '\0';
  return true;
}

// The game type comes from the setting bound to the running item, and the format from the script.
// The word is read before the item is tested, so the cursor moves on even without an item.
menuDef* ReadMenuForGameType(UiContext* context, itemDef* item, const char** cursor) {
  const char* format = Script_ReadWord(cursor);
  if (!format || !item) return nullptr;
  const uint32_t hash = item->dvar ? Dvar_HashName(item->dvar) : 0;
  // Without a bound or existing dvar the game type counts as "", so "menu_%s" then looks for
  // "menu_".
  const char* gameType = hash && Dvar_FindByHash(hash) ? Dvar_GetStringByHash(hash) : nullptr;
  char name[SCRIPT_WORD_SIZE];
  if (!FormatForGameType(format, gameType ? gameType : "", name, sizeof(name))) return nullptr;
  return Menus_FindByName(context, name);
}

void Script_OpenForGameType(UiContext* context, itemDef* item, const char** cursor) {
  if (menuDef* menu = ReadMenuForGameType(context, item, cursor)) Menus_Open(context, menu, 0);
}

void Script_CloseForGameType(UiContext* context, itemDef* item, const char** cursor) {
  if (menuDef* menu = ReadMenuForGameType(context, item, cursor)) Menus_RequestClose(context, menu);
}

// The setting that makes the leaderboards opened by name the hardcore ones.
constexpr uint32_t UI_DVAR_HARDCORE = 0xD1847C5E;

void Script_OpenLeaderboard(UiContext*, itemDef*, const char** cursor) {
  const char* name = Script_ReadWord(cursor);
  if (name) LB_OpenByName(name);
}

// The setting's text is the leaderboard's name, a blank and the track's name; hardcore
// leaderboards carry "_HC" after the name.
void Script_OpenLeaderboardExt(UiContext*, itemDef*, const char** cursor) {
  const char* dvarName = Script_ReadWord(cursor);
  const Dvar* dvar = dvarName ? Dvar_FindByName(dvarName) : nullptr;
  const char* text = dvar ? Dvar_GetString(dvar) : nullptr;
  if (!text) return;
  char name[128];
  // The text is split at the first blank: "KILLS dust" gives the name "KILLS" and the track
  // "dust". Without a blank the whole text is the name and the track is "".
  const char* blank = strchr(text, ' ');
  const size_t length = blank ? static_cast<size_t>(blank - text) : strlen(text);
  // Keeps room for "_HC" and the terminator: at most 124 characters pass, and 124 + 3 + 1 fills
  // the 128 bytes exactly. A longer name opens nothing rather than a cut one.
  if (length >= sizeof(name) - 3) return;
  memcpy(name, text, length);
  name[length] = 0;
  // Copies four bytes, the terminator included, over the terminator just written: "KILLS" becomes
  // "KILLS_HC".
  if (Dvar_FindByHash(UI_DVAR_HARDCORE) && Dvar_GetBoolByHash(UI_DVAR_HARDCORE)) memcpy(name + length, "_HC", 4);
  LB_Open(name, blank ? blank + 1 : "");
}

// This row and the next two take no arguments and leave the cursor alone.
void Script_ClearLeaderboard(UiContext*, itemDef*, const char**) { LB_Clear(); }
void Script_RefreshLeaderboards(UiContext*, itemDef*, const char**) { LB_RequestRefresh(); }
void Script_ViewGamerCard(UiContext* context, itemDef*, const char**) {
  UI_OpenLUIMenu(context->localClientNum, "mp_leaderboard_actions_popup", true, false, false);
}

void Script_LuiLeaveMenu(UiContext* context, itemDef*, const char**) {
  const int lc = context->localClientNum;
  // The Lua menus are addressed by controller index, the key focus by local client number; the two
  // must not be exchanged.
  LUI_LeaveMenu(CL_GetLocalClientControllerIndex(lc), LUI_GetLuaState());
  CL_AddKeyFocus(lc, CL_FOCUS_LUI);
}

// The word after the name is read even when it is another command's keyword.
void LuiRestoreMenu(UiContext* context, const char** cursor, bool exclusive) {
  const char* word = Script_ReadWord(cursor);
  if (!word) return;
  char name[SCRIPT_WORD_SIZE];
  // Copied because the next word is read before the name is used.
  I_strncpy(name, word, sizeof(name));
  word = Script_ReadWord(cursor);
  // Compared with case. A missing or different word means the top menu is not replaced.
  const bool replaceTop = word && strcmp(word, "replaceTop") == 0;
  LUI_OpenMenu(CL_GetLocalClientControllerIndex(context->localClientNum), name, replaceTop, exclusive, 1,
               LUI_GetLuaState());
}
void Script_LuiRestoreMenu(UiContext* c, itemDef*, const char** cursor) { LuiRestoreMenu(c, cursor, false); }
void Script_LuiRestoreMenuExclusively(UiContext* c, itemDef*, const char** cursor) { LuiRestoreMenu(c, cursor, true); }

// The name is copied before the value is read. When the value cannot be read, the dvar keeps its
// old value.
void Script_SetDvar(UiContext* context, itemDef*, const char** cursor) {
  const char* word = Script_ReadWord(cursor);
  if (!word) return;
  char name[SCRIPT_WORD_SIZE], value[SCRIPT_WORD_SIZE];
  I_strncpy(name, word, sizeof(name));
  if (Script_ReadStringArg(context, cursor, 1, value, sizeof(value)) != SCRIPT_ARG_OK) return;
  Dvar_SetFromStringByName(name, value, DVAR_SOURCE_EXTERNAL);
}

// Needs a running item, because the material becomes the background of that item's window.
void Script_SetBackground(UiContext*, itemDef* item, const char** cursor) {
  const char* name = Script_ReadWord(cursor);
  if (name && item) item->window.background = R_RegisterMaterial(name, 0);
}

// An edit field given the focus by a command starts taking text at once.
void BeginEntryIfTextEntry(UiContext* context, itemDef* item) {
  if (Item_IsTextEntry(item)) Item_EditField_Begin(context, item);
}

// Reads no words. When no item of the menu takes the focus, nothing else happens.
void Script_FocusFirst(UiContext* context, itemDef* item, const char**) {
  menuDef* menu = ParentMenu(item);
  if (!menu) return;
  if (itemDef* focused = Menu_FocusFirstItem(context, menu)) BeginEntryIfTextEntry(context, focused);
}

// The item's own corner stands in for a cursor position, since the focus comes from a command.
// Text entry begins only if the focus was accepted.
void FocusItem(UiContext* context, itemDef* target) {
  if (Item_SetFocus(context, target, target->window.rect.x, target->window.rect.y, ITEM_FOCUS_DIRECT)) {
    BeginEntryIfTextEntry(context, target);
  }
}

void Script_SetFocus(UiContext* context, itemDef* item, const char** cursor) {
  char name[SCRIPT_WORD_SIZE];
  if (Script_ReadStringArg(context, cursor, 0, name, sizeof(name)) != SCRIPT_ARG_OK) return;
  if (itemDef* target = Menu_FindItemByName(ParentMenu(item), name)) FocusItem(context, target);
}

// Focuses the first item, in menu order, that has a focus test on this dvar, passes the test and
// accepts the focus. An item that refuses the focus is passed over and the search goes on.
void Script_SetFocusByDvar(UiContext* context, itemDef* item, const char** cursor) {
  const char* dvar = Script_ReadWord(cursor);
  menuDef* menu = ParentMenu(item);
  if (!dvar || !menu) return;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef* candidate = menu->items[i];
    if (!candidate || !(candidate->dvarFlags & ITEM_DVAR_FOCUS)) continue;
    // Com_Error with ERR_DROP does not return, so dvarTest can be compared below. The check comes
    // before the comparison, so an item with an empty field raises the error even when the script
    // asks for another dvar.
    if (!candidate->dvarTest) Com_Error(ERR_DROP, "\x1fScript_SetFocusByDvar: Item's dvarTest field is empty.");
    if (I_stricmp(candidate->dvarTest, dvar) != 0 || !Item_DvarTest(candidate, ITEM_DVAR_FOCUS)) continue;
    if (Item_SetFocus(context, candidate, candidate->window.rect.x, candidate->window.rect.y, ITEM_FOCUS_DIRECT)) {
      BeginEntryIfTextEntry(context, candidate);
      return;
    }
  }
}

void Script_ExecKeyPress(UiContext* context, itemDef* item, const char** cursor) {
  const char* word = Script_ReadWord(cursor);
  menuDef* menu = ParentMenu(item);
  if (!word || !menu) return;
  // The key is given as a number. It is converted before the menu handles it, because handling a
  // key can run scripts that read words of their own.
  const int key = Script_WordToInt(word);
  Menu_HandleKey(context, menu, key, 1);
  // The release follows the press at once, so the menu is not left with the key held down.
  Menu_HandleKey(context, menu, key, 0);
}

void Script_Play(UiContext* context, itemDef*, const char** cursor) {
  const char* name = Script_ReadWord(cursor);
  // The mute test comes after the read, so a muted sound still uses up its name and the script
  // goes on at the next command.
  if (!name || !name[0] || UI_AreMenuSoundsMuted()) return;
  UI_PlaySound(context->localClientNum, name);
}

// Passes the item along, which the on-dvar rows do not: they give null in its place.
void Script_Exec(UiContext* context, itemDef* item, const char** cursor) {
  const int lc = context->localClientNum;
  Script_ExecCommand(lc, CL_GetLocalClientControllerIndex(lc), item, cursor, Script_AddToCommandBuffer);
}

void Script_ExecFirstClient(UiContext* context, itemDef*, const char** cursor) {
  const char* command = Script_ReadWord(cursor);
  if (!command) return;
  // With two or more local clients the command goes to client 0's buffer, whichever client ran the
  // script; with one, it goes to that client's own buffer.
  CmdBuf_AddText(CL_GetLocalClientCount() >= 2 ? 0 : context->localClientNum, ScriptCommandLine(command).text);
}

// Off the main thread the command waits in the buffer like exec.
void ExecNowRun(int localClient, int controller, const char* line) {
  // On the main thread the line has been handed over for execution by the time this returns, so
  // later commands of the script can build on it; on another thread they cannot. The parameters
  // match what Script_ExecOnDvarValue calls, so this can stand in for Script_AddToCommandBuffer.
  if (!Sys_IsMainThread()) {
    CmdBuf_AddText(localClient, line);
    return;
  }
  CmdBuf_ExecuteBuffer(localClient, controller, line);
}
void ExecNow(UiContext* context, const char* command) {
  const int lc = context->localClientNum;
  ExecNowRun(lc, CL_GetLocalClientControllerIndex(lc), ScriptCommandLine(command).text);
}

void Script_ExecNow(UiContext* context, itemDef*, const char** cursor) {
  if (const char* command = Script_ReadWord(cursor)) ExecNow(context, command);
}

// The same words as ExecOnDvarValue, but a passing test runs the command through ExecNowRun.
void ExecNowOnDvarValue(UiContext* context, const char** cursor, ScriptCompareFunc compare) {
  Script_ExecOnDvarValue(context->localClientNum, nullptr, cursor, compare, ExecNowRun);
}
void Script_ExecNowOnDvarStringValue(UiContext* c, itemDef*, const char** cursor) { ExecNowOnDvarValue(c, cursor, Script_CompareString); }
void Script_ExecNowOnDvarIntValue(UiContext* c, itemDef*, const char** cursor) { ExecNowOnDvarValue(c, cursor, Script_CompareInt); }
void Script_ExecNowOnDvarFloatValue(UiContext* c, itemDef*, const char** cursor) { ExecNowOnDvarValue(c, cursor, Script_CompareFloat); }

// Holds a console command for resolveError, which empties it after use; empty means there is
// nothing to do.
constexpr uint32_t UI_DVAR_ERROR_RESOLVE = 0xAD5D40BE;
// Holds the line that execWithResolve leaves and runCompletionResolve later runs; empty means that
// nothing is pending.
constexpr uint32_t UI_DVAR_COMPLETION_RESOLVE = 0xB68A762A;

// A missing dvar and a null string both give "", so callers need to test only the first character.
const char* SettingText(uint32_t hash) {
  const char* text = Dvar_FindByHash(hash) ? Dvar_GetStringByHash(hash) : nullptr;
  return text ? text : "";
}

// Queues the command and then executes the client's buffer instead of waiting for its next turn,
// so lines already waiting in that buffer are executed along with it.
void RunResolve(UiContext* context, const char* command) {
  const int lc = context->localClientNum;
  CmdBuf_AddText(lc, command);
  CmdBuf_Execute(lc, CL_GetLocalClientControllerIndex(lc));
}

// Only a sign-in command runs: the setting can hold text from an error the server sent.
void Script_ResolveError(UiContext* context, itemDef*, const char**) {
  const char* command = SettingText(UI_DVAR_ERROR_RESOLVE);
  if (!command[0]) return;
  if (Script_IsSignInCommand(command)) RunResolve(context, command);
  // Emptied whether or not the command was allowed, so refused text is not tried again. This comes
  // last because command still points at the setting's text until then.
  Dvar_SetStringByHash(UI_DVAR_ERROR_RESOLVE, "", "");
}

// Runs the pending line without the sign-in test of resolveError.
void Script_RunCompletionResolve(UiContext* context, itemDef*, const char**) {
  const char* command = SettingText(UI_DVAR_COMPLETION_RESOLVE);
  if (!command[0]) return;
  RunResolve(context, command);
  Dvar_SetStringByHash(UI_DVAR_COMPLETION_RESOLVE, "", "");
}

void Script_ClearCompletionResolve(UiContext*, itemDef*, const char**) {
  // Only the dvar depends on being registered; the Lua side is cleared in either case.
  if (Dvar_FindByHash(UI_DVAR_COMPLETION_RESOLVE)) Dvar_SetStringByHash(UI_DVAR_COMPLETION_RESOLVE, "", "");
  LUI_ClearCompletionResolve();
}

// Queues a command and leaves a second line to be run once it has completed. That line finds its
// item by menu name and item name, so both must be there.
void Script_ExecWithResolve(UiContext* context, itemDef* item, const char** cursor) {
  const char* command = Script_ReadWord(cursor);
  if (!command) return;
  const char* itemName = item ? item->window.name : nullptr;
  const menuDef* menu = ParentMenu(item);
  const char* menuName = menu ? menu->window.name : nullptr;
  if (!itemName || !itemName[0] || !menuName || !menuName[0]) {
    // Does not return, so past this point both names are known to be non-empty.
    Com_Error(ERR_DROP, "execWithResolve called, but missing name for either itemDef: %s or menuDef: %s\n",
              itemName ? itemName : "", menuName ? menuName : "");
  }
  char resolve[SCRIPT_WORD_SIZE];
  // For menu "store" and item "buy" the line is "resolveItemDefAction store buy".
  snprintf(resolve, sizeof(resolve), "resolveItemDefAction %s %s", menuName, itemName);
  // Stored before the command is queued, so the line is in place whenever the command completes.
  // Without the dvar the command is still queued, just with nothing to follow it.
  if (Dvar_FindByHash(UI_DVAR_COMPLETION_RESOLVE)) Dvar_SetStringByHash(UI_DVAR_COMPLETION_RESOLVE, "", resolve);
  QueueCommand(context, command);
}

void Script_ExecOnDvarStringValue(UiContext* c, itemDef*, const char** cursor) { ExecOnDvarValue(c, cursor, Script_CompareString); }
void Script_ExecOnDvarIntValue(UiContext* c, itemDef*, const char** cursor) { ExecOnDvarValue(c, cursor, Script_CompareInt); }
void Script_ExecOnDvarFloatValue(UiContext* c, itemDef*, const char** cursor) { ExecOnDvarValue(c, cursor, Script_CompareFloat); }

// The four setters work alike: the target variable is read first, and without one the value word
// is not read. Here any number other than 0 counts as true, so "2" stores true.
void Script_SetLocalVarBool(UiContext* context, itemDef*, const char** cursor) {
  LocalVar* var = Script_ReadLocalVarTarget(context, cursor);
  const char* word = var ? Script_ReadWord(cursor) : nullptr;
  if (word) UI_SetLocalVarBool(var, Script_WordToInt(word) != 0);
}

void Script_SetLocalVarInt(UiContext* context, itemDef*, const char** cursor) {
  LocalVar* var = Script_ReadLocalVarTarget(context, cursor);
  const char* word = var ? Script_ReadWord(cursor) : nullptr;
  if (word) UI_SetLocalVarInt(var, Script_WordToInt(word));
}

void Script_SetLocalVarFloat(UiContext* context, itemDef*, const char** cursor) {
  LocalVar* var = Script_ReadLocalVarTarget(context, cursor);
  const char* word = var ? Script_ReadWord(cursor) : nullptr;
  if (word) UI_SetLocalVarFloat(var, Script_WordToFloat(word));
}

void Script_SetLocalVarString(UiContext* context, itemDef*, const char** cursor) {
  LocalVar* var = Script_ReadLocalVarTarget(context, cursor);
  const char* word = var ? Script_ReadWord(cursor) : nullptr;
  if (word) UI_SetLocalVarString(var, word);
}

// The list box the feeder commands act on: the item itself, or the parent menu's item named by
// the string in the local variable that follows.
itemDef* FeederCommandTarget(UiContext* context, itemDef* item, const char** cursor) {
  const LocalVar* var = Script_ReadLocalVarTarget(context, cursor);
  // The variable is optional: if it is missing, is not a string or names no item of the menu, the
  // running item stays the target. A button can thus scroll another item, for example when the
  // variable holds "list2".
  if (var && var->type == UILOCALVAR_STRING && var->u.string && ParentMenu(item)) {
    if (itemDef* named = Menu_FindItemByName(ParentMenu(item), var->u.string)) item = named;
  }
  // Other item types give null, so the ListBox functions below are called with list boxes only.
  return item && item->type == ITEM_TYPE_LISTBOX ? item : nullptr;
}

// The target is worked out before anything scrolls, which also takes the variable's words off the
// cursor; without a list box the command does nothing.
void Script_FeederTop(UiContext* context, itemDef* item, const char** cursor) {
  if (itemDef* list = FeederCommandTarget(context, item, cursor)) ListBox_ShowFirstRow(context->localClientNum, list);
}
void Script_FeederBottom(UiContext* context, itemDef* item, const char** cursor) {
  if (itemDef* list = FeederCommandTarget(context, item, cursor)) ListBox_ShowLastRow(context->localClientNum, list);
}
// The last argument is the direction in pages: -1 towards the first row, 1 towards the last.
void Script_FeederPageUp(UiContext* context, itemDef* item, const char** cursor) {
  if (itemDef* list = FeederCommandTarget(context, item, cursor)) ListBox_ScrollPage(context->localClientNum, list, -1);
}
void Script_FeederPageDown(UiContext* context, itemDef* item, const char** cursor) {
  if (itemDef* list = FeederCommandTarget(context, item, cursor)) ListBox_ScrollPage(context->localClientNum, list, 1);
}

// In the table's order; rows not listed are not built yet, and their words are skipped as
// unknown words.
const menuScriptCommand s_commands[] = {
    {"fadein", Script_FadeIn},
    {"fadeout", Script_FadeOut},
    {"show", Script_Show},
    {"hide", Script_Hide},
    {"showMenu", Script_ShowMenu},
    {"hideMenu", Script_HideMenu},
    {"setcolor", Script_SetColor},
    {"open", Script_Open},
    {"close", Script_Close},
    {"forceClose", Script_ForceClose},
    {"escape", Script_Escape},
    {"closeForAllPlayers", Script_CloseForAllPlayers},
    {"ingameopen", Script_InGameOpen},
    {"ingameclose", Script_InGameClose},
    {"setbackground", Script_SetBackground},
    {"setitemcolor", Script_SetItemColor},
    {"focusfirst", Script_FocusFirst},
    {"setfocus", Script_SetFocus},
    {"setfocusbydvar", Script_SetFocusByDvar},
    {"setdvar", Script_SetDvar},
    {"exec", Script_Exec},
    {"execfirstclient", Script_ExecFirstClient},
    {"execnow", Script_ExecNow},
    {"execkeypress", Script_ExecKeyPress},
    {"execOnDvarStringValue", Script_ExecOnDvarStringValue},
    {"execOnDvarIntValue", Script_ExecOnDvarIntValue},
    {"execOnDvarFloatValue", Script_ExecOnDvarFloatValue},
    {"execNowOnDvarStringValue", Script_ExecNowOnDvarStringValue},
    {"execNowOnDvarIntValue", Script_ExecNowOnDvarIntValue},
    {"execNowOnDvarFloatValue", Script_ExecNowOnDvarFloatValue},
    {"play", Script_Play},
    {"scriptmenuresponse", Script_ScriptMenuResponse},
    {"scriptMenuRespondOnDvarStringValue", Script_ScriptMenuRespondOnDvarStringValue},
    {"scriptMenuRespondOnDvarIntValue", Script_ScriptMenuRespondOnDvarIntValue},
    {"scriptMenuRespondOnDvarFloatValue", Script_ScriptMenuRespondOnDvarFloatValue},
    {"setLocalVarBool", Script_SetLocalVarBool},
    {"setLocalVarInt", Script_SetLocalVarInt},
    {"setLocalVarFloat", Script_SetLocalVarFloat},
    {"setLocalVarString", Script_SetLocalVarString},
    {"feederTop", Script_FeederTop},
    {"feederBottom", Script_FeederBottom},
    {"feederPageUp", Script_FeederPageUp},
    {"feederPageDown", Script_FeederPageDown},
    {"openforgametype", Script_OpenForGameType},
    {"closeforgametype", Script_CloseForGameType},
    {"resolveError", Script_ResolveError},
    {"runCompletionResolve", Script_RunCompletionResolve},
    {"clearCompletionResolve", Script_ClearCompletionResolve},
    {"execWithResolve", Script_ExecWithResolve},
    {"lerp", Script_Lerp},
    {"OpenLeaderboard", Script_OpenLeaderboard},
    {"OpenLeaderboardExt", Script_OpenLeaderboardExt},
    {"ClearLeaderboard", Script_ClearLeaderboard},
    {"RefreshLeaderboards", Script_RefreshLeaderboards},
    {"ViewGamerCard", Script_ViewGamerCard},
    {"luiLeaveMenu", Script_LuiLeaveMenu},
    {"luiRestoreMenu", Script_LuiRestoreMenu},
    {"luiRestoreMenuExclusively", Script_LuiRestoreMenuExclusively},
};

}  // namespace

// Ignores case, so "FadeIn" finds "fadein". The first match wins and this table is searched before
// the lobby commands, so a word present in both runs the handler from here.
const menuScriptCommand* Script_FindCommand(const char* word) {
  for (const menuScriptCommand& command : s_commands) {
    if (I_stricmp(word, command.name) == 0) return &command;
  }
  return Script_FindLobbyCommand(word);
}

// Covers only the rows of this table, not the lobby commands that Script_FindCommand also finds.
// The table is static: the pointer stays valid and the caller does not free it.
const menuScriptCommand* Script_GetCommandTable(int* count) {
  *count = static_cast<int>(sizeof(s_commands) / sizeof(s_commands[0]));
  return s_commands;
}
