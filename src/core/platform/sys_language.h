#pragma once
// The platform's language, as the file system's start takes it when none is configured.

// Not built yet: the language index of the platform client or the system locale, cached.
int Sys_GetPlatformLanguage();
