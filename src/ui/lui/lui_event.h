#pragma once
// Events, roots and the per-client UI state: the engine hands tables to the roots' processEvent
// or an element's handler under the lock in a protected call, and recovers from script errors.

#include <cstdint>

struct lua_State;
struct LUIElement;
struct LUIRootData;

constexpr int LUI_ROOT_NAME_SIZE = 32;
constexpr int LUI_ROOT_RECORD_COUNT = 2;
constexpr int LUI_ROOT_FULL = 0;
constexpr int LUI_ROOT_CLIENT = 1;
constexpr int LUI_CONTROLLER_COUNT = 4;
constexpr int LUI_CACHED_PROCESS_EVENTS = 0;
constexpr int LUI_CACHED_GAMEPAD_BUTTON = 1;
constexpr int LUI_CACHED_TRANSITION_COMPLETE = 2;
constexpr uint32_t LUI_FOCUS_FLAG = 64;
constexpr char LUI_ROOT_FULL_NAME[] = "UIRootFull";

struct LUIRootRecord {
  float projection[16];
  float inverse[16];
  char name[LUI_ROOT_NAME_SIZE];
  uint8_t created;
  float worldBlur;
  uint32_t lastRealTime;
  uint32_t lastGameTime;
};

struct LUIControllerState {
  int32_t usingScrollbar;
  int32_t keyCatcherSubscribers;
  int32_t activeTextEdit;
  float mouseX, mouseY;  // the last cursor position in window pixels
  float leftStickDirection, leftStickMagnitude;
  float rightStickDirection, rightStickMagnitude;
};

// Sending.
bool LUI_BeginEvent(int localClient, const char* name, lua_State* L);
bool LUI_BeginCachedEvent(int localClient, int cachedIndex, lua_State* L);
bool LUI_BeginElementEvent(int localClient, LUIElement* element, const char* name, lua_State* L);
// The element's handler under handlerName with the cached "transition_complete" table, to be
// filled and then ended with LUI_EndElementEvent; false (nothing pushed) without a handler.
bool LUI_BeginTransitionEvent(int localClient, LUIElement* element, const char* handlerName, lua_State* L);
bool LUI_BeginElementProcessEvent(int localClient, LUIElement* element, const char* name, lua_State* L);
void LUI_EndEvent(lua_State* L);
void LUI_EndElementEvent(lua_State* L);
void LUI_EndElementProcessEvent(lua_State* L);
void LUI_CallProtected(int popCount, lua_State* L);
void LUI_ReportError(const char* text, lua_State* L);
void LUI_ResetEventState();
void LUI_CreateEventHelpers(lua_State* L);
int LUI_GetRecoveryDepth();

// Engine senders.
void LUI_OpenMenu(int controller, const char* menu, bool replaceTop, bool exclusive, int immediate, lua_State* L);
void LUI_OpenPopupMenu(int controller, const char* menu, bool exclusive, lua_State* L);
void LUI_OpenModalPopupMenu(int controller, const char* menu, lua_State* L);
void LUI_OpenOldMenu(int controller, const char* menu, bool ignorePriority, bool replaceTop, lua_State* L);
void LUI_LeaveMenu(int controller, lua_State* L);
void LUI_LeaveNamedMenu(int controller, const char* menu, bool immediate, lua_State* L);
void LUI_CloseAllMenus(int localClient);
void LUI_CloseHud(int controller);
void LUI_GameMessage(int controller, const char* text, bool bold, lua_State* L);
void LUI_TogglePauseFromKeyboard(int localClient);
void LUI_ActionSlotPressed(int localClient, int index, bool down);
void LUI_ReopenActiveMenu(int localClient);

// Roots.
void LUI_CreateRoot(const char* name, float left, float top, float right, float bottom, LUIRootRecord* record,
                    float horizontalStretch, lua_State* L);
void LUI_CreateRootForRecord(LUIRootRecord* record, float left, float top, float right, float bottom,
                             float horizontalStretch, uint32_t controllerIndex);
