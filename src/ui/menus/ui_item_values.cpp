// Multiple-choice and enumeration items.

#include "ui/menus/ui_item_values.h"

#include <cstdio>
#include <cstdlib>

#include "client/cl_keys.h"
#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "ui/menus/ui_item_keys.h"
#include "ui/menus/ui_menu_def.h"

namespace {

// ValueText passes this size whatever buffer it is given, so each caller's array must be at least
// this large.
constexpr int VALUE_TEXT_SIZE = 1024;

// The dataType tag is what makes the cast of typeData valid; callers treat null as an item without
// a value list.
const itemMultiData* MultiData(const itemDef* item) {
  return item->dataType == ITEM_TYPE_MULTI ? static_cast<const itemMultiData*>(item->typeData) : nullptr;
}

// The stored count, within the record's arrays.
int MultiCount(const itemMultiData* data) {
  return data->count < 0 ? 0 : data->count > MENU_MULTI_MAX ? MENU_MULTI_MAX : data->count;
}

// The buffer is emptied first, so an item with no setting reads as an empty string.
void ValueText(const itemDef* item, char* text) {
  text[0] = '\0';
  if (item->dvar) Dvar_GetValueTextToBuffer(Dvar_HashName(item->dvar), text, VALUE_TEXT_SIZE);
}

// The matching entry, -1 when none matches.
int MultiMatch(const itemDef* item, const itemMultiData* data) {
  char text[VALUE_TEXT_SIZE];
  ValueText(item, text);
  const int count = MultiCount(data);
  if (data->strDef) {
    for (int i = 0; i < count; i++) {
      if (data->dvarStr[i] && I_stricmp(text, data->dvarStr[i]) == 0) return i;
    }
    return -1;
  }
  // atof gives 0 for text that is no number, so an empty setting matches an entry of 0. The
  // comparison is exact.
  const float value = static_cast<float>(atof(text));
  for (int i = 0; i < count; i++) {
    if (data->dvarValue[i] == value) return i;
  }
  return -1;
}

// For this item type typeData is itself the name of the setting that supplies the strings.
const char* EnumListName(const itemDef* item) {
  return item->dataType == ITEM_TYPE_DVARENUM ? static_cast<const char*>(item->typeData) : nullptr;
}

const Dvar* EnumDvar(const itemDef* item) {
  const char* name = EnumListName(item);
  return name ? Dvar_FindByName(name) : nullptr;
}

}  // namespace

// Steps wrap at both ends: with 3 values, forward from 2 gives 3 % 3 = 0 and back from 0 gives (0
// - 1 + 3) % 3 = 2. Adding count matters because % keeps the sign of a negative left operand. Both
// key handlers read an unchanged index as nothing to do.
int Item_StepValueIndex(int key, int index, int count) {
  if (count <= 0) return 0;
  switch (key) {
    case K_RIGHTARROW:
    case K_PGDN:
    case K_MOUSE1:
    case K_MOUSE3:
    case K_ENTER: return (index + 1) % count;
    case K_LEFTARROW:
    case K_PGUP:
    case K_MOUSE2: return (index - 1 + count) % count;
    default: return index;
  }
}

// A value outside the list counts as entry 0, so stepping forward from it lands on entry 1,
// although MultiItem_GetText shows an empty text for it.
int MultiItem_GetIndex(const itemDef* item) {
  const itemMultiData* data = MultiData(item);
  const int match = data ? MultiMatch(item, data) : -1;
  return match < 0 ? 0 : match;
}

const char* MultiItem_GetText(const itemDef* item) {
  const itemMultiData* data = MultiData(item);
  if (!data) return "<dvarStrList or dvarFloatList not set>";
  const int match = MultiMatch(item, data);
  if (match < 0 || !data->dvarList[match]) return "";
  return data->dvarList[match];
}

bool MultiItem_HandleKey(UiContext* context, itemDef* item, int key) {
  const itemMultiData* data = MultiData(item);
  if (!data || !item->dvar || !Item_AcceptsKey(context, item, key)) return false;
  const int index = MultiItem_GetIndex(item);
  const int next = Item_StepValueIndex(key, index, MultiCount(data));
  // Covers keys that do not step and lists with a single entry; the setting is left unwritten.
  if (next == index) return false;
  char text[64];
  const char* value = text;
  if (data->strDef) {
    value = data->dvarStr[next] ? data->dvarStr[next] : "";
  } else {
    // %g drops trailing zeros, so 0.5 becomes "0.5" and 2 becomes "2", which MultiMatch parses
    // back.
    snprintf(text, sizeof(text), "%g", data->dvarValue[next]);
  }
  Dvar_SetFromStringByName(item->dvar, value, DVAR_SOURCE_UISCRIPT);
  return true;
}

// Two settings take part: the one named by typeData supplies the strings, and item->dvar holds the
// current choice.
int EnumItem_GetIndex(const itemDef* item) {
  const Dvar* list = EnumDvar(item);
  if (!list || list->type != DVAR_TYPE_ENUM) return 0;
  const int count = list->domain.enumeration.stringCount;
  char text[VALUE_TEXT_SIZE];
  ValueText(item, text);
  char* end = nullptr;
  const long number = strtol(text, &end, 10);
  // A number counts only if it is the whole text and in range. With 4 strings, "2" gives 2, while
  // "2x" and "7" go on to the name comparison and end at 0 if no name matches.
  if (end != text && *end == '\0' && number >= 0 && number < count) return static_cast<int>(number);
  for (int i = 0; i < count; i++) {
    const char* name = list->domain.enumeration.strings[i];
    if (name && I_stricmp(text, name) == 0) return i;
  }
  return 0;
}

const char* EnumItem_GetText(const itemDef* item) {
  if (!EnumListName(item)) return "<dvarEnumList not set>";
  const Dvar* list = EnumDvar(item);
  if (!list) return "<null>";
  if (list->type != DVAR_TYPE_ENUM) return "<not an enum dvar>";
  // EnumItem_GetIndex answers 0 for an empty list too, so this check must come before the string
  // array is indexed.
  if (list->domain.enumeration.stringCount <= 0) return "";
  const char* name = list->domain.enumeration.strings[EnumItem_GetIndex(item)];
  return name ? name : "";
}

bool EnumItem_HandleKey(UiContext* context, itemDef* item, int key) {
  const Dvar* list = EnumDvar(item);
  if (!item->dvar || !Item_AcceptsKey(context, item, key) || !list || list->type != DVAR_TYPE_ENUM) return false;
  const int count = list->domain.enumeration.stringCount;
  if (count <= 0) return false;
  const int index = EnumItem_GetIndex(item);
  const int next = Item_StepValueIndex(key, index, count);
  if (next == index) return false;
  char text[16];
  // The index is stored rather than the name; EnumItem_GetIndex reads it back through its number
  // branch.
  snprintf(text, sizeof(text), "%i", next);
  Dvar_SetFromStringByName(item->dvar, text, DVAR_SOURCE_UISCRIPT);
  return true;
}
