#pragma once
// A menu context: the list of loaded menus, the stack of open ones and the menu-local
// variables. The UI keeps one for the front-end and in-game menus, the client game one for
// the HUD menus.

#include <cstdint>

#include "ui/menus/ui_local_vars.h"

struct menuDef;
struct menuList;
struct itemDef;

constexpr int UI_MAX_MENUS = 640;
constexpr int UI_MAX_OPEN_MENUS = 16;

struct UiContext {
  int32_t localClientNum;
  float bias;
  int32_t realTime;
  int32_t frameTime;
  float cursorX;
  float cursorY;
  int32_t cursorMoveTime;
  int32_t cursorActive;
  int32_t latePassPending;
  float fps;
  float blur;
  int32_t screenWidth;
  int32_t screenHeight;
  float screenAspect;
  menuDef* menus[UI_MAX_MENUS];
  int32_t menuCount;
  menuDef* menuStack[UI_MAX_OPEN_MENUS];
  int32_t openMenuCount;
  LocalVarTable localVars;
};

// The UI's own context (front end and in-game menus).
UiContext* UI_GetUIContext();
// Forgets the menus and the open stack and clears the local variables.
void UiContext_Reset(UiContext* context);

// Menu list.
const menuList* UI_LoadMenuFile(const char* name);
void UI_AddMenu(UiContext* context, const menuList* list, int reset);
menuDef* Menus_FindByName(const UiContext* context, const char* name);
int Menus_GetCount(const UiContext* context);
itemDef* Menu_FindItemByName(const menuDef* menu, const char* name);
itemDef* Menus_FindItemByName(const UiContext* context, const char* name);
itemDef* Menu_GetMatchingItemByNumber(itemDef* self, const menuDef* menu, int n, const char* pattern);
int Menu_CountMatchingItems(const menuDef* menu, const char* pattern);

// Open stack (index 0 the bottom).
void Menus_Open(UiContext* context, menuDef* menu, int onTop);
int Menus_OpenByName(UiContext* context, const char* name);
int Menus_OpenByNameOnTop(UiContext* context, const char* name);
void Menus_RequestClose(UiContext* context, menuDef* menu);
void Menus_CloseByName(UiContext* context, const char* name);
void Menus_CloseNow(UiContext* context, menuDef* menu);
void Menus_CloseAll(UiContext* context);
void Menus_CloseBelowMain(UiContext* context);
void Menus_RemoveClosing(UiContext* context);
void Menus_ShowByName(UiContext* context, const char* name);
void Menus_HideByName(UiContext* context, const char* name);
bool Menus_IsOnStack(const UiContext* context, const menuDef* menu);
menuDef* Menus_GetFocused(const UiContext* context);
menuDef* Menus_GetOpenMenu(const UiContext* context, int depth);
bool Menus_AnyFullScreenVisible(const UiContext* context);
itemDef* Menus_GetFocusedItem(const UiContext* context);
void Menu_RunEscape(UiContext* context, menuDef* menu);

// Focus.
itemDef* Menu_ClearItemFocus(UiContext* context, menuDef* menu);
void Menu_RunFocusedItemOnFocus(UiContext* context, menuDef* menu);
void Menu_LoseFocus(UiContext* context, menuDef* menu);
void Menus_FocusTopVisible(UiContext* context);

// Lerps: scale, alpha, x, y.
void Menu_ResetLerps(int localClient, menuDef* menu);
float Menu_GetLerpValue(int localClient, const menuDef* menu, int lerp);
bool Menu_IsLerpingScale(int localClient, const menuDef* menu);
bool Menu_IsLerpingAlpha(int localClient, const menuDef* menu);
bool Menu_IsLerpingX(int localClient, const menuDef* menu);
bool Menu_IsLerpingY(int localClient, const menuDef* menu);
int Menu_UpdateLerps(UiContext* context, menuDef* menu);
void Menu_CloseAfterLerps(UiContext* context, menuDef* menu);
// The active lerp that ends last, after now; null when none does.
struct menuLerp;
menuLerp* Menu_FindLastEndingLerp(int localClient, menuDef* menu);
void Menu_RunOnClose(UiContext* context, menuDef* menu);
void Menu_RunOnFocusDueToClose(UiContext* context, menuDef* menu);
// The "lerp" menu command: property, then "from", "to" and "over" pairs in any order.
void Script_Lerp(UiContext* context, itemDef* item, const char** cursor);
// The "from", "to" and "over" pairs; values read before a missing number stay set.
void Script_ParseLerpArgs(const char** cursor, menuLerp* lerp);

// Once per local client: the in-game menus into the UI's context (the patch file's menus after
// them, so that a name listed in both keeps the first).
void UI_LoadIngameMenus(int localClient);
// Not built yet: closes the in-game menus.
void UI_CloseIngameMenus(int localClient);

// The menus' clock in milliseconds (lerps, hover).
int UI_MenuTimeNow();
// Tests: the clock of the lerps and the hover (null restores Sys_GetTimeMs).
void UI_SetMenuClockForTest(int (*clock)());

// The ring of materials with streamed images that the menus keep in use: remembering one puts
// it at the cursor (where it was, the cursor's old entry takes its place) and moves the cursor
// on; materials without a streamed image are not kept. Touching marks every entry used this
// frame for streaming; clearing empties the ring.
constexpr int UI_REMEMBERED_MATERIAL_COUNT = 32;
struct Material;
void UI_RememberMaterial(const Material* material);
void UI_TouchRememberedMaterials();
void UI_ClearRememberedMaterials();
// Entry i of the ring (null when empty or past it).
const Material* UI_GetRememberedMaterial(int index);
