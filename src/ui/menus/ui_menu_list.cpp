// The menu list and the open-menu stack of a menu context: adding menu files, finding menus
// and items, opening by priority, closing after the menus' lerps, the focus hand-over.

#include <cstring>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "render/backend/r_thread.h"
#include "sound/snd_request.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_info.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_paint.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_scripts.h"

namespace {

struct MenuListGlobals {
  // Null selects the system clock. UI_SetMenuClockForTest fills it, and passing null there goes
  // back to real time.
  int (*clockForTest)();
};
MenuListGlobals s_menus;

// Menu lerps take both their start and their current time from here, so the two can be subtracted.
// Text scroll items run on context->realTime instead.
int Now() { return s_menus.clockForTest ? s_menus.clockForTest() : static_cast<int>(Sys_GetTimeMs()); }

// The background screen update stays suspended while the stack changes; off the main thread
// nothing is suspended.
struct ScreenUpdateHold {
  // The value the suspend call returned, handed back unchanged to the matching resume call.
  int count = 0;
  bool held = false;
  ScreenUpdateHold() {
    if (Sys_IsMainThread()) {
      count = R_SuspendBackgroundScreenUpdate();
      held = true;
    }
  }
  ~ScreenUpdateHold() {
    if (held) R_ResumeBackgroundScreenUpdate(count);
  }
};

int Client(const UiContext* context) { return context->localClientNum; }

// A menu or item is one shared record, but its visible, focus and closing bits are kept per local
// client, so every access must index by the context's client.
uint32_t& Flags(const UiContext* context, windowDef* window) { return window->dynamicFlags[Client(context)]; }

// True only when all the requested bits are set: WINDOW_VISIBLE | WINDOW_HASFOCUS fails for a menu
// that has the focus flag but is hidden.
bool HasFlags(const UiContext* context, const windowDef* window, uint32_t bits) {
  return (window->dynamicFlags[Client(context)] & bits) == bits;
}

// A missing expression, or one that evaluates to an empty string, plays nothing.
void PlaySoundOf(const UiContext* context, ExpressionStatement* exp) {
  if (!exp) return;
  const char* alias = Expression_EvaluateString(Client(context), exp);
  if (alias[0]) SND_PlayLocalSoundAliasByName(Client(context), alias, 0);
}

// Index 0 is the bottom of the stack and openMenuCount - 1 the top; -1 means the menu is not open.
int StackIndex(const UiContext* context, const menuDef* menu) {
  for (int i = 0; i < context->openMenuCount; i++) {
    if (context->menuStack[i] == menu) return i;
  }
  return -1;
}

// Closes the gap and keeps the order of the rest: removing B from [A, B, C] leaves [A, C]. A menu
// that is not on the stack changes nothing.
void Menus_RemoveFromStack(UiContext* context, const menuDef* menu) {
  const int at = StackIndex(context, menu);
  if (at < 0) return;
  for (int i = at; i + 1 < context->openMenuCount; i++) context->menuStack[i] = context->menuStack[i + 1];
  context->openMenuCount--;
}

void Menus_PushOnStack(UiContext* context, menuDef* menu, int onTop) {
  // Taking the menu out first keeps it to one slot when it is opened again, and lets an open menu
  // reopen even when the stack is full.
  Menus_RemoveFromStack(context, menu);
  if (context->openMenuCount == UI_MAX_OPEN_MENUS) Com_Error(ERR_DROP, "\x1fToo many menus opened");
  int at = context->openMenuCount;
  if (!onTop) {
    // Menus with a strictly higher priority move up one slot. With priorities [1, 5, 9], a new 5
    // lands at index 2, above its equal and below the 9. With onTop set the priorities are
    // ignored.
    while (at > 0 && context->menuStack[at - 1]->data->priority > menu->data->priority) {
      context->menuStack[at] = context->menuStack[at - 1];
      at--;
    }
  }
  context->menuStack[at] = menu;
  context->openMenuCount++;
}

// Looks at the flags alone; Menus_GetFocusedItem also asks Item_IsVisible.
itemDef* FirstFocusedItem(const UiContext* context, const menuDef* menu) {
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef* item = menu->items[i];
    if (item && HasFlags(context, &item->window, WINDOW_VISIBLE | WINDOW_HASFOCUS)) return item;
  }
  return nullptr;
}

