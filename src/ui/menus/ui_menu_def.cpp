/*
 * Answers questions about stored item and menu records and edits their run-time state in place. An
 * item's kind is mapped to the layout behind its typeData, and the typed accessors hand out that
 * pointer only when the layout fits. The visibility, disabled and focus predicates combine the
 * window flags of one local client, the item's variable test and its expressions. Menu_PlaceItems
 * rebuilds item rectangles from the authored ones, so it has to run again after the menu's own
 * rectangle changes.
 */
#include "ui/menus/ui_menu_def.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"

ItemTypeDataKind Item_TypeDataKindOf(int kind) {
  switch (kind) {
    case ITEM_TYPE_TEXT:
    case ITEM_TYPE_EDITFIELD:
    case ITEM_TYPE_NUMERICFIELD:
    case ITEM_TYPE_SLIDER:
    case ITEM_TYPE_YESNO:
    case ITEM_TYPE_BIND:
    case ITEM_TYPE_VALIDFILEFIELD:
    case ITEM_TYPE_DECIMALFIELD:
    case ITEM_TYPE_UPREDITFIELD:
    case ITEM_TYPE_EMAILFIELD:
    case ITEM_TYPE_PASSWORDFIELD: return ITEM_DATA_EDITFIELD;
    case ITEM_TYPE_LISTBOX: return ITEM_DATA_LISTBOX;
    case ITEM_TYPE_MULTI: return ITEM_DATA_MULTI;
    case ITEM_TYPE_DVARENUM: return ITEM_DATA_ENUMDVAR;
    case ITEM_TYPE_NEWSTICKER: return ITEM_DATA_TICKER;
    case ITEM_TYPE_TEXTSCROLL: return ITEM_DATA_TEXTSCROLL;
    default: return ITEM_DATA_NONE;
  }
}

void Window_AddDynamicFlags(int localClient, windowDef* window, uint32_t bits) {
  window->dynamicFlags[localClient] |= bits;
}

void Window_RemoveDynamicFlags(int localClient, windowDef* window, uint32_t bits) {
  // A hidden window must not keep the focus: removing 0x4 becomes removing 0x6.
  if (bits & WINDOW_VISIBLE) bits |= WINDOW_HASFOCUS;
  window->dynamicFlags[localClient] &= ~bits;
}

void Window_SetDynamicFlags(int localClient, windowDef* window, uint32_t value) {
  // Replaces the whole word, so the rule that ties focus to visibility is not applied here.
  window->dynamicFlags[localClient] = value;
}

itemEditFieldData* Item_GetEditFieldData(const itemDef* item) {
  return Item_IsEditFieldKind(item) ? static_cast<itemEditFieldData*>(item->typeData) : nullptr;
}

bool Item_IsEditFieldKind(const itemDef* item) { return Item_TypeDataKindOf(item->dataType) == ITEM_DATA_EDITFIELD; }

itemListBoxData* Item_GetListBoxData(const itemDef* item) {
  return item->dataType == ITEM_TYPE_LISTBOX ? static_cast<itemListBoxData*>(item->typeData) : nullptr;
}

void* Item_GetTypeData(const itemDef* item) { return item->typeData; }

bool Item_DvarTest(const itemDef* item, uint32_t mode) {
  // An item without a value list or a variable name passes in each mode.
  if (!item->enableDvar || !item->enableDvar[0] || !item->dvarTest || !item->dvarTest[0]) return true;
  const char* value = Dvar_GetValueTextByHash(Dvar_HashName(item->dvarTest));
  if (!value) value = "";
  // The flag for the mode sets the sense of a match. With ITEM_DVAR_SHOW stored and asked for, a
  // match gives true; with only ITEM_DVAR_HIDE stored, wanted is false, so a match gives false and
  // no match gives true.
  const bool wanted = (item->dvarFlags & mode) != 0;
  const char* cursor = item->enableDvar;
  Com_BeginParseSession("enableDvar");
  bool matched = false;
  for (;;) {
    const char* token = Com_ParseTokenOnLine(&cursor);
    if (!cursor || !token[0]) break;
    if (strcmp(token, ";") == 0) continue;
    if (token[0] == '@') {
      // A token after '@' is a text key; without a translation the raw token, '@' included, is
      // compared.
      const char* translated = Loc_Translate(token + 1);
      if (translated) token = translated;
    }
    if (I_stricmp(token, value) == 0) {
      matched = true;
      break;
    }
  }
  Com_EndParseSession();
  return matched ? wanted : !wanted;
}

bool Item_IsVisible(int localClient, const itemDef* item) {
  if (!(item->window.dynamicFlags[localClient] & WINDOW_VISIBLE)) return false;
  if ((item->dvarFlags & (ITEM_DVAR_SHOW | ITEM_DVAR_HIDE)) && !Item_DvarTest(item, ITEM_DVAR_SHOW)) return false;
  return !item->visibleExp || Expression_EvaluateBool(localClient, item->visibleExp);
}

bool Item_IsDisabled(int localClient, const itemDef* item) {
  if (item->disabledExp && Expression_EvaluateBool(localClient, item->disabledExp)) return true;
  return (item->dvarFlags & (ITEM_DVAR_ENABLE | ITEM_DVAR_DISABLE)) && !Item_DvarTest(item, ITEM_DVAR_ENABLE);
}

bool Item_CanFocus(int localClient, const itemDef* item) {
  // The disabled expression is not consulted here, so a focusable item can still be disabled;
  // Item_IsDisabled answers that.
  if (!item || (item->window.staticFlags & WINDOW_STATIC_DECORATION)) return false;
  if (!(item->window.dynamicFlags[localClient] & WINDOW_VISIBLE)) return false;
  if ((item->dvarFlags & (ITEM_DVAR_ENABLE | ITEM_DVAR_DISABLE)) && !Item_DvarTest(item, ITEM_DVAR_ENABLE)) return false;
  if ((item->dvarFlags & (ITEM_DVAR_SHOW | ITEM_DVAR_HIDE)) && !Item_DvarTest(item, ITEM_DVAR_SHOW)) return false;
  return !item->visibleExp || Expression_EvaluateBool(localClient, item->visibleExp);
}

bool Menu_IsFocusable(const menuDef* menu) { return menu && !(menu->window.staticFlags & WINDOW_STATIC_DECORATION); }

void Menu_SetCursorItem(int localClient, menuDef* menu, int index) { menu->data->cursorItem[localClient] = index; }

void Item_SetTextRect(int localClient, itemDef* item, const menuRect* rect) { item->textRect[localClient] = *rect; }

void Menu_PlaceItems(int localClient, menuDef* menu) {
  const windowDef* w = &menu->window;
  const float inset = w->border ? w->borderSize : 0.0f;
  for (int i = 0; i < menu->itemCount; i++) {
    itemDef* item = menu->items[i];
    if (!item) continue;
    // Starting from rectClient keeps repeated calls from adding up. With the menu at x 100, a
    // border of 2 and an authored x of 10, the result is 112 each time.
    item->window.rect = item->window.rectClient;
    item->window.rect.x += w->rect.x + inset;
    item->window.rect.y += w->rect.y + inset;
    // The menu's alignment is inherited only when the item has neither of its own.
    if (!item->window.rect.horzAlign && !item->window.rect.vertAlign) {
      item->window.rect.horzAlign = w->rect.horzAlign;
      item->window.rect.vertAlign = w->rect.vertAlign;
    }
    item->textRect[localClient].w = 0.0f;
    item->textRect[localClient].h = 0.0f;
  }
}
