#include "playerdata/live_storage.h"

// Not built yet: the match record is not written.
void LiveStorage_UploadMatchRecord(int) {}
