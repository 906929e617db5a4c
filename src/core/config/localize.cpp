/*
 * Selects the game's language and translates keys, with helpers for decoding characters and
 * grouping digits. The current language is held by a configuration variable, and Loc_SetLanguage
 * keeps the Asian and right-to-left flags in step with it. Loc_RegisterDvars has to run before
 * Loc_InitLanguage, which looks for language zone files and falls back to other languages when the
 * chosen one has none. Translations come from localize assets or from a replacement lookup, and
 * several functions fall back to copies in static buffers that later calls overwrite.
 */
#include "core/config/localize.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/config/localize_local.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_paths.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "online/platform/steam_apps.h"
#include "render/resources/r_utf8.h"

constexpr uint32_t LOC_ASSET_TYPE_LOCALIZE = 37;
constexpr uint32_t LOC_LANGUAGE_DVAR_FLAGS = 0x6000;
constexpr int LOC_GLYPH_COUNT = 128;
constexpr int LOC_THOUSANDS_WORK_CHARS = 127;

struct LocLanguage {
  const char* name;
  const char* code;
  const char* twoLetterCode;
  const char* locale;
};

// A row's position is the language number held in the variable, and Loc_UpdateLanguageFlags and
// Loc_UsesDecimalComma test such numbers directly. New rows belong at the end; one inserted
// earlier would shift the meaning of those tests.
static const LocLanguage s_languages[LOC_LANGUAGE_COUNT] = {
    {"english", "eng", "en", "en-US"},
    {"french", "fra", "fr", "fr"},
    {"german", "deu", "de", "de"},
    {"italian", "ita", "it", "it"},
    {"spanish", "spa", "es", "es"},
    {"russian", "rus", "ru", "ru"},
    {"polish", "pol", "pl", "pl"},
    {"portuguese", "por", "pt", "pt-BR"},
    {"japanese_full", "jpf", "ja", "ja"},
    {"japanese_partial", "jpp", "jp", "ja"},
    {"traditional_chinese", "tch", "zh", "zh-Hant"},
    {"simplified_chinese", "sch", "zh", "zh-Hans"},
    {"arabic", "ara", "ar", "ar"},
    {"czech", "cze", "cs", "cs"},
    {"spanishna", "sna", "es", "es-MX"},
    {"korean", "kor", "ko", "ko"},
    {"english_safe", "ens", "en", "en-US"},
};

struct LocPlatformAlias {
  const char* platformName;
  const char* tableName;
};

static const LocPlatformAlias s_platformAliases[] = {
    {"arabic", "english_safe"},          {"brazilian", "portuguese"},
    {"japanese", "japanese_partial"},    {"koreana", "korean"},
    {"schinese", "simplified_chinese"},  {"tchinese", "traditional_chinese"},
};

struct LocGlobals {
  int startLanguage;
  uint32_t asian;
  uint32_t rightToLeft;
  // Each flag is 0 or 1, which lets Loc_CountAvailableLanguages simply add them up.
  uint8_t available[LOC_LANGUAGE_COUNT];
  char translateCopy[LOC_TEXT_SIZE];  // Loc_TranslateWithCopy
  char sharedCopy[LOC_TEXT_SIZE];     // Loc_TranslateOrCopy, UI_SafeLocalizeTextMessage
  char glyphs[LOC_GLYPH_COUNT][3];
  // When null, zone files are looked for under the base path.
  const char* zoneRoot;
  const char* (*lookup)(const char* key);
};

static LocGlobals s_loc;

// Entry N is the bytes 0xC2 and N; entry 0 is 0xC2 alone.
static bool Loc_BuildGlyphs() {
  for (int n = 0; n < LOC_GLYPH_COUNT; n++) {
    s_loc.glyphs[n][0] = static_cast<char>(0xC2);
    s_loc.glyphs[n][1] = static_cast<char>(n);
    s_loc.glyphs[n][2] = 0;
  }
  return true;
}

const char* Loc_GlyphEntry(unsigned char byte) {
  // The static initializer fills the table on the first call and, by the rules of C++, only once
  // even if threads race to it.
  static const bool built = Loc_BuildGlyphs();
  (void)built;
  // The mask keeps the index within the 128 entries: byte 0x90 takes entry 16.
  return s_loc.glyphs[byte & 127];
}

// Languages

