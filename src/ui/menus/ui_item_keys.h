#pragma once
// The key handling of the item kinds (list boxes, owner draws, sliders, yes/no, choices,
// enumerations, key bindings), text entry keys and the mouse capture.

struct UiContext;
struct itemDef;

// True when the item's kind took the key.
bool Item_HandleKey(UiContext* context, itemDef* item, int key, int down);
bool ListBox_HandleKey(UiContext* context, itemDef* item, int key, int down, int force);
// A key-binding item waiting for its key receives it.
void Item_Bind_HandleKey(UiContext* context, itemDef* item, int key, int down);
// 0 when text entry ends with the key.
int Item_EditField_HandleKey(UiContext* context, itemDef* item, int key);
// Whether an item holds the mouse (a slider being dragged).
bool UI_IsCaptureActive();
