// The Engine library's localization rows: keys translated with parameters and key bindings,
// texts marked as already localized, the language questions, the languages a player may pick,
// thousands separators and player ids as hexadecimal texts.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/config/localize.h"
#include "net/net_adr.h"
#include "ui/lui/lui_engine_settings.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_bindings.h"

namespace {

constexpr char LUI_LITERAL_BEGIN = 0x1F;
constexpr char LUI_LITERAL_END = 0x1E;
constexpr int LUI_THOUSANDS_SIZE = 128;
// A number text whose separators could overflow the 128-byte result is given back unchanged.
constexpr size_t LUI_THOUSANDS_MAX_DIGITS = 96;
constexpr int LUI_LANGUAGE_KEY_SIZE = 64;

const char* SkipAt(const char* key) { return key[0] == '@' ? key + 1 : key; }

// Whether the whole text reads as a number, as the scripts pass numbers in texts.
bool IsNumericText(const char* text) {
  const char c = text[0] == '-' || text[0] == '+' ? text[1] : text[0];
  if (!(c >= '0' && c <= '9') && c != '.') return false;
  char* end = nullptr;
  strtod(text, &end);
  return end && *end == '\0';
}

void PushMarked(lua_State* L, const char* text) {
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  luaL_addchar(&buffer, LUI_LITERAL_BEGIN);
  luaL_addstring(&buffer, text);
  luaL_addchar(&buffer, LUI_LITERAL_END);
  luaL_pushresult(&buffer);
}

// A parameter's text: numbers as the rows print them, texts translated unless they are numbers
// or already localized.
const char* ParameterText(lua_State* L, int index, char* number) {
  const int type = lua_type(L, index);
  if (type == LUA_TNUMBER) {
    LUI_FormatNumberText(static_cast<float>(lua_tonumber(L, index)), number, LUI_NUMBER_TEXT_SIZE);
    return number;
  }
  if (type != LUA_TSTRING) {
    // Without the caller's position: the message is the row's own.
    lua_pushfstring(L, "Engine.Localize: expecting a string or number for argument %d", index);
    lua_error(L);
  }
  const char* value = lua_tostring(L, index);
  if (value[0] == LUI_LITERAL_BEGIN || IsNumericText(value)) return value;
  const char* translation = Loc_Translate(value);
  return translation ? translation : value;
}

int UiClient() {
  int client, controller;
  LUI_GetClientAndController(&client, &controller);
  return client;
}

// The translation with its parameters into out (at most LOC_TEXT_SIZE - 1 characters), giving
// the length.
int SubstituteArguments(lua_State* L, int count, const char* translation, char* out) {
  char numbers[LOC_MAX_PARAMS][LUI_NUMBER_TEXT_SIZE];
  char unused[LUI_NUMBER_TEXT_SIZE];
  LocParams params;
  params.count = 0;
  for (int index = 2; index <= count; index++) {
    // Beyond nine the markers run out: the further arguments are checked and not used.
    const bool used = params.count < LOC_MAX_PARAMS;
    const char* value = ParameterText(L, index, used ? numbers[params.count] : unused);
    if (used) params.texts[params.count++] = value;
  }
  return Loc_SubstituteParams(translation, &params, out, LOC_TEXT_SIZE);
}

int Localize(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1) LUI_RaiseEmptyError(L);
  const char* key = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr;
  if (!key) {
    LUI_CheckStringArg(L, 1);
    key = LUI_ToStringArg(L, 1);
  }
  key = SkipAt(key);
  if (key[0] == LUI_LITERAL_BEGIN) {
    lua_pushstring(L, key);
    return 1;
  }
  const char* translation = Loc_Translate(key);
  // The text is built between its two marks, so that it is pushed without another copy.
  char marked[LOC_TEXT_SIZE + 2];
  marked[0] = LUI_LITERAL_BEGIN;
  int length;
  if (translation && count > 1) {
    length = SubstituteArguments(L, count, translation, marked + 1);
    // Without a group the key-name pass would only copy the text, already within its size.
    if (UI_HasKeyBindingGroup(marked + 1)) {
      const int client = UiClient();
      if (client != -1) {
        char substituted[LOC_TEXT_SIZE];
        memcpy(substituted, marked + 1, static_cast<size_t>(length) + 1);
        length = UI_ReplaceKeyBindings(client, substituted, marked + 1, LOC_TEXT_SIZE);
      }
    }
  } else {
    const char* text = translation ? translation : key;
    const int client = UiClient();
    if (client == -1) {
      PushMarked(L, text);
      return 1;
    }
    length = UI_ReplaceKeyBindings(client, text, marked + 1, LOC_TEXT_SIZE);
  }
  marked[length + 1] = LUI_LITERAL_END;
  lua_pushlstring(L, marked, static_cast<size_t>(length) + 2);
  return 1;
}

