/*
 * Packs a status word and a version byte into one 32-bit stamp.
 */
#include "online/community/content_version.h"

#include "online/community/ffotd.h"
#include "online/community/patch_streamer.h"

uint32_t Content_MakeStamp(uint32_t statusWord, uint32_t versionByte, bool top) {
  // Status 0x85 and version 0x112 with top set: the masks keep 5 and 0x12, giving 0x8512243A.
  return (top ? 0x80000000u : 0u) | (statusWord & 127u) << 24 | (versionByte & 0xFFu) << 16 | CONTENT_STAMP_BASE;
}

uint32_t Content_GetVersionStamp() {
  return Content_MakeStamp(PatchStreamer_GetStatusWord(), FFOTD_GetVersionOnline(), true);
}

uint32_t Content_GetVersionStampOffline() {
  return Content_MakeStamp(PatchStreamer_GetStatusWord(), FFOTD_GetVersion(), true);
}

uint32_t Content_GetServerStamp() {
  return Content_MakeStamp(PatchStreamer_GetStatusWord(), CONTENT_BUILD_NUMBER & 0xFFu, false);
}
