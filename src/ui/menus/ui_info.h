#pragma once
// The old-menu UI's single record: its menu context first, then what the UI start, its frame
// clock and the active menu states keep. Cleared at every UI start.

#include <cstdint>

#include "ui/menus/ui_context.h"
#include "ui/menus/ui_menu_def.h"

constexpr int UI_FRAME_RING = 4;
constexpr int UI_LOADING_NAME_SIZE = 64;

struct UiInfo {
  UiContext uiDC;
  int32_t frameTimes[UI_FRAME_RING];  // written cyclically
  int32_t frameCount;
  int32_t activeMenu;  // the last command given, refused or not
  bool menuStateHandled;
  bool loadingMap;
  char loadingMapName[UI_LOADING_NAME_SIZE];
  char loadingGameType[UI_LOADING_NAME_SIZE];
  bool controllerRemovedShown[MENU_LOCAL_CLIENTS];
  bool ingameMenusLoaded[MENU_LOCAL_CLIENTS];
  bool keepKeys;  // a key reached a menu: no release when the UI loses the keys
  bool bindingOverride;  // every key counts as bound to a menu
};
static_assert(offsetof(UiInfo, uiDC) == 0, "the record begins with its menu context");

UiInfo* UI_GetInfo();