int LocalizeLong(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckStringArg(L, 1);
  const char* key = LUI_ToStringArg(L, 1);
  if (!key) return LUI_Stub_PushNil(L);
  key = SkipAt(key);
  const char* translation = Loc_Translate(key);
  lua_pushstring(L, translation ? translation : key);
  return 1;
}

int MarkLocalized(lua_State* L) {
  if (lua_gettop(L) < 1 || lua_type(L, 1) != LUA_TSTRING) LUI_RaiseEmptyError(L);
  PushMarked(L, lua_tostring(L, 1));
  return 1;
}

int IsRightToLeftLanguage(lua_State* L) {
  LUI_PushBool(L, Loc_IsRightToLeft());
  return 1;
}

int IsAsianLanguage(lua_State* L) {
  LUI_PushBool(L, Loc_IsAsianLanguage());
  return 1;
}

int ShouldPromptForLanguage(lua_State* L) {
  LUI_PushBool(L, Loc_ShouldPromptForLanguage());
  return 1;
}

int ShouldShowSubtitlesOption(lua_State* L) {
  LUI_PushBool(L, Loc_ShouldShowSubtitlesOption());
  return 1;
}

int IsLanguageChoiceAllowed(lua_State* L) {
  LUI_PushBool(L, Loc_IsLanguageChoiceAllowed() && Loc_CountAvailableLanguages() > 1);
  return 1;
}

int GetSupportedLanguages(lua_State* L) {
  lua_createtable(L, LOC_LANGUAGE_COUNT, 0);
  int row = 0;
  for (int language = 0; language < LOC_LANGUAGE_COUNT; language++) {
    if (!Loc_IsLanguageAvailable(language)) continue;
    char key[LUI_LANGUAGE_KEY_SIZE];
    snprintf(key, sizeof(key), "MENU_%s", Loc_GetLanguageName(language));
    lua_createtable(L, 0, 2);
    LUI_PushString(L, Loc_Translate(key));
    lua_setfield(L, -2, "name");
    LUI_PushInt(L, language);
    lua_setfield(L, -2, "id");
    lua_rawseti(L, -2, ++row);
  }
  return 1;
}

int SetLanguage(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUI_CheckNumberArg(L, 1);
  return 0;
}

int InsertNumericDelimiters(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckStringArg(L, 1);
  const char* number = LUI_ToStringArg(L, 1);
  if (strlen(number) > LUI_THOUSANDS_MAX_DIGITS) {
    lua_pushstring(L, number);
    return 1;
  }
  char text[LUI_THOUSANDS_SIZE];
  Loc_FormatThousands(number, text, sizeof(text));
  lua_pushstring(L, text);
  return 1;
}

int PlatformXUIDToHexXUID(lua_State* L) {
  LUI_CheckArgCountAtLeast(L, 1);
  LUI_CheckStringArg(L, 1);
  uint64_t id = 0;
  Com_HexStringToXuid(LUI_ToStringArg(L, 1), &id);
  char text[24];
  snprintf(text, sizeof(text), "%" PRIx64, id);
  lua_pushstring(L, text);
  return 1;
}

const LUILibraryRow kLocalizeRows[] = {
    {"Localize", Localize},
    {"LocalizeLong", LocalizeLong},
    {"MarkLocalized", MarkLocalized},
    {"IsRightToLeftLanguage", IsRightToLeftLanguage},
    {"IsAsianLanguage", IsAsianLanguage},
    {"ShouldPromptForLanguage", ShouldPromptForLanguage},
    {"IsLanguageChoiceAllowed", IsLanguageChoiceAllowed},
    {"ShouldShowSubtitlesOption", ShouldShowSubtitlesOption},
    {"GetSupportedLanguages", GetSupportedLanguages},
    {"SetLanguage", SetLanguage},
    {"InsertNumericDelimiters", InsertNumericDelimiters},
    {"PlatformXUIDToHexXUID", PlatformXUIDToHexXUID},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetEngineLocalizeRows() { return kLocalizeRows; }
