/*
 * Keeps the books of streamed image parts in one static RImageStreamState: making a part resident
 * adds its bytes to used, dropping it takes them off, and the budget checks compare that sum with
 * budget. R_GetImageStreamState hands out the state itself, so its holder can set limits and read
 * the upload log. The staging region has to be set before a destination is asked for, since its
 * size starts at zero.
 */
#include "render/resources/r_image_stream.h"

#include <zlib.h>

#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "database/db_pools.h"
#include "database/db_stream.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_staging.h"

// Not built yet: no GPU; parts count against a byte budget and each one made resident is
// recorded with a checksum of its bytes.
static RImageStreamState s_images;

RImageStreamState* R_GetImageStreamState() { return &s_images; }

void R_SetStreamingStagingBuffer(void* start, void* end) {
  s_images.staging = static_cast<uint8_t*>(start);
  s_images.stagingSize = static_cast<uint64_t>(static_cast<uint8_t*>(end) - static_cast<uint8_t*>(start));
}

void R_ResetImageStreaming() { s_images.uploadQueueFull = false; }

int R_GetImagePartCount(const GfxImage* image) {
  int count = 0;
  for (const GfxImageStreamPart& part : image->streamParts) count += part.width != 0;
  return count;
}

// The low 26 bits of sizeAndMips are a running total over the levels, so a level's own bytes are
// the difference from the level below: totals of 1000 and 5000 give level 1 4000. A total that
// does not grow gives 0 instead of wrapping.
static uint32_t R_PartOwnSize(const GfxImage* image, uint32_t level) {
  const uint32_t total = image->streamParts[level].sizeAndMips & 0x3FFFFFF;
  const uint32_t below = level ? image->streamParts[level - 1].sizeAndMips & 0x3FFFFFF : 0;
  return total > below ? total - below : 0;
}

// A budget of 0 means no limit, and a request that lands exactly on the limit fits. Priority -24
// may also use the reserve.
bool R_StreamAllocCheck(uint32_t size, int32_t fixedPriority) {
  if (!s_images.budget) return true;
  const uint64_t limit = s_images.budget + (fixedPriority == -24 ? s_images.reserve : 0);
  return s_images.used + size <= limit;
}

uint8_t* R_StreamPartDestination(uint32_t, uint32_t size) {
  if (size > s_images.stagingSize) {
    Com_Error(ERR_DROP, "Streamed texture of size %d is too large for the staging buffer, which has size %d.\n",
              static_cast<int>(size), static_cast<int>(s_images.stagingSize));
  }
  return s_images.staging;
}

bool R_StreamDropPart(GfxImage* image, uint32_t part) {
  if (s_images.refuseDrops) return false;
  // A part that is not loaded counts as dropped and leaves the totals alone, so a repeated drop
  // does not subtract twice.
  if (!DB_StreamIsPartLoaded(part)) return true;
  const uint32_t own = R_PartOwnSize(image, part / DB_STREAM_IMAGE_SLOTS);
  s_images.used = s_images.used > own ? s_images.used - own : 0;
  s_images.drops++;
  DB_StreamSetPartLoaded(part, false);
  return true;
}

bool R_StreamMakePartResident(GfxImage* image, uint32_t part, bool) {
  const uint32_t own = R_PartOwnSize(image, part / DB_STREAM_IMAGE_SLOTS);
  uint32_t crc = 0;
  const uint8_t* bytes = image->pixels;
  // The bytes are hashed when the whole part lies inside the staging region; otherwise the log
  // entry keeps checksum 0.
  if (bytes && bytes >= s_images.staging && bytes + own <= s_images.staging + s_images.stagingSize) {
    crc = static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes, own));
  }
  if (s_images.uploadCount < R_STREAM_UPLOAD_LOG_SIZE) s_images.uploads[s_images.uploadCount++] = {part, own, crc};
  s_images.used += own;
  DB_StreamSetPartLoaded(part, true);
  return true;
}

// Unlike R_StreamDropPart, this ignores refuseDrops and leaves the drops count as it is.
void R_StreamDropAllParts(GfxImage* image, bool) {
  const uint32_t index = DB_GetImageIndex(image);
  for (uint32_t level = 0; level < DB_STREAM_PARTS_PER_IMAGE; level++) {
    const uint32_t part = level * DB_STREAM_IMAGE_SLOTS + index;
    if (DB_StreamIsPartLoaded(part)) {
      const uint32_t own = R_PartOwnSize(image, level);
      s_images.used = s_images.used > own ? s_images.used - own : 0;
      DB_StreamSetPartLoaded(part, false);
    }
  }
}

bool R_StreamUploadQueueFull() { return s_images.uploadQueueFull; }

bool R_StreamGpuBudgetSpent() { return s_images.budget && s_images.used >= s_images.budget; }

bool R_StreamGpuMemoryCheck() { return true; }

void R_InitImageMipSelection(GfxImage*) { s_images.mipSelections++; }

