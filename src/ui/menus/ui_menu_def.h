#pragma once
// Stored menu records (menu files, menus, items, their type data and event-handler lists), as
// the zone loader leaves them in memory, and the predicates and accessors over them. The menu
// code writes its run-time state (flags, lerps, cursors, text rectangles) into them in place.

#include <cstddef>
#include <cstdint>

#include "ui/menus/ui_expression.h"

struct Material;
struct MenuDef;

constexpr int MENU_LOCAL_CLIENTS = 1;
constexpr int MENU_LERP_COUNT = 4;
enum MenuLerpIndex : int { MENU_LERP_SCALE = 0, MENU_LERP_ALPHA = 1, MENU_LERP_X = 2, MENU_LERP_Y = 3 };

// Static flags.
constexpr uint32_t WINDOW_STATIC_DECORATION = 0x100000;  // item: never focused; menu: not focusable
constexpr uint32_t WINDOW_STATIC_HORIZONTAL = 0x200000;
constexpr uint32_t WINDOW_STATIC_LATE_PASS = 0x400000;
constexpr uint32_t WINDOW_STATIC_WRAPPED = 0x800000;
constexpr uint32_t WINDOW_STATIC_MODAL = 0x1000000;
constexpr uint32_t WINDOW_STATIC_OUTOFBOUNDS_ESC = 0x2000000;
constexpr uint32_t WINDOW_STATIC_HIDE_FLASHED = 0x10000000;
constexpr uint32_t WINDOW_STATIC_HIDE_SCOPED = 0x20000000;
constexpr uint32_t WINDOW_STATIC_HIDE_IN_MENU = 0x40000000;
constexpr uint32_t WINDOW_STATIC_EDIT_FOCUS_ONLY = 0x80000000u;

// Dynamic flags.
constexpr uint32_t WINDOW_MOUSEOVER = 0x1;
constexpr uint32_t WINDOW_HASFOCUS = 0x2;
constexpr uint32_t WINDOW_VISIBLE = 0x4;
constexpr uint32_t WINDOW_FADINGOUT = 0x10;
constexpr uint32_t WINDOW_FADINGIN = 0x20;
constexpr uint32_t WINDOW_MOUSEOVERTEXT = 0x40;
constexpr uint32_t WINDOW_CLOSING = 0x80;
constexpr uint32_t WINDOW_LB_HIGHLIGHT = 0x2000;
constexpr uint32_t WINDOW_HIT_VISIBLE = 0x4000;
constexpr uint32_t WINDOW_BACKCOLOR_SET = 0x8000;
constexpr uint32_t WINDOW_FORECOLOR_SET = 0x10000;

// Variable-test flags of items.
constexpr uint32_t ITEM_DVAR_ENABLE = 1;
constexpr uint32_t ITEM_DVAR_DISABLE = 2;
constexpr uint32_t ITEM_DVAR_SHOW = 4;
constexpr uint32_t ITEM_DVAR_HIDE = 8;
constexpr uint32_t ITEM_DVAR_FOCUS = 16;

// Item kinds.
enum ItemKind : int32_t {
  ITEM_TYPE_TEXT = 0,
  ITEM_TYPE_BUTTON = 1,
  ITEM_TYPE_RADIOBUTTON = 2,
  ITEM_TYPE_CHECKBOX = 3,
  ITEM_TYPE_EDITFIELD = 4,
  ITEM_TYPE_COMBO = 5,
  ITEM_TYPE_LISTBOX = 6,
  ITEM_TYPE_MODEL = 7,
  ITEM_TYPE_OWNERDRAW = 8,
  ITEM_TYPE_NUMERICFIELD = 9,
  ITEM_TYPE_SLIDER = 10,
  ITEM_TYPE_YESNO = 11,
  ITEM_TYPE_MULTI = 12,
  ITEM_TYPE_DVARENUM = 13,
  ITEM_TYPE_BIND = 14,
  ITEM_TYPE_MENUMODEL = 15,
  ITEM_TYPE_VALIDFILEFIELD = 16,
  ITEM_TYPE_DECIMALFIELD = 17,
  ITEM_TYPE_UPREDITFIELD = 18,
  ITEM_TYPE_GAME_MESSAGE_WINDOW = 19,
  ITEM_TYPE_NEWSTICKER = 20,
  ITEM_TYPE_TEXTSCROLL = 21,
  ITEM_TYPE_EMAILFIELD = 22,
  ITEM_TYPE_PASSWORDFIELD = 23,
  ITEM_TYPE_COUNT = 24,
};

// What a kind's typeData pointer holds.
enum ItemTypeDataKind : int {
  ITEM_DATA_NONE,
  ITEM_DATA_EDITFIELD,
  ITEM_DATA_LISTBOX,
  ITEM_DATA_MULTI,
  ITEM_DATA_ENUMDVAR,
  ITEM_DATA_TICKER,
  ITEM_DATA_TEXTSCROLL,
};
ItemTypeDataKind Item_TypeDataKindOf(int kind);

