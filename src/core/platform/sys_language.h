#pragma once
// The platform's language, as the file system's start takes it when none is configured.

// The language index: the platform client's current game language when it reports one, else the
// system locale's language; a name the language table does not know gives 0. Cached once known.
int Sys_GetPlatformLanguage();

// The platform client's current game language name, or null (set by the engine's start: the
// platform client lives above this layer).
using SysPlatformLanguageQuery = const char* (*)();
void Sys_SetPlatformLanguageQuery(SysPlatformLanguageQuery query);

// The English name of a locale text's language ("de_DE.UTF-8" -> "German"), or null for "C",
// "POSIX", an empty text or a language the table lacks.
const char* Sys_LocaleLanguageName(const char* locale);