static const LocLanguage& Loc_Row(int index) {
  // A number out of range falls back to row 0, English, so the name, code and locale getters never
  // read outside the table.
  return s_languages[index >= 0 && index < LOC_LANGUAGE_COUNT ? index : 0];
}

int Loc_GetCurrentLanguage() { return Dvar_GetIntByHash(LOC_DVAR_LANGUAGE); }
const char* Loc_GetCurrentLanguageName() { return Loc_Row(Loc_GetCurrentLanguage()).name; }
const char* Loc_GetCurrentLanguageCode() { return Loc_Row(Loc_GetCurrentLanguage()).code; }
const char* Loc_GetCurrentLocale() { return Loc_Row(Loc_GetCurrentLanguage()).locale; }
const char* Loc_GetLanguageName(int index) { return Loc_Row(index).name; }

// The index is written in either case: an unknown or null name gives false and 0, the number of
// English.
bool Loc_LanguageFromName(const char* name, int* index) {
  for (int i = 0; i < LOC_LANGUAGE_COUNT; i++) {
    if (name && !I_stricmp(name, s_languages[i].name)) {
      *index = i;
      return true;
    }
  }
  *index = 0;
  return false;
}

// Names with an alias are replaced before the table search, and others are tried as they are:
// "koreana" becomes "korean" and gives 15, while "french" matches directly and gives 1.
bool Loc_LanguageFromPlatformName(const char* name, int* index) {
  for (const LocPlatformAlias& alias : s_platformAliases) {
    if (name && !I_stricmp(name, alias.platformName)) {
      name = alias.tableName;
      break;
    }
  }
  return Loc_LanguageFromName(name, index);
}

bool Loc_IsAsianLanguage() { return s_loc.asian != 0; }
bool Loc_IsRightToLeft() { return s_loc.rightToLeft != 0; }

bool Loc_IsLanguageAvailable(int index) {
  return index >= 0 && index < LOC_LANGUAGE_COUNT && s_loc.available[index];
}

int Loc_CountAvailableLanguages() {
  int count = 0;
  for (uint8_t flag : s_loc.available) count += flag;
  return count;
}

bool Loc_IsLanguageChoiceAllowed() {
  // There is a choice only when Arabic and at least one other language are available.
  return s_loc.available[LOC_LANGUAGE_ARABIC] && Loc_CountAvailableLanguages() > 1;
}

bool Loc_ShouldPromptForLanguage() { return false; }
bool Loc_ShouldShowSubtitlesOption() { return true; }

void Loc_SetStartLanguage(int index) { s_loc.startLanguage = index; }
int Loc_GetStartLanguage() { return s_loc.startLanguage; }

static void Loc_UpdateLanguageFlags(int language) {
  // Both Japanese rows, both Chinese rows and Korean.
  s_loc.asian = language == 8 || language == 9 || language == 10 || language == 11 ||
                language == 15;
  s_loc.rightToLeft = language == LOC_LANGUAGE_ARABIC;
}

// The language variable with the flags that follow it.
static void Loc_SetLanguage(int language) {
  Dvar_SetInt(Dvar_FindByHash(LOC_DVAR_LANGUAGE), language);
  Loc_UpdateLanguageFlags(language);
}

void Loc_RegisterDvars() {
  // startLanguage is the default here, so Loc_SetStartLanguage has an effect on the variable only
  // when called earlier.
  Dvar_RegisterInt(LOC_DVAR_LANGUAGE, "", s_loc.startLanguage, 0, LOC_LANGUAGE_COUNT - 1,
                   LOC_LANGUAGE_DVAR_FLAGS);
  Dvar_RegisterBool(LOC_DVAR_ENABLED, "", true, DVAR_LATCH);
  Dvar_RegisterBool(LOC_DVAR_LOW_VIOLENCE, "", SteamApps_BIsLowViolence(), DVAR_INIT);
  const char* gameLanguage = SteamApps_GetCurrentGameLanguage();
  Dvar_RegisterBool(LOC_DVAR_ARABIC_GAME, "", gameLanguage && !strcmp(gameLanguage, "arabic"),
                    DVAR_INIT);
  // The flags follow the variable's actual value, which need not be the default just passed.
  Loc_UpdateLanguageFlags(Loc_GetCurrentLanguage());
}

