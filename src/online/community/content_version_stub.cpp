#include "online/community/content_version.h"

// Not built yet: no content is downloaded; the version is the protocol number.
int32_t Content_GetVersionStamp() { return 58; }
