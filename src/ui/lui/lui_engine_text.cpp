// The Engine library's text rows: configstring texts, text clean-up and upper-casing, the
// profanity test, the screen keyboard, and the key-binding screen's texts and requests.

#include <cstring>

extern "C" {
#include <lua.h>
}

#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_keys.h"
#include "core/config/localize.h"
#include "online/platform/live_main.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_text.h"
#include "ui/lui/lui_text_edit.h"
#include "ui/lui/lui_text_input.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_bindings.h"
#include "ui/menus/ui_keyboard.h"

namespace {

// Lua bindings that move text between scripts and the client: each handler checks its arguments,
// has a helper fill a fixed buffer on the stack and pushes the result. The screen keyboard is
// asynchronous: opening it only registers a completion function, and the text arrives later
// through that. Key binding also takes two steps, as BindKey records a pending command that
// GetBinding looks at before it reports any keys. LUI_ToControllerArg reads plain integers here
// too, such as an index or a length.
constexpr int LUI_CS_LOCALIZED_STRINGS = 541;
constexpr int LUI_CS_SCRIPT_MENUS = 3432;
constexpr int LUI_KEYBOARD_TEXT_CHARS = 127;
constexpr int LUI_BINDING_TEXT_SIZE = 256;

// Adds the script's index to the first configstring of the named group: index 3 is 544 for
// CS_LOCALIZED_STRINGS and 3435 for CS_SCRIPT_MENUS. Any other group name raises an error.
int GetIString(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int index = LUI_ToControllerArg(L, 1);
  LUI_CheckStringArg(L, 2);
  const char* kind = LUI_ToStringArg(L, 2);
  int base;
  if (strcmp(kind, "CS_LOCALIZED_STRINGS") == 0) {
    base = LUI_CS_LOCALIZED_STRINGS;
  } else if (strcmp(kind, "CS_SCRIPT_MENUS") == 0) {
    base = LUI_CS_SCRIPT_MENUS;
  } else {
    return LUI_RaiseEmptyError(L);
  }
  // A negative index would reach configstrings that belong to another group, so it is treated as
  // having no text. An empty text is handled in the same way below.
  const char* text = index >= 0 ? CL_ConfigstringText(base + index) : nullptr;
  LUI_PushString(L, text && text[0] ? text : nullptr);
  return 1;
}

int StripTextLocs(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckStringArg(L, 1);
  size_t length = 0;
  LUI_ToStringArg(L, 1);
  const char* text = lua_tolstring(L, 1, &length);
  char clean[LUI_TEXT_EDIT_CLEAN_SIZE];
  // The flag before the last argument is false here but true for the keyboard's title and default
  // text, so the two uses of LUI_CleanText are not interchangeable.
  LUI_CleanText(text, static_cast<int>(length), clean, sizeof(clean), false, nullptr);
  lua_pushstring(L, clean);
  return 1;
}

int ToUpperCase(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckStringArg(L, 1);
  char upper[LUI_TEXT_BUFFER_SIZE];
  LUI_UpperCaseText(LUI_ToStringArg(L, 1), upper, sizeof(upper));
  lua_pushstring(L, upper);
  return 1;
}

int IsProfanity(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckStringArg(L, 2);
  // Outside an online game the text is not tested and the answer is false. The arguments are
  // checked first in either case.
  LUI_PushBool(L, Live_IsOnlineGame() && CL_IsTextOffensive(controller, LUI_ToStringArg(L, 2)));
  return 1;
}

// Takes six to eight arguments: controller, title, default text, maximum length, a flag passed on
// to the keyboard, whether the entered text is checked, and optionally the keyboard type and the
// modal choice.
int OpenScreenKeyboard(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 6 || count > 8) LUI_RaiseEmptyError(L);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckStringArg(L, 2);
  LUI_CheckStringArg(L, 3);
  const int maxLength = LUI_ToControllerArg(L, 4);
  LUI_CheckBoolArg(L, 5);
  LUI_CheckBoolArg(L, 6);
  // Without a seventh argument the keyboard type is 0.
  const int keyboardType = count >= 7 ? LUI_ToControllerArg(L, 7) : 0;
  if (count == 8) LUI_CheckBoolArg(L, 8);
  char title[LUI_TEXT_EDIT_CLEAN_SIZE];
  char defaultText[LUI_TEXT_EDIT_CLEAN_SIZE];
  size_t length = 0;
  const char* text = lua_tolstring(L, 2, &length);
  LUI_CleanText(text, static_cast<int>(length), title, sizeof(title), true, nullptr);
  text = lua_tolstring(L, 3, &length);
  LUI_CleanText(text, static_cast<int>(length), defaultText, sizeof(defaultText), true, nullptr);
  // The sixth argument decides what happens after typing, by choosing which function receives the
  // finished text.
  const UIKeyboardCompletion completion =
      LUI_ToBoolArg(L, 6) ? LUI_OnCheckedTextInputComplete : LUI_OnTextInputComplete;
  // Only an eighth argument that is true opens the modal keyboard; leaving it out or passing false
  // opens the other one.
  if (count == 8 && LUI_ToBoolArg(L, 8)) {
    UI_OpenScreenKeyboard(controller, title, defaultText, maxLength, LUI_ToBoolArg(L, 5), keyboardType, completion, true);
  } else {
    UI_OpenScreenKeyboardNonModal(controller, title, defaultText, maxLength, LUI_ToBoolArg(L, 5), keyboardType,
                                  completion);
  }
  return 0;
}

