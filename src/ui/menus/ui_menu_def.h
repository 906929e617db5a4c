/*
 * Fixes the byte layout of menu data and declares the functions that read and edit it. A menuList
 * leads to menus, a menu to its menuDefData and its items, and an item to a kind-specific record
 * through typeData, whose layout follows dataType. Event-handler sets hang off menus, items and
 * key handlers, and can nest through conditional handlers. Authored values and run-time state
 * share the same records, with per-client state in arrays indexed by the local client. The static
 * asserts hold the sizes and offsets, so a field can't be added, dropped or widened without
 * breaking the match with stored data.
 */
#pragma once
// Stored menu records (menu files, menus, items, their type data and event-handler lists), as
// the zone loader leaves them in memory, and the predicates and accessors over them. The menu
// code writes its run-time state (flags, lerps, cursors, text rectangles) into them in place.

#include <cstddef>
#include <cstdint>

#include "ui/menus/ui_expression.h"

struct Material;
struct menuDef;

// Sizes arrays inside the stored records, so raising it shifts the fields behind them and trips
// the asserts. With 1, the only valid client index is 0.
constexpr int MENU_LOCAL_CLIENTS = 1;
constexpr int MENU_LERP_COUNT = 4;
// First index into menuDefData::lerps; the second is the local client.
enum MenuLerpIndex : int { MENU_LERP_SCALE = 0, MENU_LERP_ALPHA = 1, MENU_LERP_X = 2, MENU_LERP_Y = 3 };

// Static flags.
constexpr uint32_t WINDOW_STATIC_DECORATION = 0x100000;  // item: never focused; menu: not focusable
// The key code tests this same bit under another name on list boxes, where it withholds
// WINDOW_LB_HIGHLIGHT on focus.
constexpr uint32_t WINDOW_STATIC_HORIZONTAL = 0x200000;
constexpr uint32_t WINDOW_STATIC_LATE_PASS = 0x400000;
constexpr uint32_t WINDOW_STATIC_WRAPPED = 0x800000;
// While a menu with this flag has the focus, mouse moves go to it alone.
constexpr uint32_t WINDOW_STATIC_MODAL = 0x1000000;
// A press outside the menu runs its onEsc handlers instead of going to another menu.
constexpr uint32_t WINDOW_STATIC_OUTOFBOUNDS_ESC = 0x2000000;
constexpr uint32_t WINDOW_STATIC_HIDE_FLASHED = 0x10000000;
constexpr uint32_t WINDOW_STATIC_HIDE_SCOPED = 0x20000000;
constexpr uint32_t WINDOW_STATIC_HIDE_IN_MENU = 0x40000000;
// Items that are not of an edit-field kind then take focus only by a direct request, not by hover
// or stepping.
constexpr uint32_t WINDOW_STATIC_EDIT_FOCUS_ONLY = 0x80000000u;

// Dynamic flags.
constexpr uint32_t WINDOW_MOUSEOVER = 0x1;
// Window_RemoveDynamicFlags clears this together with WINDOW_VISIBLE.
constexpr uint32_t WINDOW_HASFOCUS = 0x2;
constexpr uint32_t WINDOW_VISIBLE = 0x4;
// An item with this bit is passed over by mouse entry and mouse focus, although it is still
// visible.
constexpr uint32_t WINDOW_FADINGOUT = 0x10;
constexpr uint32_t WINDOW_FADINGIN = 0x20;
// Tracked apart from WINDOW_MOUSEOVER because a text item's text rectangle can differ from its
// window rectangle, and each has its own enter and exit handlers.
constexpr uint32_t WINDOW_MOUSEOVERTEXT = 0x40;
constexpr uint32_t WINDOW_CLOSING = 0x80;
constexpr uint32_t WINDOW_LB_HIGHLIGHT = 0x2000;
// Counts as shown for hit tests and mouse moves even without WINDOW_VISIBLE.
constexpr uint32_t WINDOW_HIT_VISIBLE = 0x4000;
constexpr uint32_t WINDOW_BACKCOLOR_SET = 0x8000;
constexpr uint32_t WINDOW_FORECOLOR_SET = 0x10000;

// Variable-test flags of items.
constexpr uint32_t ITEM_DVAR_ENABLE = 1;
// The opposite sense of ITEM_DVAR_ENABLE. Callers still ask Item_DvarTest for the enable mode; the
// missing enable bit is what turns the answer round.
constexpr uint32_t ITEM_DVAR_DISABLE = 2;
constexpr uint32_t ITEM_DVAR_SHOW = 4;
constexpr uint32_t ITEM_DVAR_HIDE = 8;
constexpr uint32_t ITEM_DVAR_FOCUS = 16;