// Tests the current language only, through the code in the file name; to ask about another
// language, the caller has to switch to it first.
bool Loc_LanguageZoneExists() {
  char name[64];
  I_snprintf(name, sizeof(name), LOC_LANGUAGE_ZONE_FORMAT, Loc_GetCurrentLanguageCode());
  char path[3 * SYS_PATH_SIZE];
  if (s_loc.zoneRoot) {
    char relative[2 * SYS_PATH_SIZE];
    Sys_BuildRelativePath(relative, sizeof(relative), LOC_LANGUAGE_ZONE_FOLDER, name, "");
    I_snprintf(path, sizeof(path), "%s/%s", s_loc.zoneRoot, relative);
  } else {
    Sys_BuildBasePath(path, sizeof(path), LOC_LANGUAGE_ZONE_FOLDER, name, "");
  }
  return Sys_FileExists(path);
}

// Switches to each language in turn, tests for its zone file and then restores the variable. The
// base folders are not rebuilt after the restore, which is why Loc_InitLanguage calls
// Sys_InitBaseFolders again right afterwards.
void Loc_ScanAvailableLanguages() {
  int current = Loc_GetCurrentLanguage();
  for (int i = 0; i < LOC_LANGUAGE_COUNT; i++) {
    Loc_SetLanguage(i);
    Sys_InitBaseFolders();
    // A flag already set is kept, so a repeated scan can add languages but not take them away.
    if (!s_loc.available[i]) s_loc.available[i] = Loc_LanguageZoneExists();
  }
  Loc_SetLanguage(current);
}

static bool Loc_TryCurrentLanguage() {
  int language = Loc_GetCurrentLanguage();
  if (Loc_IsLanguageAvailable(language)) return true;
  // The range test also protects the write to available below.
  if (language < 0 || language >= LOC_LANGUAGE_COUNT || !Loc_LanguageZoneExists()) return false;
  s_loc.available[language] = 1;
  return true;
}

// Tries the current language first, then spanishna if that was Spanish, then each row in table
// order, and settles on English even if no zone file was found. The base folders are rebuilt after
// every switch, before the test that follows it.
void Loc_InitLanguage() {
  Loc_ScanAvailableLanguages();
  Sys_InitBaseFolders();
  Sys_SetBaseFolder(LOC_CLEARED_BASE_FOLDER, "");
  if (Loc_TryCurrentLanguage()) return;
  if (Loc_GetCurrentLanguage() == LOC_LANGUAGE_SPANISH) {
    Loc_SetLanguage(LOC_LANGUAGE_SPANISHNA);
    Sys_InitBaseFolders();
    if (Loc_TryCurrentLanguage()) return;
  }
  for (int i = 0; i < LOC_LANGUAGE_COUNT; i++) {
    Loc_SetLanguage(i);
    Sys_InitBaseFolders();
    if (Loc_TryCurrentLanguage()) {
      // Only the fallback search changes the start language; a success further up leaves it as it
      // was.
      s_loc.startLanguage = i;
      return;
    }
    s_loc.available[i] = 0;
  }
  Loc_SetLanguage(LOC_LANGUAGE_ENGLISH);
  s_loc.startLanguage = LOC_LANGUAGE_ENGLISH;
  s_loc.asian = 0;
  s_loc.rightToLeft = 0;
  Sys_InitBaseFolders();
}

// Translation

bool Loc_IsEnabled() { return Dvar_GetBoolByHash(LOC_DVAR_ENABLED); }

const char* Loc_FindTranslation(const char* key) {
  // A lookup that has been set replaces the assets completely; its null is not followed by an
  // asset search.
  if (s_loc.lookup) return s_loc.lookup(key);
  // The localize asset's first field is its translated text; an empty one is a translation
  // too (a key shown as nothing), not a missing one.
  const void* header = DB_FindXAssetHeader(LOC_ASSET_TYPE_LOCALIZE, key, 0);
  return header ? *static_cast<const char* const*>(header) : nullptr;
}

// Returns null only for a key of two or more characters without translation. An empty key, or any
// key while localization is off, comes back as the caller's own pointer.
const char* Loc_Translate(const char* key) {
  if (!Loc_IsEnabled() || !key[0]) return key;
  if (key[1]) return Loc_FindTranslation(key);
  unsigned char c = static_cast<unsigned char>(key[0]);
  return c < 128 ? key : Loc_GlyphEntry(c);
}