int CloseScreenKeyboard(lua_State* L) {
  UI_CloseScreenKeyboard(LUI_ToControllerArg(L, 1));
  return 0;
}

int TriggerVirtualKeyboardCallback(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 3);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckBoolArg(L, 2);
  LUI_CheckStringArg(L, 3);
  // An explicit fourth argument wins; without it the screen keyboard's own setting decides whether
  // the text is verified.
  const bool verify = lua_gettop(L) >= 4 ? LUI_ToBoolArg(L, 4) : UI_ScreenKeyboardVerifies();
  // A true second argument means the entry was cancelled, so the text in the third is ignored,
  // though it must still be a string.
  if (LUI_ToBoolArg(L, 2)) {
    UI_CancelScreenKeyboard(controller);
    return 0;
  }
  char text[LUI_KEYBOARD_TEXT_CHARS + 1];
  strncpy(text, LUI_ToStringArg(L, 3), LUI_KEYBOARD_TEXT_CHARS);
  // strncpy writes no terminator when the source fills the limit: of a text of 200 bytes the first
  // 127 are kept and this byte ends them.
  text[LUI_KEYBOARD_TEXT_CHARS] = '\0';
  UI_TriggerScreenKeyboardCallback(controller, text, verify);
  return 0;
}

// Uses the local client of the controller passed in, whereas GetBinding below works for the
// current client and also reports pending and unbound commands.
int GetKeyBindingLocalizedString(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  const int controller = LUI_ToControllerArg(L, 1);
  LUI_CheckStringArg(L, 2);
  char text[LUI_BINDING_TEXT_SIZE];
  UI_GetKeyBindingText(LUI_LocalClientOfController(controller), LUI_ToStringArg(L, 2), text, sizeof(text));
  lua_pushstring(L, text);
  return 1;
}

// Binds nothing itself. It marks a binding as pending and stores the command, and GetBinding
// compares against that command.
int BindKey(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckStringArg(L, 1);
  LUI_SetBindingPending(true);
  LUI_SetBindingCommand(LUI_ToStringArg(L, 1));
  return 0;
}

int GetBinding(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckStringArg(L, 1);
  const char* command = LUI_ToStringArg(L, 1);
  const int client = LUI_CurrentLocalClient();
  // Only the command being bound shows the waiting text; the others go on showing their keys
  // meanwhile.
  if (LUI_IsBindingPending() && strcmp(LUI_GetBindingCommand(), command) == 0) {
    LUI_PushString(L, Loc_LocalizeTextMessage("MENU_BIND_KEY_PENDING", "ui string", 1));
    return 1;
  }
  int keys[2];
  // Only the count matters here: zero keys means the command is unbound, and the script gets nil
  // instead of a text. The key texts are looked up again below.
  if (CL_FindKeysForCommand(client, command, keys) == 0) return LUI_Stub_PushNil(L);
  char text[LUI_BINDING_TEXT_SIZE];
  // The second argument is optional, as lua_toboolean gives false for a missing one.
  if (lua_toboolean(L, 2)) {
    UI_GetKeyBindingTextAlt(client, command, text, sizeof(text));
  } else {
    UI_GetKeyBindingText(client, command, text, sizeof(text));
  }
  LUI_PushString(L, text[0] ? text : nullptr);
  return 1;
}

// The null row ends the table, since the getter below returns no count.
const LUILibraryRow kTextRows[] = {
    {"GetIString", GetIString},
    {"StripTextLocs", StripTextLocs},
    {"ToUpperCase", ToUpperCase},
    {"IsProfanity", IsProfanity},
    {"OpenScreenKeyboard", OpenScreenKeyboard},
    {"CloseScreenKeyboard", CloseScreenKeyboard},
    {"TriggerVirtualKeyboardCallback", TriggerVirtualKeyboardCallback},
    {"GetKeyBindingLocalizedString", GetKeyBindingLocalizedString},
    {"BindKey", BindKey},
    {"GetBinding", GetBinding},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetEngineTextRows() { return kTextRows; }
