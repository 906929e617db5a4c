#include "online/community/content_version.h"

// Not built yet: no content-version record is ever set.
int Content_GetVersionMajor() { return 0; }
int Content_GetVersionMinor() { return 0; }
