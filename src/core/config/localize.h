#pragma once
// Localization: the languages and the translation of texts.

// Not built yet: the index of the language in use (0 english).
int Loc_GetCurrentLanguage();
// Not built yet: the name of the language in use ("english").
const char* Loc_GetCurrentLanguageName();