// Item kinds.
enum ItemKind : int32_t {
  // The numbers are stored in itemDef::type and itemDef::dataType, so existing values must not be
  // renumbered.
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

// Zones lay these records out 4-aligned and the menus read them where they lie: the records take
// that alignment, with the stored padding written out.
#pragma pack(push, 4)
struct menuRect {
  float x, y, w, h;
  // When both are zero on an item, Menu_PlaceItems copies the menu's alignment.
  uint8_t horzAlign, vertAlign;
  uint8_t pad[2];
};
static_assert(sizeof(menuRect) == 20);

struct windowDef {
  const char* name;
  // The placed rectangle, which hit tests use. For items it is overwritten from rectClient by
  // Menu_PlaceItems; for menus it supplies the origin.
  menuRect rect;
  menuRect rectClient;
  const char* group;
  int32_t style;
  int32_t border;
  int32_t ownerDraw;
  int32_t ownerDrawFlags;
  // Insets the items only when border is nonzero.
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
// The sum assumes 8-byte pointers: name 8, two rectangles 40, group 8, seven 4-byte fields up to
// the dynamic flags 28, nextTime 4, five colours 80 and background 8.
static_assert(sizeof(windowDef) == 176);
static_assert(offsetof(windowDef, group) == 48 && offsetof(windowDef, staticFlags) == 76);
static_assert(offsetof(windowDef, foreColor) == 88 && offsetof(windowDef, background) == 168);

struct menuEventHandler;
struct menuEventHandlerSet {
  int32_t eventHandlerCount;
  // Under 4-byte packing the pointer would otherwise land at offset 4. The unnamed 32 bits push it
  // to 8, where the stored record has it.
  int32_t : 32;
  menuEventHandler** eventHandlers;
};
static_assert(sizeof(menuEventHandlerSet) == 16 && offsetof(menuEventHandlerSet, eventHandlers) == 8);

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

struct menuConditionalHandler {
  menuEventHandlerSet* eventHandlerSet;
  ExpressionStatement* eventExpression;
};
static_assert(sizeof(menuConditionalHandler) == 16);

struct menuSetLocalVarHandler {
  const char* localVarName;
  ExpressionStatement* expression;
};
static_assert(sizeof(menuSetLocalVarHandler) == 16);

struct menuEventHandler {
  // The union doesn't record which member is live; eventType has to be checked before one is read.
  union {
    const char* unconditionalScript;
    menuConditionalHandler* conditionalScript;
    menuEventHandlerSet* elseScript;
    menuSetLocalVarHandler* setLocalVarData;
  } eventData;
  uint8_t eventType;
  uint8_t pad[7];
};
static_assert(sizeof(menuEventHandler) == 16);

// A singly linked list ended by null. Menu_RunKeyHandlers takes the first entry with the key, so a
// later duplicate in the same list is not reached.
struct menuKeyHandler {
  int32_t key;
  int32_t : 32;
  menuEventHandlerSet* action;
  menuKeyHandler* next;
};
static_assert(sizeof(menuKeyHandler) == 24 && offsetof(menuKeyHandler, action) == 8);

struct menuLerp {
  int32_t active;
  int32_t startTime;
  float from;
  float to;
  float duration;
  int32_t pendingAction;
};
static_assert(sizeof(menuLerp) == 24);

struct menuDefData {
  // Nonzero stops the mouse walk from reaching menus lower in the stack and turns off the
  // outside-click route.
  int32_t fullScreen;
  int32_t fadeCycle;
  float fadeClamp;
  float fadeAmount;
  float fadeInAmount;
  float blurRadius;
  menuEventHandlerSet* onOpen;
  menuEventHandlerSet* onCloseRequest;
  menuEventHandlerSet* onClose;
  menuEventHandlerSet* onEsc;
  menuEventHandlerSet* onFocusDueToClose;
  menuKeyHandler* onKey;
  ExpressionStatement* visibleExp;
  // Names an action command. A pressed key bound to it runs that binding even while this menu
  // receives the keys.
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
  // Index into the menu's items, but it may lie outside them: -1 stands before the first item, and
  // a backward walk can start at itemCount.
  int32_t cursorItem[MENU_LOCAL_CLIENTS];
  // Four rows of 24 bytes from offset 172 end at 268; the unnamed field after them brings
  // expressionSupport to 272.
  menuLerp lerps[MENU_LERP_COUNT][MENU_LOCAL_CLIENTS];
  int32_t : 32;
  ExpressionSupportingData* expressionSupport;
  uint8_t priority;
  uint8_t pad[7];
};
static_assert(sizeof(menuDefData) == 288);
static_assert(offsetof(menuDefData, onOpen) == 24 && offsetof(menuDefData, focusColor) == 96);
static_assert(offsetof(menuDefData, cursorItem) == 168 && offsetof(menuDefData, lerps) == 172);
static_assert(offsetof(menuDefData, expressionSupport) == 272 && offsetof(menuDefData, priority) == 280);

// Shared by more than the typing fields: text, slider, yes/no and bind items also map to this
// layout.
struct itemEditFieldData {
  float minVal;
  float maxVal;
  float stepVal;
  float unused;
  int32_t maxChars;
  int32_t maxCharsGotoNext;
  int32_t maxPaintChars;
  int32_t paintOffset;
};
static_assert(sizeof(itemEditFieldData) == 32);

constexpr int MENU_MULTI_MAX = 32;
// Two arrays of 32 pointers take 512 bytes and 32 floats take 128, which puts count at 640.
struct itemMultiData {
  const char* dvarList[MENU_MULTI_MAX];
  const char* dvarStr[MENU_MULTI_MAX];
  float dvarValue[MENU_MULTI_MAX];
  int32_t count;
  int32_t strDef;
};
static_assert(sizeof(itemMultiData) == 648 && offsetof(itemMultiData, count) == 640);

// List-box state and layout.
constexpr int ITEM_LISTBOX_DATA_SIZE = 472;
// Sixteen columns of 24 bytes fill offsets 32 to 416, so changing this moves onDoubleClick and
// what follows.
constexpr int ITEM_LISTBOX_MAX_COLUMNS = 16;
struct ListBoxColumn {
  int32_t pos;
  int32_t posY;
  int32_t width;
  int32_t height;
  int32_t maxChars;
  int32_t alignment;
};
static_assert(sizeof(ListBoxColumn) == 24);
struct itemListBoxData {
  int32_t mousePos;
  // First row in view, for each local client; Menus_SetFeederSelection moves it when the selected
  // row is out of view.
  int32_t startPos[MENU_LOCAL_CLIENTS];
  int32_t endPos[MENU_LOCAL_CLIENTS];
  int32_t lastRowCut;
  float elementWidth;
  float elementHeight;
  int32_t elementStyle;
  int32_t numColumns;
  ListBoxColumn columnInfo[ITEM_LISTBOX_MAX_COLUMNS];
  menuEventHandlerSet* onDoubleClick;
  int32_t notselectable;
  int32_t noScrollBars;
  int32_t usePaging;
  float selectBorder[4];
  int32_t : 32;
  const Material* selectIcon;
  ExpressionStatement* elementHeightExp;
};
static_assert(sizeof(itemListBoxData) == ITEM_LISTBOX_DATA_SIZE);
static_assert(offsetof(itemListBoxData, columnInfo) == 32 && offsetof(itemListBoxData, onDoubleClick) == 416);
static_assert(offsetof(itemListBoxData, selectBorder) == 436 && offsetof(itemListBoxData, selectIcon) == 456);
static_assert(offsetof(itemListBoxData, elementHeightExp) == 464);
// Ticker state.
constexpr int ITEM_TICKER_DATA_SIZE = 12;
struct itemTickerData {
  uint8_t bytes[ITEM_TICKER_DATA_SIZE];
};
struct itemTextScrollData {
  int32_t startTime;
};

struct itemExpressionEntry {
  int32_t target;
  int32_t : 32;
  ExpressionStatement* expression;
};
static_assert(sizeof(itemExpressionEntry) == 16 && offsetof(itemExpressionEntry, expression) == 8);
constexpr int ITEM_EXPRESSION_TARGET_COUNT = 19;

// The window comes first here, at offset 0, while in menuDef it follows the data pointer. A
// windowDef pointer therefore doesn't convert to both owners in the same way.
struct itemDef {
  windowDef window;
  // The y value is the baseline, at the bottom of the text; hit tests subtract the height first.
  menuRect textRect[MENU_LOCAL_CLIENTS];
  int32_t type;
  // Selects the layout behind typeData, while type steers input and hit testing. The two are
  // separate fields, so check the one that matches the use.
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
  int32_t : 32;
  menuDef* parent;
  menuEventHandlerSet* mouseEnterText;
  menuEventHandlerSet* mouseExitText;
  menuEventHandlerSet* mouseEnter;
  menuEventHandlerSet* mouseExit;
  menuEventHandlerSet* action;
  menuEventHandlerSet* onAccept;
  menuEventHandlerSet* onFocus;
  menuEventHandlerSet* hasFocus;
  menuEventHandlerSet* leaveFocus;
  const char* dvar;
  const char* dvarTest;
  menuKeyHandler* onKey;
  // List of values compared with the current value of the variable named by dvarTest, with ";"
  // tokens skipped.
  const char* enableDvar;
  const char* localVar;
  uint32_t dvarFlags;
  int32_t : 32;
  const void* unused384;
  // Holds the feeder number as a float; lookups convert the integer feeder before comparing.
  float special;
  // The selected row of a list fed by a feeder; for a text entry it is set to 0 when editing
  // starts from an activation key.
  int32_t cursorPos[MENU_LOCAL_CLIENTS];
  void* typeData;
  int32_t expressionCount;
  int32_t : 32;
  itemExpressionEntry* expressions;
  ExpressionStatement* visibleExp;
  ExpressionStatement* disabledExp;
  ExpressionStatement* textExp;
  ExpressionStatement* materialExp;
  float glowColor[4];
  // One byte at 472; the compiler leaves three before decayBirthTime at 476.
  uint8_t decayActive;
  int32_t decayBirthTime;
  int32_t decayLetterTime;
  int32_t decayStartTime;
  int32_t decayDuration;
  int32_t decaySoundState;
  ExpressionStatement* textAlignYExp;
};
static_assert(sizeof(itemDef) == 504);
static_assert(offsetof(itemDef, type) == 196 && offsetof(itemDef, text) == 240 && offsetof(itemDef, parent) == 256);
static_assert(offsetof(itemDef, dvar) == 336 && offsetof(itemDef, dvarFlags) == 376 && offsetof(itemDef, special) == 392);
static_assert(offsetof(itemDef, typeData) == 400 && offsetof(itemDef, expressions) == 416);
static_assert(offsetof(itemDef, glowColor) == 456 && offsetof(itemDef, decayBirthTime) == 476);
static_assert(offsetof(itemDef, textAlignYExp) == 496 && offsetof(itemDef, unused384) == 384);

struct menuDef {
  menuDefData* data;
  windowDef window;
  int32_t itemCount;
  int32_t : 32;
  // Entries may be null, and loops over them check for it.
  itemDef** items;
};
static_assert(sizeof(menuDef) == 200 && offsetof(menuDef, itemCount) == 184 && offsetof(menuDef, items) == 192);

struct menuList {
  const char* name;
  int32_t menuCount;
  int32_t : 32;
  menuDef** menus;
};
#pragma pack(pop)
static_assert(sizeof(menuList) == 24 && offsetof(menuList, menus) == 16);

// Flag edits: removing the visible flag removes the focus flag with it.
void Window_AddDynamicFlags(int localClient, windowDef* window, uint32_t bits);
void Window_RemoveDynamicFlags(int localClient, windowDef* window, uint32_t bits);
void Window_SetDynamicFlags(int localClient, windowDef* window, uint32_t value);
// Asks for all the given bits, so a mask of two needs both. A mask of 0 gives true.
inline bool Window_HasDynamicFlags(int localClient, const windowDef* window, uint32_t bits) {
  return (window->dynamicFlags[localClient] & bits) == bits;
}

// Type data by dataType: null when it names another record.
itemEditFieldData* Item_GetEditFieldData(const itemDef* item);
bool Item_IsEditFieldKind(const itemDef* item);
itemListBoxData* Item_GetListBoxData(const itemDef* item);
// Returns the raw pointer with no kind check; the caller must know the layout from dataType.
void* Item_GetTypeData(const itemDef* item);

// The variable test of an item: mode ITEM_DVAR_ENABLE, ITEM_DVAR_SHOW or ITEM_DVAR_FOCUS.
bool Item_DvarTest(const itemDef* item, uint32_t mode);
bool Item_IsVisible(int localClient, const itemDef* item);
bool Item_IsDisabled(int localClient, const itemDef* item);
bool Item_CanFocus(int localClient, const itemDef* item);
bool Menu_IsFocusable(const menuDef* menu);
// Stores the index without a range check, since the walks use values outside the item array.
void Menu_SetCursorItem(int localClient, menuDef* menu, int index);
void Item_SetTextRect(int localClient, itemDef* item, const menuRect* rect);
// Items placed from their authored rectangles at the menu's origin.
void Menu_PlaceItems(int localClient, menuDef* menu);