void LUI_CreateClientRoot();
void LUI_CreateStartRoots();
void LUI_BuildRootProjection(float left, float top, float right, float bottom, float* outTop, float* outBottom,
                             float* matrix);
LUIElement* LUI_GetRootElement(const char* name, lua_State* L);
LUIRootData* LUI_GetRootData(const char* name, lua_State* L);
bool LUI_GetClientAndController(int* outClient, int* outController);

// Completion resolve: the menus' "luiresolve" action calls a stored Lua function.
constexpr uint32_t LUI_DVAR_COMPLETION_RESOLVE = 0xB68A762A;
void LUI_SetCompletionResolve(int reference, int value);
bool LUI_RunCompletionResolve();
void LUI_ClearCompletionResolve();
int LUI_GetCompletionResolveRef();
void LUI_RootPixelsToCentredUnits(const char* rootName, float x, float y, float* outX, float* outY, lua_State* L);
// Sizes both root records (and their roots) from the display.
void LUI_SetupRoots();
void LUI_SetupRootRecord(LUIRootRecord* record, float left, float top, float right, float bottom, float pixelAspect);

// Table helpers: on the table on the top of the stack; null strings are nil.
void LUI_PushIndexAndNewTable(int index, int arraySize, int recordSize, lua_State* L);
void LUI_PushKeyAndNewTable(const char* key, int arraySize, int recordSize, lua_State* L);
void LUI_PushKeyAndEmptyTable(const char* key, lua_State* L);
void LUI_SetTable(lua_State* L);
void LUI_SetFieldBool(const char* name, bool value, lua_State* L);
void LUI_SetFieldInt(const char* name, int value, lua_State* L);
void LUI_SetFieldFloat(const char* name, float value, lua_State* L);
void LUI_SetFieldString(const char* name, const char* value, lua_State* L);
void LUI_SetFieldNil(const char* name, lua_State* L);
void LUI_SetFieldLightUserdata(const char* name, void* pointer, lua_State* L);
void LUI_SetFieldElement(const char* name, LUIElement* element, lua_State* L);
void LUI_SetArrayInt(int index, int value, lua_State* L);
void LUI_SetArrayString(int index, const char* value, lua_State* L);
void LUI_SetBlurPass(bool flag);
bool LUI_GetBlurPass();

// Root records and per-client state.
LUIRootRecord* LUI_GetRootRecord(int index);
void LUI_ResetClientState();
const char* LUI_GetRootNameForClient(int controllerIndex);
LUIRootRecord* LUI_FindRootRecord(const char* name);
// The root record a controller drives (only controller 0 has one).
LUIRootRecord* LUI_RecordOfController(int controllerIndex);
// Pushes LUI.roots[name], nil when any step is missing.
void LUI_PushRootEntry(lua_State* L, const char* name);
// Pushes the root's entry and answers its element (null when it is none) and its data.
LUIElement* LUI_PushRootElement(lua_State* L, const char* name, LUIRootData** data);
LUIElement* LUI_GetCurrentRoot(lua_State* L);
float LUI_GetRootUnitScale(const LUIElement* root);
float LUI_GetWorldBlur(int localClient);
void LUI_RaiseRootBlur(const char* rootName, float amount);
void LUI_SetCurrentClient(int localClient);
int LUI_GetCurrentClient();
void LUI_SetUsingScrollbar(int localClient, int value);
void LUI_AddKeyCatcherSubscriber(int localClient);
void LUI_RemoveKeyCatcherSubscriber(int localClient);
LUIControllerState* LUI_GetControllerState(int controller);
void LUI_SetBindingPending(bool flag);
bool LUI_IsBindingPending();
void LUI_SetBindingCommand(const char* command);
const char* LUI_GetBindingCommand();
void LUI_ReleaseTextEditCallback(lua_State* L);
void LUI_ClearInputFocus(int localClient);
void LUI_SendInitHudIfInGame();
bool LUI_IsClientInGame();