// Null never comes back, but the result may be the key pointer itself, the translation or the
// static copy, so it should not be taken for storage of its own. The copy lasts until the next key
// without translation.
const char* Loc_TranslateWithCopy(const char* key) {
  const char* translation = Loc_Translate(key);
  if (translation) return translation;
  I_strncpy(s_loc.translateCopy, key, LOC_TEXT_SIZE);
  return s_loc.translateCopy;
}

char* Loc_SharedCopyBuffer() { return s_loc.sharedCopy; }

const char* Loc_TranslateOrCopy(const char* text) {
  // The leading control byte marks the text as literal: it is dropped, and the rest is copied
  // without a lookup.
  if (text[0] == LOC_CTRL_LITERAL) {
    I_strncpy(s_loc.sharedCopy, text + 1, LOC_TEXT_SIZE);
    return s_loc.sharedCopy;
  }
  const char* translation = Loc_Translate(text);
  if (translation) return translation;
  I_strncpy(s_loc.sharedCopy, text, LOC_TEXT_SIZE);
  return s_loc.sharedCopy;
}

// Characters

int Loc_DecodeChar(const char* text, int* length) {
  int c = R_DecodeUtf8Char(text, length);
  // A sequence that cannot be decoded gives character 0 and length 1, so a reader moves on by one
  // byte instead of standing still.
  if (c >= 0) return c;
  *length = 1;
  return 0;
}

int Loc_ReadChar(const char** cursor) {
  int length = 1;
  int c = Loc_DecodeChar(*cursor, &length);
  *cursor += length;
  return c;
}

int Loc_CountPrintableChars(const char* text) {
  if (!text) return 0;
  int count = 0;
  while (*text) {
    // Color codes and line breaks take no place in the count, and a character of several bytes
    // counts once.
    if (I_IsColorString(text)) {
      text += 2;
    } else if (*text == '\n' || *text == '\r') {
      text++;
    } else {
      Loc_ReadChar(&text);
      count++;
    }
  }
  return count;
}

static bool Loc_UsesDecimalComma(int language) {
  // French to Portuguese, then Arabic and Czech; spanishna (14) keeps the decimal point.
  return (language >= 1 && language <= 7) || language == 12 || language == 13;
}

// The number has to use the current language's decimal mark already, as that mark shows where the
// integer part ends. The text is built in work first, so output may be the same buffer as number.
void Loc_FormatThousands(const char* number, char* output, int size) {
  bool comma = Loc_UsesDecimalComma(Loc_GetCurrentLanguage());
  char decimalMark = comma ? ',' : '.';
  char separator = comma ? '.' : ',';
  const char* mark = strchr(number, decimalMark);
  int integerLength = mark ? static_cast<int>(mark - number) : static_cast<int>(strlen(number));
  char work[LOC_THOUSANDS_WORK_CHARS + 1];
  int length = 0;
  for (int i = 0; number[i] && length < LOC_THOUSANDS_WORK_CHARS; i++) {
    work[length++] = number[i];
    int following = integerLength - i - 1;
    // A separator goes wherever a multiple of three integer digits follows: in "1234567.89" that
    // is after the 1 (6 follow) and after the 4 (3 follow), which gives "1,234,567.89" in English.
    // The sign is excluded, or "-123" would become "-,123". Past the decimal mark the count is
    // negative, so fractions stay ungrouped.
    if (number[i] != '-' && following > 0 && following % 3 == 0 &&
        length < LOC_THOUSANDS_WORK_CHARS) {
      work[length++] = separator;
    }
  }
  work[length] = 0;
  I_snprintf(output, size, "%s", work);
}

// Tests

void Loc_SetZoneRootForTest(const char* root) { s_loc.zoneRoot = root; }

void Loc_SetTranslationSourceForTest(const char* (*lookup)(const char* key)) {
  s_loc.lookup = lookup;
}

// The zone root, the replacement lookup and the language variable stay as they are; a test that
// changed them has to restore them itself.
void Loc_ResetForTest() {
  memset(s_loc.available, 0, sizeof(s_loc.available));
  s_loc.startLanguage = 0;
  s_loc.asian = 0;
  s_loc.rightToLeft = 0;
  Loc_ResetMessageBuffers();
}
