#pragma once
// Multiple-choice and enumeration items: the value their setting holds, its text, and stepping
// through the values with keys.

struct UiContext;
struct itemDef;

// The next, previous or same index of count values for the key (0 when there are none).
int Item_StepValueIndex(int key, int index, int count);
// The entry the setting's value matches (0 when none does) and its display text.
int MultiItem_GetIndex(const itemDef* item);
const char* MultiItem_GetText(const itemDef* item);
bool MultiItem_HandleKey(UiContext* context, itemDef* item, int key);
// The value of the enumeration setting the item names that its own setting holds, by index or
// by name.
int EnumItem_GetIndex(const itemDef* item);
const char* EnumItem_GetText(const itemDef* item);
bool EnumItem_HandleKey(UiContext* context, itemDef* item, int key);
