/*
 * Turns the platform client's language name, or failing that the system locale, into an index of
 * the language table. Sys_GetPlatformLanguage keeps its answer in s_sysLanguage, so a query has to
 * be registered before the first call to have an effect.
 */
#include "core/platform/sys_language.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/config/localize.h"

namespace {

// Marks the cache as empty: a language with this index would be looked up again on each call.
constexpr int SYS_LANGUAGE_UNKNOWN = 17;

struct SysLanguageGlobals {
  int cached = SYS_LANGUAGE_UNKNOWN;
  SysPlatformLanguageQuery platformQuery;
};
SysLanguageGlobals s_sysLanguage;

// ISO 639-1 codes and the English names the system's locale gives for them.
struct LocaleLanguage {
  const char* code;
  const char* englishName;
};
constexpr LocaleLanguage kLocaleLanguages[] = {
    {"ar", "Arabic"},    {"cs", "Czech"},      {"da", "Danish"},    {"de", "German"},   {"el", "Greek"},
    {"en", "English"},   {"es", "Spanish"},    {"fi", "Finnish"},   {"fr", "French"},   {"hu", "Hungarian"},
    {"it", "Italian"},   {"ja", "Japanese"},   {"ko", "Korean"},    {"nb", "Norwegian"}, {"nl", "Dutch"},
    {"no", "Norwegian"}, {"pl", "Polish"},     {"pt", "Portuguese"}, {"ru", "Russian"}, {"sv", "Swedish"},
    {"tr", "Turkish"},   {"uk", "Ukrainian"},  {"zh", "Chinese"},
};

// The system's default locale as POSIX orders its variables.
const char* SystemLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    // An empty variable counts as unset, so an empty LC_ALL lets LC_MESSAGES decide.
    if (value && value[0]) return value;
  }
  return nullptr;
}

}  // namespace

const char* Sys_LocaleLanguageName(const char* locale) {
  if (!locale) return nullptr;
  // "language[_territory][.codeset][@modifier]": the language is the letters before the rest.
  const size_t length = strcspn(locale, "_.@");
  for (const LocaleLanguage& l : kLocaleLanguages) {
    // Both lengths must agree: "de_DE.UTF-8" is cut to 2 letters and matches "de", while "deu" has
    // 3 and matches nothing.
    if (strlen(l.code) == length && strncmp(locale, l.code, length) == 0) return l.englishName;
  }
  return nullptr;
}

void Sys_SetPlatformLanguageQuery(SysPlatformLanguageQuery query) { s_sysLanguage.platformQuery = query; }

int Sys_GetPlatformLanguage() {
  if (s_sysLanguage.cached != SYS_LANGUAGE_UNKNOWN) return s_sysLanguage.cached;
  const char* platformName = s_sysLanguage.platformQuery ? s_sysLanguage.platformQuery() : nullptr;
  // Stays the result when the lookup below writes nothing.
  int index = 0;
  if (platformName && platformName[0]) {
    Loc_LanguageFromPlatformName(platformName, &index);
  } else {
    Loc_LanguageFromName(Sys_LocaleLanguageName(SystemLocale()), &index);
  }
  s_sysLanguage.cached = index;
  return index;
}