struct MenuRect {
  float x, y, w, h;
  uint8_t horzAlign, vertAlign;
  uint8_t pad[2];
};
static_assert(sizeof(MenuRect) == 20);

struct WindowDef {
  const char* name;
  MenuRect rect;
  MenuRect rectClient;
  const char* group;
  int32_t style;
  int32_t border;
  int32_t ownerDraw;
  int32_t ownerDrawFlags;
  float borderSize;
  uint32_t staticFlags;
  uint32_t dynamicFlags[MENU_LOCAL_CLIENTS];
  int32_t nextTime;
  float foreColor[4];
  float backColor[4];
  float borderColor[4];
  float outlineColor[4];
  float disableColor[4];
  const Material* background;
};
static_assert(sizeof(WindowDef) == 176);
static_assert(offsetof(WindowDef, group) == 48 && offsetof(WindowDef, staticFlags) == 76);
static_assert(offsetof(WindowDef, foreColor) == 88 && offsetof(WindowDef, background) == 168);

struct MenuEventHandler;
struct MenuEventHandlerSet {
  int32_t eventHandlerCount;
  MenuEventHandler** eventHandlers;
};
static_assert(sizeof(MenuEventHandlerSet) == 16);

enum MenuEventHandlerKind : uint8_t {
  EVENT_UNCONDITIONAL = 0,
  EVENT_IF = 1,
  EVENT_ELSE = 2,
  EVENT_SET_LOCAL_VAR_BOOL = 3,
  EVENT_SET_LOCAL_VAR_INT = 4,
  EVENT_SET_LOCAL_VAR_FLOAT = 5,
  EVENT_SET_LOCAL_VAR_STRING = 6,
  EVENT_KIND_COUNT = 7,
};

struct ConditionalScript {
  MenuEventHandlerSet* eventHandlerSet;
  ExpressionStatement* eventExpression;
};
static_assert(sizeof(ConditionalScript) == 16);

struct SetLocalVarData {
  const char* localVarName;
  ExpressionStatement* expression;
};
static_assert(sizeof(SetLocalVarData) == 16);

struct MenuEventHandler {
  union {
    const char* unconditionalScript;
    ConditionalScript* conditionalScript;
    MenuEventHandlerSet* elseScript;
    SetLocalVarData* setLocalVarData;
  } eventData;
  uint8_t eventType;
  uint8_t pad[7];
};
static_assert(sizeof(MenuEventHandler) == 16);

struct MenuKeyHandler {
  int32_t key;
  MenuEventHandlerSet* action;
  MenuKeyHandler* next;
};
static_assert(sizeof(MenuKeyHandler) == 24);

struct MenuLerp {
  int32_t active;
  int32_t startTime;
  float from;
  float to;
  float duration;
  int32_t pendingAction;
};
static_assert(sizeof(MenuLerp) == 24);

struct MenuDefData {
  int32_t fullScreen;
  int32_t fadeCycle;
  float fadeClamp;
  float fadeAmount;
  float fadeInAmount;
  float blurRadius;
  MenuEventHandlerSet* onOpen;
  MenuEventHandlerSet* onCloseRequest;
  MenuEventHandlerSet* onClose;
  MenuEventHandlerSet* onEsc;
  MenuEventHandlerSet* onFocusDueToClose;
  MenuKeyHandler* onKey;
  ExpressionStatement* visibleExp;
  const char* allowedBinding;
  const char* soundName;
  float focusColor[4];
  ExpressionStatement* rectXExp;
  ExpressionStatement* rectYExp;
  ExpressionStatement* rectWExp;
  ExpressionStatement* rectHExp;
  ExpressionStatement* openSoundExp;
  ExpressionStatement* closeSoundExp;
  ExpressionStatement* soundNameExp;
  int32_t cursorItem[MENU_LOCAL_CLIENTS];
  MenuLerp lerps[MENU_LERP_COUNT][MENU_LOCAL_CLIENTS];
  ExpressionSupportingData* expressionSupport;
  uint8_t priority;
  uint8_t pad[7];
};
static_assert(sizeof(MenuDefData) == 288);
static_assert(offsetof(MenuDefData, onOpen) == 24 && offsetof(MenuDefData, focusColor) == 96);
static_assert(offsetof(MenuDefData, cursorItem) == 168 && offsetof(MenuDefData, lerps) == 172);
static_assert(offsetof(MenuDefData, expressionSupport) == 272 && offsetof(MenuDefData, priority) == 280);

struct ItemEditFieldData {
  float minVal;
  float maxVal;
  float stepVal;
  float unused;
  int32_t maxChars;
  int32_t maxCharsGotoNext;
  int32_t maxPaintChars;
  int32_t paintOffset;
};
static_assert(sizeof(ItemEditFieldData) == 32);

constexpr int MENU_MULTI_MAX = 32;
struct ItemMultiData {
  const char* dvarList[MENU_MULTI_MAX];
  const char* dvarStr[MENU_MULTI_MAX];
  float dvarValue[MENU_MULTI_MAX];
  int32_t count;
  int32_t strDef;
};
static_assert(sizeof(ItemMultiData) == 648 && offsetof(ItemMultiData, count) == 640);