void RestartItemClocks(UiContext* context, menuDef* menu) {
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef* item = menu->items[i];
    if (item && item->type == ITEM_TYPE_TEXTSCROLL && item->typeData) {
      static_cast<itemTextScrollData*>(item->typeData)->startTime = context->realTime;
    }
  }
}

void Menu_OpenFinish(UiContext* context, menuDef* menu) {
  // The reset comes before the open script so that a lerp the script starts survives. It also
  // drops a pending close, so a menu reopened during its closing lerps stays open.
  Menu_ResetLerps(Client(context), menu);
  Menu_RunEventHandlers(context, menu, menu->data->onOpen);
  PlaySoundOf(context, menu->data->openSoundExp);
}

// The pattern's prefix before its first '*', compared with case; else names, then groups,
// ignoring case.
bool ItemMatches(const itemDef* item, const char* pattern) {
  const char* star = strchr(pattern, '*');
  if (star) {
    // Only the n characters before the star count: "btn_*" compares 4 and matches "btn_ok". A lone
    // "*" gives n = 0 and matches every item that has a name or a group.
    const int n = static_cast<int>(star - pattern);
    const char* name = item->window.name;
    const char* group = item->window.group;
    return (name && strncmp(name, pattern, n) == 0) || (group && strncmp(group, pattern, n) == 0);
  }
  return (item->window.name && I_stricmp(item->window.name, pattern) == 0) ||
         (item->window.group && I_stricmp(item->window.group, pattern) == 0);
}

menuLerp* Lerp(int localClient, const menuDef* menu, int lerp) { return &menu->data->lerps[lerp][localClient]; }

}  // namespace

// Only the counts are cleared; pointers beyond them are not read. The menus' own flags are left
// alone, which is why UI_AddMenu can close the menus it adds.
void UiContext_Reset(UiContext* context) {
  context->menuCount = 0;
  context->openMenuCount = 0;
  context->latePassPending = 0;
  UI_ReleaseLocalVars(&context->localVars);
}

// A missing file gives no menus: the content holds no default menu file to stand in for it.
const menuList* UI_LoadMenuFile(const char* name) {
  return static_cast<const menuList*>(DB_FindXAssetHeader(ASSET_TYPE_MENUFILE, name, 0));
}

// With reset set, each menu added also goes through Menus_CloseNow, which clears visible and focus
// flags left from earlier use. A null list is accepted, so the result of UI_LoadMenuFile can be
// passed on directly.
void UI_AddMenu(UiContext* context, const menuList* list, int reset) {
  if (!list || !list->menus) return;
  ScreenUpdateHold hold;
  for (int i = 0; i < list->menuCount; i++) {
    menuDef* menu = list->menus[i];
    // A default entry in place of a missing menu has no data to run.
    if (!menu || !menu->data) continue;
    if (context->menuCount == UI_MAX_MENUS) Com_Error(ERR_DROP, "\x1fUI_AddMenu: MAX_MENUS exceeded");
    if (menu->window.name) DB_FindXAssetHeader(ASSET_TYPE_MENU, menu->window.name, 0);
    // The first menu of a name wins, ignoring case. A later one is neither added nor reset, so
    // loading the same file twice does not duplicate its named menus.
    if (menu->window.name && Menus_FindByName(context, menu->window.name)) continue;
    // The loader gave the items the menu record it read, which registering the menu copied
    // away: scripts would look for their items in whatever came to lie there.
    for (int j = 0; menu->items && j < menu->itemCount; j++) {
      if (menu->items[j]) menu->items[j]->parent = menu;
    }
    context->menus[context->menuCount++] = menu;
    if (reset) Menus_CloseNow(context, menu);
  }
}

// Searches every menu added to the context, open or not. Unnamed menus cannot be found.
menuDef* Menus_FindByName(const UiContext* context, const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < context->menuCount; i++) {
    menuDef* menu = context->menus[i];
    if (menu->window.name && I_stricmp(menu->window.name, name) == 0) return menu;
  }
  return nullptr;
}

int Menus_GetCount(const UiContext* context) { return context->menuCount; }

itemDef* Menu_FindItemByName(const menuDef* menu, const char* name) {
  if (!menu || !name) return nullptr;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef* item = menu->items[i];
    if (item && item->window.name && I_stricmp(item->window.name, name) == 0) return item;
  }
  return nullptr;
}

