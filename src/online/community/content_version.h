#pragma once
// The content version that connecting clients must match.

#include <cstdint>

// Not built yet: the content-version word.
int32_t Content_GetVersionStamp();
