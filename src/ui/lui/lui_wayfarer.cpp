// The Wayfarer rows: the cross-platform account menus' questions to the account service and
// the creation and linking requests they start. The first argument is the controller.

extern "C" {
#include <lua.h>
}

#include "online/community/wayfarer.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_lobby_setup.h"
#include "ui/lui/lui_menu_libraries.h"

namespace {

// Shared opening of the rows that check their input: the exact argument count first, then that
// argument 1 is a number, and only then the conversion. Callers pass the count their own row
// expects, so a row that gains an argument must change it too.
int ControllerArg(lua_State* L, int count) {
  LUI_CheckArgCount(L, count);
  LUI_CheckNumberArg(L, 1);
  return LUI_ToIntArg(L, 1);
}

// The request rows test nothing: a missing text is handed on as empty.
const char* TextOrEmpty(lua_State* L, int index) {
  const char* text = LUI_ToStringArg(L, index);
  return text ? text : "";
}

// Arguments 2, 4, 5 and 6 are texts and 3 is a boolean, handed on in stack order. Returning 0
// tells Lua there are no results, so a script learns nothing here about how the request went.
int StartAccountCreation(lua_State* L) {
  Wayfarer_StartAccountCreation(LUI_ToIntArg(L, 1), TextOrEmpty(L, 2), LUI_ToBoolArg(L, 3), TextOrEmpty(L, 4),
                                TextOrEmpty(L, 5), TextOrEmpty(L, 6));
  return 0;
}

int StartAccountLinking(lua_State* L) {
  Wayfarer_StartAccountLinking(LUI_ToIntArg(L, 1), TextOrEmpty(L, 2), TextOrEmpty(L, 3));
  return 0;
}

int DoNotShowPopup(lua_State* L) {
  Wayfarer_DoNotShowPopup(ControllerArg(L, 1));
  return 0;
}

// Common body of the two popup rows, which differ only in the query passed in. Both arguments are
// checked before the query runs, and its answer becomes the row's single result.
int ShouldShowPopup(lua_State* L, bool (*query)(int, bool)) {
  const int controller = ControllerArg(L, 2);
  LUI_CheckBoolArg(L, 2);
  return LUI_ReturnBool(L, query(controller, LUI_ToBoolArg(L, 2)));
}
int ShouldShowLinkCreatePopup(lua_State* L) { return ShouldShowPopup(L, Wayfarer_ShouldShowLinkCreatePopup); }
int ShouldShowLinkVRXPopup(lua_State* L) { return ShouldShowPopup(L, Wayfarer_ShouldShowLinkVrxPopup); }

// All three arguments must be numbers, but only 2 and 3 choose the name; the controller in 1 is
// checked and otherwise unused.
int GetPlatformDescriptionString(lua_State* L) {
  LUI_CheckArgCount(L, 3);
  for (int i = 1; i <= 3; i++) LUI_CheckNumberArg(L, i);
  LUI_PushStringOrNil(L, Wayfarer_GetPlatformName(LUI_ToIntArg(L, 2), LUI_ToIntArg(L, 3)));
  return 1;
}

int IsVRXAccount(lua_State* L) { return LUI_ReturnBool(L, Wayfarer_IsVrxPlatformRecord(ControllerArg(L, 1))); }

// The answer is false for every controller; the call still checks its argument like its
// neighbours.
int HasPublicKey(lua_State* L) {
  ControllerArg(L, 1);
  return LUI_ReturnBool(L, false);
}
int HasVRXSaveGame(lua_State* L) { return LUI_ReturnBool(L, Wayfarer_HasVrxSaveGame(ControllerArg(L, 1))); }
int ServiceAvailable(lua_State* L) { return LUI_ReturnBool(L, Wayfarer_IsServiceAvailable(ControllerArg(L, 1))); }

// The account id is only an output slot for the call and is dropped; scripts get just whether one
// was found.
int HasVRXAccount(lua_State* L) {
  qvAccountId account;
  return LUI_ReturnBool(L, Wayfarer_GetVrxAccount(ControllerArg(L, 1), &account));
}

// Fixed values, the same for each controller. Extra arguments are accepted, as only a minimum
// count is checked.
int GetAutofillData(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckNumberArg(L, 1);
  // The table has to be on top of the stack before the field setters run, and it stays there as
  // the one result.
  lua_createtable(L, 0, 4);
  LUI_SetFieldString("Country", "us", L);
  LUI_SetFieldInt("Day", 1, L);
  LUI_SetFieldInt("Month", 1, L);
  LUI_SetFieldInt("Year", 2000, L);
  return 1;
}

// The closing null pair marks the end for code that walks the table without a count, so new rows
// go above it.
constexpr LUILibraryRow kWayfarerRows[] = {
    {"StartAccountCreation", StartAccountCreation},
    {"StartAccountLinking", StartAccountLinking},
    {"DoNotShowPopup", DoNotShowPopup},
    {"ShouldShowLinkCreatePopup", ShouldShowLinkCreatePopup},
    {"ShouldShowLinkVRXPopup", ShouldShowLinkVRXPopup},
    {"DownloadNonVRXPlatforms", LUI_Stub_NoResults},
    {"NumFoundNonVRXPlatforms", LUI_Stub_PushZero},
    {"GetPlatformDescriptionString", GetPlatformDescriptionString},
    {"StartContextSwitch", LUI_Stub_NoResults},
    {"IsVRXAccount", IsVRXAccount},
    {"HasPublicKey", HasPublicKey},
    {"HasVRXSaveGame", HasVRXSaveGame},
    {"ServiceAvailable", ServiceAvailable},
    {"HasVRXAccount", HasVRXAccount},
    {"IntegrateCACFile", LUI_Stub_NoResults},
    {"DeleteCACFile", LUI_Stub_NoResults},
    {"GetAutofillData", GetAutofillData},
    {nullptr, nullptr},
};
// The extra 1 is the null row: 17 named rows make 18 entries. Adding or removing a row without
// updating the constant stops the build.
static_assert(sizeof(kWayfarerRows) / sizeof(kWayfarerRows[0]) == LUI_WAYFARER_ROW_COUNT + 1);

}  // namespace

const LUILibraryRow* LUI_GetWayfarerRows() { return kWayfarerRows; }