// Menus are searched in the order they were added, so when two of them hold an item of this name,
// the earlier menu's item is returned.
itemDef* Menus_FindItemByName(const UiContext* context, const char* name) {
  for (int i = 0; i < context->menuCount; i++) {
    if (itemDef* item = Menu_FindItemByName(context->menus[i], name)) return item;
  }
  return nullptr;
}

// n counts from 0 among the matching items only. For "row*" and the items row0, title, row1, n = 1
// gives row1. Null marks the end, so a caller can count n up until nothing comes back.
itemDef* Menu_GetMatchingItemByNumber(itemDef* self, const menuDef* menu, int n, const char* pattern) {
  if (!pattern) return nullptr;
  // Without a running item, "self" is an item's name like any other (the show and hide rows).
  if (self && I_stricmp(pattern, "self") == 0) return n == 0 ? self : nullptr;
  if (!menu) return nullptr;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef* item = menu->items[i];
    // The decrement stands last in the condition so that it runs only for items that match; placed
    // earlier, it would count the others too.
    if (item && ItemMatches(item, pattern) && n-- == 0) return item;
  }
  return nullptr;
}

// "self" counts as one without looking at the menu; for other patterns a null menu counts as zero.
int Menu_CountMatchingItems(const menuDef* menu, const char* pattern) {
  if (!pattern) return 0;
  if (I_stricmp(pattern, "self") == 0) return 1;
  int count = 0;
  for (int i = 0; menu && i < menu->itemCount; i++) {
    if (menu->items[i] && ItemMatches(menu->items[i], pattern)) count++;
  }
  return count;
}

// Each pass opens one menu. With A (priority 1) and C (9) open, opening B (5) gives [A, B, C]; C
// lies directly above with 9 > 5, so a second pass opens C again, running its open script and
// sounds and moving the focus from B to C. The priority rises strictly from pass to pass, which
// ends the loop.
void Menus_Open(UiContext* context, menuDef* menu, int onTop) {
  for (;;) {
    {
      ScreenUpdateHold hold;
      const bool focusable = Menu_IsFocusable(menu);
      if (focusable) {
        // The other menus give up the focus before this one gets its flag. Done afterwards, the
        // walk would take the focus from the new menu as well. A menu that cannot take the focus
        // leaves the current holder alone.
        for (int i = context->openMenuCount - 1; i >= 0; i--) Menu_LoseFocus(context, context->menuStack[i]);
      }
      Flags(context, &menu->window) |= focusable ? (WINDOW_VISIBLE | WINDOW_HASFOCUS) : WINDOW_VISIBLE;
      Menus_PushOnStack(context, menu, onTop);
      // Must follow the flag and the push, so that the item's script runs with the menu already
      // open and focused.
      if (focusable) Menu_RunFocusedItemOnFocus(context, menu);
      for (int i = 0; i < menu->itemCount; i++) {
        if (!menu->items[i]) continue;
        menu->items[i]->decayBirthTime = 0;
        if (menu->items[i]->type == ITEM_TYPE_NEWSTICKER) TickerItem_Reset(context, menu->items[i]);
      }
      RestartItemClocks(context, menu);
      Menu_OpenFinish(context, menu);
      // This sound is additional to the one from openSoundExp. An expression takes precedence over
      // the fixed name, even when it evaluates to an empty string.
      if (menu->data->soundNameExp) {
        PlaySoundOf(context, menu->data->soundNameExp);
      } else if (menu->data->soundName && menu->data->soundName[0]) {
        SND_PlayLocalSoundAliasByName(Client(context), menu->data->soundName, 0);
      }
    }
    // A higher-priority menu left directly above the new one opens again, taking the focus back.
    const int at = StackIndex(context, menu);
    // The index is looked up again because the scripts above may have changed the stack; -1 means
    // that they closed the menu.
    if (at < 0 || at + 1 >= context->openMenuCount) return;
    menuDef* above = context->menuStack[at + 1];
    if (above->data->priority <= menu->data->priority) return;
    menu = above;
    // The reopened menu goes back to its priority position. Forced on top, it would cover menus of
    // still higher priority.
    onTop = 0;
  }
}

int Menus_OpenByName(UiContext* context, const char* name) {
  menuDef* menu = Menus_FindByName(context, name);
  if (!menu) return 0;
  Menus_Open(context, menu, 0);
  return 1;
}

