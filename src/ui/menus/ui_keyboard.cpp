/*
 * Opens the UI's text entry popup and reports its outcome through a completion callback.
 * UI_OpenScreenKeyboard sends the popup event to Lua and stores the callback in the shared
 * s_keyboard. Submitting, cancelling or dismissing then takes the callback out and calls it, so
 * one opening is answered at most once. There is a single slot for all controllers: a later
 * opening replaces a callback still waiting.
 */
#include "ui/menus/ui_keyboard.h"

#include <cstring>

#include "client/cl_controller.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "render/resources/r_text_layout.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"

namespace {

constexpr int UI_KEYBOARD_VERIFY_SIZE = 256;

struct UIKeyboardState {
  UIKeyboardCompletion completion;
  bool verify;
};
UIKeyboardState s_keyboard;

// Takes the completion so that a completion that opens another keyboard keeps the new one.
UIKeyboardCompletion TakeCompletion() {
  UIKeyboardCompletion completion = s_keyboard.completion;
  s_keyboard.completion = nullptr;
  return completion;
}

// A controller without a local client falls back to client 0, so the popup event still has a
// target.
int ClientOfController(int controller) {
  const int client = CL_GetLocalClientForController(controller);
  return client >= 0 ? client : 0;
}

}  // namespace

// Text needs at least one non-space character: "my class" passes, while "50%", an empty text and
// one of spaces alone fail. Only the first 255 bytes are examined.
bool UI_IsKeyboardTextAllowed(const char* text) {
  char copy[UI_KEYBOARD_VERIFY_SIZE];
  strncpy(copy, text, sizeof(copy) - 1);
  copy[sizeof(copy) - 1] = '\0';
  bool anyNonSpace = false;
  for (const char* cursor = copy; *cursor;) {
    int length = 0;
    const int c = Loc_DecodeChar(cursor, &length);
    // The range test must precede strchr, which would find the string's terminator for 0 and would
    // narrow larger codes to a char.
    if (length <= 0 || c < 32 || c > 127 || strchr("\"%;@[]\\^{}", c)) return false;
    if (!R_IsSpaceChar(c)) anyNonSpace = true;
    cursor += length;
  }
  return anyNonSpace;
}

// The desktop has no platform text entry: always the UI's popup.
void UI_OpenScreenKeyboard(int controller, const char* title, const char* defaultText, int maxLength, bool verify,
                           int keyboardType, UIKeyboardCompletion completion, bool modal) {
  lua_State* L = LUI_GetLuaState();
  // On this early return the completion is neither stored nor called, and one already waiting
  // stays.
  if (!L || !LUI_BeginEvent(ClientOfController(controller), "popupmenu", L)) return;
  LUI_SetFieldString("menu", "virtual_keyboard", L);
  LUI_SetFieldBool("isModal", modal, L);
  LUI_SetFieldBool("exclusiveController", true, L);
  LUI_SetFieldInt("controller", controller, L);
  // The 5 matches the fields set below, which go into the nested table until LUI_SetTable attaches
  // it to the event.
  LUI_PushKeyAndNewTable("data", 0, 5, L);
  LUI_SetFieldString("title", title, L);
  LUI_SetFieldInt("maxLength", maxLength, L);
  LUI_SetFieldString("defaultText", defaultText, L);
  LUI_SetFieldBool("verifyString", verify, L);
  LUI_SetFieldInt("keyboardType", keyboardType, L);
  LUI_SetTable(L);
  LUI_EndEvent(L);
  s_keyboard.completion = completion;
  s_keyboard.verify = verify;
}

void UI_OpenScreenKeyboardNonModal(int controller, const char* title, const char* defaultText, int maxLength,
                                   bool verify, int keyboardType, UIKeyboardCompletion completion) {
  UI_OpenScreenKeyboard(controller, title, defaultText, maxLength, verify, keyboardType, completion, false);
}

void UI_OnGamepadTextEntryDismissed(bool submitted) {
  UIKeyboardCompletion completion = TakeCompletion();
  // No platform text entry holds a text to fetch: a submitted entry reports the failed fetch.
  char text[UI_KEYBOARD_VERIFY_SIZE] = "";
  (void)submitted;
  // Reports failure for controller 0 with an empty text, whether or not the entry was submitted.
  if (completion) completion(0, false, text);
}

// The verify argument decides here, not the flag stored at opening. Null text reports failure
// without an error popup.
void UI_TriggerScreenKeyboardCallback(int controller, const char* text, bool verify) {
  UIKeyboardCompletion completion = TakeCompletion();
  if (!text) {
    if (completion) completion(controller, false, nullptr);
    return;
  }
  char copy[UI_KEYBOARD_VERIFY_SIZE];
  I_strncpy(copy, text, sizeof(copy));
  // The completion receives this local copy, cut to 255 bytes, so it must copy whatever it keeps
  // beyond the call.
  text = copy;
  if (verify && !UI_IsKeyboardTextAllowed(text)) {
    // The caller hears of the refusal before the error message is set and its popup opened.
    if (completion) completion(controller, false, nullptr);
    Com_ShowErrorMessage("MENU_INVALIDCHARS");
    lua_State* L = LUI_GetLuaState();
    if (L) LUI_OpenPopupMenu(controller, "error_popmenu_party", false, L);
    return;
  }
  if (completion) completion(controller, true, text);
}

// Taking the completion does not reset this flag, so it describes the last keyboard opened even
// after that one has finished.
bool UI_ScreenKeyboardVerifies() { return s_keyboard.verify; }

// Calling it again, or with no keyboard waiting, does nothing because the slot is already empty.
void UI_CancelScreenKeyboard(int controller) {
  UIKeyboardCompletion completion = TakeCompletion();
  if (completion) completion(controller, false, nullptr);
}

// Closing leaves a waiting completion in place; UI_CancelScreenKeyboard is what reports the
// failure.
void UI_CloseScreenKeyboard(int) {}
