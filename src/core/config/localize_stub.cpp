/*
 * Fixes the current language to row 0, "english", whatever is configured.
 */
#include "core/config/localize.h"

int Loc_GetCurrentLanguage() { return 0; }
const char* Loc_GetCurrentLanguageName() { return "english"; }