// Ignores priorities, unlike Menus_OpenByName. Returns 0 when the context has no menu of this
// name.
int Menus_OpenByNameOnTop(UiContext* context, const char* name) {
  menuDef* menu = Menus_FindByName(context, name);
  if (!menu) return 0;
  Menus_Open(context, menu, 1);
  return 1;
}

// A visible menu with a close-request script gets to play its closing lerps; any other menu closes
// at once. The script starts the lerps, and the menu stays on the stack, visible but without
// focus, until Menu_UpdateLerps closes it.
void Menus_RequestClose(UiContext* context, menuDef* menu) {
  const menuEventHandlerSet* script = menu->data->onCloseRequest;
  if (!HasFlags(context, &menu->window, WINDOW_VISIBLE) || !script || script->eventHandlerCount <= 0) {
    Menus_CloseNow(context, menu);
    return;
  }
  ScreenUpdateHold hold;
  // Old lerps are cleared before the script runs, so that only those it starts can delay the
  // close. If it starts none, Menu_CloseAfterLerps closes the menu immediately.
  Menu_ResetLerps(Client(context), menu);
  Menu_RunEventHandlers(context, menu, menu->data->onCloseRequest);
  Menu_CloseAfterLerps(context, menu);
  Flags(context, &menu->window) &= ~WINDOW_HASFOCUS;
}

void Menus_CloseByName(UiContext* context, const char* name) {
  if (menuDef* menu = Menus_FindByName(context, name)) Menus_RequestClose(context, menu);
}

void Menus_CloseNow(UiContext* context, menuDef* menu) {
  ScreenUpdateHold hold;
  // WINDOW_CLOSING guards against re-entry: when the close script closes the same menu again, the
  // nested call skips this block and only clears flags, while the outer call finishes the removal.
  if (Menus_IsOnStack(context, menu) && !HasFlags(context, &menu->window, WINDOW_CLOSING)) {
    Flags(context, &menu->window) |= WINDOW_CLOSING;
    if (HasFlags(context, &menu->window, WINDOW_VISIBLE)) Menu_RunOnClose(context, menu);
    PlaySoundOf(context, menu->data->closeSoundExp);
    // Read after the close script, so its changes count, and before the focus flag is cleared
    // below.
    const bool wasVisible = HasFlags(context, &menu->window, WINDOW_VISIBLE);
    const bool hadFocus = HasFlags(context, &menu->window, WINDOW_VISIBLE | WINDOW_HASFOCUS);
    Flags(context, &menu->window) &= ~(WINDOW_CLOSING | WINDOW_HASFOCUS);
    // Must come before the focus hand-over: the menu still carries its visible flag there, and
    // Menus_FocusTopVisible could choose it again if it were on the stack.
    Menus_RemoveFromStack(context, menu);
    Menu_EndItemInput(menu);
    // A menu that gave up its focus to wait for its close lerps hands it on when it leaves.
    if (hadFocus || (wasVisible && !Menus_GetFocused(context))) Menus_FocusTopVisible(context);
  }
  // For a menu that is not on the stack this is the whole effect: no script, no sound, no change
  // of focus.
  Flags(context, &menu->window) &= ~(WINDOW_VISIBLE | WINDOW_HASFOCUS);
}

void Menus_CloseAll(UiContext* context) {
  // Walks the menu list and not the stack, because closing shifts the stack entries. This also
  // reaches menus made visible by Menus_ShowByName without being opened.
  for (int i = 0; i < context->menuCount; i++) {
    menuDef* menu = context->menus[i];
    // This menu stays open. The comparison respects case, unlike the lookups by name.
    if (menu->window.name && strcmp(menu->window.name, "error_popmenu") == 0) continue;
    const menuEventHandlerSet* script = menu->data->onCloseRequest;
    if (HasFlags(context, &menu->window, WINDOW_VISIBLE) && script && script->eventHandlerCount > 0) {
      Menus_RequestClose(context, menu);
    } else {
      Menus_CloseNow(context, menu);
    }
  }
}

// Closes from the bottom until "main" is at index 0: [A, B, main, C] becomes [main, C]. Menus
// above it stay open.
void Menus_CloseBelowMain(UiContext* context) {
  menuDef* main = Menus_FindByName(context, "main");
  // Without this check the loop would never meet "main" and would close the whole stack.
  if (!main || !Menus_IsOnStack(context, main)) return;
  while (context->openMenuCount > 0 && context->menuStack[0] != main) Menus_CloseNow(context, context->menuStack[0]);
}