constexpr int ITEM_LISTBOX_DATA_SIZE = 472;
constexpr int ITEM_TICKER_DATA_SIZE = 12;
struct ItemTextScrollData {
  int32_t startTime;
};

struct ItemExpressionEntry {
  int32_t target;
  ExpressionStatement* expression;
};
static_assert(sizeof(ItemExpressionEntry) == 16);
constexpr int ITEM_EXPRESSION_TARGET_COUNT = 19;

struct ItemDef {
  WindowDef window;
  MenuRect textRect[MENU_LOCAL_CLIENTS];
  int32_t type;
  int32_t dataType;
  int32_t unused204;
  int32_t textFont;
  uint32_t textAlignMode;
  float textAlignX;
  float textAlignY;
  float textScale;
  int32_t textStyle;
  int32_t gameMsgWindowIndex;
  int32_t gameMsgWindowMode;
  const char* text;
  uint32_t itemFlags;
  MenuDef* parent;
  MenuEventHandlerSet* mouseEnterText;
  MenuEventHandlerSet* mouseExitText;
  MenuEventHandlerSet* mouseEnter;
  MenuEventHandlerSet* mouseExit;
  MenuEventHandlerSet* action;
  MenuEventHandlerSet* onAccept;
  MenuEventHandlerSet* onFocus;
  MenuEventHandlerSet* hasFocus;
  MenuEventHandlerSet* leaveFocus;
  const char* dvar;
  const char* dvarTest;
  MenuKeyHandler* onKey;
  const char* enableDvar;
  const char* localVar;
  uint32_t dvarFlags;
  const void* unused384;
  float special;
  int32_t cursorPos[MENU_LOCAL_CLIENTS];
  void* typeData;
  int32_t expressionCount;
  ItemExpressionEntry* expressions;
  ExpressionStatement* visibleExp;
  ExpressionStatement* disabledExp;
  ExpressionStatement* textExp;
  ExpressionStatement* materialExp;
  float glowColor[4];
  uint8_t decayActive;
  int32_t decayBirthTime;
  int32_t decayLetterTime;
  int32_t decayStartTime;
  int32_t decayDuration;
  int32_t decaySoundState;
  ExpressionStatement* textAlignYExp;
};
static_assert(sizeof(ItemDef) == 504);
static_assert(offsetof(ItemDef, type) == 196 && offsetof(ItemDef, text) == 240 && offsetof(ItemDef, parent) == 256);
static_assert(offsetof(ItemDef, dvar) == 336 && offsetof(ItemDef, dvarFlags) == 376 && offsetof(ItemDef, special) == 392);
static_assert(offsetof(ItemDef, typeData) == 400 && offsetof(ItemDef, expressions) == 416);
static_assert(offsetof(ItemDef, glowColor) == 456 && offsetof(ItemDef, decayBirthTime) == 476);
static_assert(offsetof(ItemDef, textAlignYExp) == 496);

struct MenuDef {
  MenuDefData* data;
  WindowDef window;
  int32_t itemCount;
  ItemDef** items;
};
static_assert(sizeof(MenuDef) == 200 && offsetof(MenuDef, itemCount) == 184 && offsetof(MenuDef, items) == 192);

struct MenuList {
  const char* name;
  int32_t menuCount;
  MenuDef** menus;
};
static_assert(sizeof(MenuList) == 24);

// Flag edits: removing the visible flag removes the focus flag with it.
void Window_AddDynamicFlags(int localClient, WindowDef* window, uint32_t bits);
void Window_RemoveDynamicFlags(int localClient, WindowDef* window, uint32_t bits);
void Window_SetDynamicFlags(int localClient, WindowDef* window, uint32_t value);
inline bool Window_HasDynamicFlags(int localClient, const WindowDef* window, uint32_t bits) {
  return (window->dynamicFlags[localClient] & bits) == bits;
}

// Type data by dataType: null when it names another record.
ItemEditFieldData* Item_GetEditFieldData(const ItemDef* item);
bool Item_IsEditFieldKind(const ItemDef* item);
void* Item_GetListBoxData(const ItemDef* item);
void* Item_GetTypeData(const ItemDef* item);

// The variable test of an item: mode ITEM_DVAR_ENABLE, ITEM_DVAR_SHOW or ITEM_DVAR_FOCUS.
bool Item_DvarTest(const ItemDef* item, uint32_t mode);
bool Item_IsVisible(int localClient, const ItemDef* item);
bool Item_IsDisabled(int localClient, const ItemDef* item);
bool Item_CanFocus(int localClient, const ItemDef* item);
bool Menu_IsFocusable(const MenuDef* menu);
void Menu_SetCursorItem(int localClient, MenuDef* menu, int index);
void Item_SetTextRect(int localClient, ItemDef* item, const MenuRect* rect);
// Items placed from their authored rectangles at the menu's origin.
void Menu_PlaceItems(int localClient, MenuDef* menu);
