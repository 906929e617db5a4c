#include "playerdata/live_storage_download.h"

// Not built yet: no download runs.
uint32_t LiveStorage_DownloadProgress(int) { return 0; }
uint32_t LiveStorage_DownloadProgress(int, uint32_t* received, uint32_t* second) {
  if (received) *received = 0;
  if (second) *second = 0;
  return 0;
}