// Takes menus still flagged as closing off the stack without running their close scripts or
// sounds.
void Menus_RemoveClosing(UiContext* context) {
  bool refocus = false;
  // The index advances only past menus that stay. After a removal the next menu has moved into
  // slot i: dropping A from [A, B] puts B at 0, and stepping on would miss it.
  for (int i = 0; i < context->openMenuCount;) {
    menuDef* menu = context->menuStack[i];
    if (!HasFlags(context, &menu->window, WINDOW_CLOSING)) {
      i++;
      continue;
    }
    if (HasFlags(context, &menu->window, WINDOW_VISIBLE | WINDOW_HASFOCUS)) refocus = true;
    Flags(context, &menu->window) &= ~(WINDOW_CLOSING | WINDOW_VISIBLE | WINDOW_HASFOCUS);
    Menus_RemoveFromStack(context, menu);
  }
  // The focus is handed over once, after the loop, so it cannot go to a menu that is about to be
  // removed.
  if (refocus) Menus_FocusTopVisible(context);
}

// Sets the visible flag only. The menu does not join the stack, take the focus or run its open
// script; use Menus_OpenByName for that.
void Menus_ShowByName(UiContext* context, const char* name) {
  if (menuDef* menu = Menus_FindByName(context, name)) Window_AddDynamicFlags(Client(context), &menu->window, WINDOW_VISIBLE);
}

void Menus_HideByName(UiContext* context, const char* name) {
  if (menuDef* menu = Menus_FindByName(context, name)) {
    Window_RemoveDynamicFlags(Client(context), &menu->window, WINDOW_VISIBLE);
  }
}

bool Menus_IsOnStack(const UiContext* context, const menuDef* menu) { return StackIndex(context, menu) >= 0; }

// Searches from the top, so the uppermost visible menu with the focus flag wins. Null is a normal
// result, for instance while the only open menu waits for its closing lerps.
menuDef* Menus_GetFocused(const UiContext* context) {
  for (int i = context->openMenuCount - 1; i >= 0; i--) {
    menuDef* menu = context->menuStack[i];
    if (HasFlags(context, &menu->window, WINDOW_VISIBLE | WINDOW_HASFOCUS)) return menu;
  }
  return nullptr;
}

// Depth counts down from the top: for [A, B, C], 0 gives C and 2 gives A. Depths outside the stack
// give null.
menuDef* Menus_GetOpenMenu(const UiContext* context, int depth) {
  if (depth < 0 || depth >= context->openMenuCount) return nullptr;
  return context->menuStack[context->openMenuCount - 1 - depth];
}

bool Menus_AnyFullScreenVisible(const UiContext* context) {
  for (int i = 0; i < context->openMenuCount; i++) {
    const menuDef* menu = context->menuStack[i];
    if (HasFlags(context, &menu->window, WINDOW_VISIBLE) && menu->data->fullScreen) return true;
  }
  return false;
}

itemDef* Menus_GetFocusedItem(const UiContext* context) {
  const menuDef* menu = Menus_GetFocused(context);
  if (!menu) return nullptr;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef* item = menu->items[i];
    if (item && HasFlags(context, &item->window, WINDOW_VISIBLE | WINDOW_HASFOCUS) &&
        Item_IsVisible(Client(context), item)) {
      return item;
    }
  }
  return nullptr;
}

// Runs the menu's own escape script and nothing else; whether the menu closes is up to that
// script.
void Menu_RunEscape(UiContext* context, menuDef* menu) {
  if (HasFlags(context, &menu->window, WINDOW_VISIBLE)) Menu_RunEventHandlers(context, menu, menu->data->onEsc);
}

// Returns the item that lost the focus, or null if none had it. The flags are cleared before the
// leave script, which therefore sees the item as unfocused.
itemDef* Menu_ClearItemFocus(UiContext* context, menuDef* menu) {
  itemDef* item = FirstFocusedItem(context, menu);
  if (!item) return nullptr;
  Flags(context, &item->window) &= ~(WINDOW_HASFOCUS | WINDOW_LB_HIGHLIGHT);
  Item_RunEventHandlers(context, item, item->leaveFocus);
  return item;
}

void Menu_RunFocusedItemOnFocus(UiContext* context, menuDef* menu) {
  if (itemDef* item = FirstFocusedItem(context, menu)) Item_RunEventHandlers(context, item, item->onFocus);
}

