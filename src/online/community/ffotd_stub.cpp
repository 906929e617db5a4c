/*
 * Answers content-of-the-day queries with fixed values: no fast file size, the caller's seed as
 * the checksum, and a version that depends only on the session kind.
 */
#include "online/community/ffotd.h"

#include "online/platform/live_main.h"
#include "online/platform/online_net.h"

// Not built yet: nothing is downloaded.
uint32_t ContentOfTheDay_GetFastFileSize() { return 0; }
uint32_t FFOTD_GetChecksum(uint32_t seed) { return seed; }
uint32_t FFOTD_GetVersionOnline() {
  return Live_IsSystemLink() || !Live_IsOnlineGame() ? FFOTD_VERSION_NOT_APPLICABLE : FFOTD_VERSION_NONE_LOADED;
}
uint32_t FFOTD_GetVersion() { return FFOTD_VERSION_NOT_APPLICABLE; }
void FFOTD_ResetDownload() {}
