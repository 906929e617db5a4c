#include "playerdata/live_storage_cs.h"

// Not built yet: no content-server client, so never ready and nothing starts.
bool LiveStorage_CS_IsReady(int) { return false; }
bool LiveStorage_CS_IsOperationActive(int, const char*) { return false; }
bool LiveStorage_CS_ListPublisherFiles(int, const LiveStorageCSListRequest*) { return false; }
bool LiveStorage_CS_DownloadPublisherFile(int, const LiveStorageCSDownloadRequest*) { return false; }
void LiveStorage_CS_ResetController(int) {}