// Takes the focus from the menu but leaves the item's focus flag set. That is how
// Menu_RunFocusedItemOnFocus finds the same item when the menu gets the focus back.
void Menu_LoseFocus(UiContext* context, menuDef* menu) {
  if (!HasFlags(context, &menu->window, WINDOW_VISIBLE | WINDOW_HASFOCUS)) return;
  Flags(context, &menu->window) &= ~WINDOW_HASFOCUS;
  if (itemDef* item = FirstFocusedItem(context, menu)) Item_RunEventHandlers(context, item, item->leaveFocus);
}

// Gives the focus to the uppermost menu that is both visible and focusable. If there is none, no
// menu gets it.
void Menus_FocusTopVisible(UiContext* context) {
  for (int i = context->openMenuCount - 1; i >= 0; i--) {
    menuDef* menu = context->menuStack[i];
    if (!Menu_IsFocusable(menu) || !HasFlags(context, &menu->window, WINDOW_VISIBLE)) continue;
    Flags(context, &menu->window) |= WINDOW_HASFOCUS;
    if (menu->data->fullScreen && menu->itemCount > 0) RestartItemClocks(context, menu);
    Menu_RunOnFocusDueToClose(context, menu);
    // The item is looked up after the menu's script has run, so an item focus changed by that
    // script is respected.
    Menu_RunFocusedItemOnFocus(context, menu);
    return;
  }
}

// Only the active mark and the pending action are cleared. The old from, to and duration values
// remain and apply again if a later lerp command leaves them out.
void Menu_ResetLerps(int localClient, menuDef* menu) {
  for (int l = 0; l < MENU_LERP_COUNT; l++) {
    menuLerp* lerp = Lerp(localClient, menu, l);
    lerp->active = 0;
    lerp->pendingAction = 0;
  }
}

// Times are in milliseconds, durations in seconds. From 0 to 1 over 0.5, 250 ms after the start,
// gives 0.5. An inactive lerp also returns 0, so ask the Menu_IsLerping functions first to tell
// the two apart.
float Menu_GetLerpValue(int localClient, const menuDef* menu, int lerp) {
  const menuLerp* l = Lerp(localClient, menu, lerp);
  if (!l->active) return 0.0f;
  const float elapsed = static_cast<float>(Now() - l->startTime) / 1000.0f;
  if (elapsed <= 0.0f) return l->from;
  // A finished lerp holds its end value. A zero duration also leaves here, or by the line above,
  // and never reaches the division.
  if (elapsed > l->duration) return l->to;
  return l->from + (l->to - l->from) * elapsed / l->duration;
}

// Stays true after the lerp has reached its end, until Menu_ResetLerps; the menu keeps its end
// value meanwhile.
bool Menu_IsLerpingScale(int localClient, const menuDef* menu) { return Lerp(localClient, menu, MENU_LERP_SCALE)->active; }
bool Menu_IsLerpingAlpha(int localClient, const menuDef* menu) { return Lerp(localClient, menu, MENU_LERP_ALPHA)->active; }
bool Menu_IsLerpingX(int localClient, const menuDef* menu) { return Lerp(localClient, menu, MENU_LERP_X)->active; }
bool Menu_IsLerpingY(int localClient, const menuDef* menu) { return Lerp(localClient, menu, MENU_LERP_Y)->active; }

// Handles only lerps that carry a pending action and whose time is up; returns 1 when at least one
// was handled. A delayed close happens only when this is called.
int Menu_UpdateLerps(UiContext* context, menuDef* menu) {
  int any = 0;
  const int now = Now();
  for (int l = 0; l < MENU_LERP_COUNT; l++) {
    menuLerp* lerp = Lerp(Client(context), menu, l);
    if (!lerp->active || !lerp->pendingAction) continue;
    if (static_cast<float>(now - lerp->startTime) / 1000.0f <= lerp->duration) continue;
    const int action = lerp->pendingAction;
    // Cleared before the action runs, so that it runs once even if the close scripts lead back
    // here.
    lerp->pendingAction = 0;
    lerp->startTime = 0;
    if (action == 1) Menus_CloseNow(context, menu);
    any = 1;
  }
  return any;
}

