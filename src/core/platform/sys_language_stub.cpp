#include "core/platform/sys_language.h"

// Not built yet: always english until the platform client and the locale are asked.
int Sys_GetPlatformLanguage() { return 0; }