menuLerp* Menu_FindLastEndingLerp(int localClient, menuDef* menu) {
  menuLerp* last = nullptr;
  // Starting from the present leaves out lerps that have already ended. At 1000, lerps begun at
  // 1000 over 0.2 and 0.5 seconds end at 1200 and 1500, so the second is returned. On equal ends
  // the first one stays.
  int lastEnd = Now();
  for (int l = 0; l < MENU_LERP_COUNT; l++) {
    menuLerp* lerp = Lerp(localClient, menu, l);
    if (!lerp->active) continue;
    const int end = lerp->startTime + static_cast<int>(lerp->duration * 1000.0f);
    if (end > lastEnd) {
      lastEnd = end;
      last = lerp;
    }
  }
  return last;
}

void Menu_CloseAfterLerps(UiContext* context, menuDef* menu) {
  if (menuLerp* last = Menu_FindLastEndingLerp(Client(context), menu)) {
    // Marks only the lerp that ends last, so the close waits for all of them.
    last->pendingAction = 1;
  } else {
    Menus_CloseNow(context, menu);
  }
}

void Menu_RunOnClose(UiContext* context, menuDef* menu) { Menu_RunEventHandlers(context, menu, menu->data->onClose); }

void Menu_RunOnFocusDueToClose(UiContext* context, menuDef* menu) {
  Menu_RunEventHandlers(context, menu, menu->data->onFocusDueToClose);
}

// Animates the menu that owns the running item, not the item itself. An example of the arguments
// is "scale from 0 to 1 over 0.5".
void Script_Lerp(UiContext* context, itemDef* item, const char** cursor) {
  if (!item || !item->parent) return;
  const char* token = Script_ReadWord(cursor);
  if (!token) return;
  int which;
  if (I_stricmp(token, "scale") == 0) which = MENU_LERP_SCALE;
  else if (I_stricmp(token, "alpha") == 0) which = MENU_LERP_ALPHA;
  else if (I_stricmp(token, "x") == 0) which = MENU_LERP_X;
  else if (I_stricmp(token, "y") == 0) which = MENU_LERP_Y;
  else return;
  menuLerp* lerp = Lerp(Client(context), item->parent, which);
  lerp->active = 1;
  lerp->startTime = Now();
  Script_ParseLerpArgs(cursor, lerp);
}

// Reads the from, to and over pairs in whatever order they come and skips unknown words. It stops
// as soon as all three were seen, leaving the next words to the caller. A repeated word overwrites
// its earlier value.
void Script_ParseLerpArgs(const char** cursor, menuLerp* lerp) {
  bool seenFrom = false, seenTo = false, seenOver = false;
  while (!(seenFrom && seenTo && seenOver)) {
    const char* token = Script_ReadWord(cursor);
    if (!token) return;
    float* target = nullptr;
    if (I_stricmp(token, "from") == 0) target = &lerp->from, seenFrom = true;
    else if (I_stricmp(token, "to") == 0) target = &lerp->to, seenTo = true;
    else if (I_stricmp(token, "over") == 0) target = &lerp->duration, seenOver = true;
    else continue;
    // An unreadable number ends the parsing; values read before it are kept, and the lerp is
    // already active.
    if (!Script_ParseSignedFloat(cursor, target)) return;
  }
}

int UI_MenuTimeNow() { return Now(); }

void UI_SetMenuClockForTest(int (*clock)()) { s_menus.clockForTest = clock; }

// The client argument is ignored. The name comes from the top of the stack, whether or not that
// menu is visible, and is null when no menu is open.
const char* UI_GetTopMenuName(int) {
  const UiContext* context = UI_GetUIContext();
  if (context->openMenuCount <= 0) return nullptr;
  return context->menuStack[context->openMenuCount - 1]->window.name;
}

void UI_LoadIngameMenus(int localClient) {
  UiInfo* info = UI_GetInfo();
  // The range is checked before the client is used as an index. Each client loads once; later
  // calls return here.
  if (localClient < 0 || localClient >= MENU_LOCAL_CLIENTS || info->ingameMenusLoaded[localClient]) return;
  info->ingameMenusLoaded[localClient] = true;
  UiContext* context = UI_GetUIContext();
  UI_AddMenu(context, UI_LoadMenuFile("ui_mp/ingame.txt"), 1);
  // Menus whose names the first file already brought in are skipped here. Those added are not
  // reset, so their flags stay as they are.
  UI_AddMenu(context, UI_LoadMenuFile("ui_mp/patch_mp_ingame.txt"), 0);
}
