/*
 * Fetches one JPEG through the publisher content server in two chained steps, a listing and a
 * download, and makes a render image of it. IOTD_StartDownload sends the listing, OnListed takes
 * the file's id and size from the answer and starts the download, and OnDownloaded checks the body
 * and decodes it. The steps share s_iotd, where iotdExpected says the image may still come and
 * iotdLoaded that its bytes are in. IOTD_AllocBuffers has to run before the listing answers,
 * because OnListed gives up for good without a JPEG buffer.
 */
#include "online/community/iotd.h"

#include <cstdio>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "online/community/content_of_the_day.h"
#include "online/community/ffotd.h"
#include "online/community/publisher_file_streamer.h"
#include "online/platform/live_queries.h"
#include "online/services/qv_content_results.h"
#include "render/resources/r_image_jpeg.h"

namespace {

constexpr int IOTD_NAME_SIZE = 64;

// Static storage lets the buffers, the name and the request records outlive the functions that
// pass their addresses to the content server.
struct IotdGlobals {
  uint8_t jpegStore[IOTD_FILE_SIZE];
  uint8_t decodeStore[IOTD_DECODE_SIZE];
  uint8_t* jpeg;
  void* decode;
  // A failure, a refused request or IOTD_Cancel clears this, and only IOTD_ResetForTest sets it
  // again.
  uint8_t iotdExpected = 1;
  uint8_t iotdLoaded;
  uint8_t iotdNeedsImage = 1;
  uint32_t iotdSize;
  uint32_t iotdAttempts;
  uint32_t iotdLastAttemptMs;
  qvContentFileInfo info;
  uint32_t resultCount;
  char name[IOTD_NAME_SIZE];
  LiveStorageCSListRequest list;
  LiveStorageCSDownloadRequest download;
  uint32_t (*clock)();
};
IotdGlobals s_iotd;

uint32_t Now() { return s_iotd.clock ? s_iotd.clock() : Sys_GetTimeMs(); }
const PublisherFilesContentServer& Server() { return PublisherFiles_ContentServer(); }
bool Enabled() { return Dvar_GetBoolByHash(IOTD_DVAR_ENABLED); }

void OnDownloaded(int, uint64_t, uint32_t size) {
  if (!s_iotd.iotdExpected || s_iotd.iotdLoaded) return;
  // A body of another length than the listing's is not the listed image.
  const uint32_t expected = s_iotd.iotdSize ? s_iotd.iotdSize : size;
  // The buffers may have been forgotten during the transfer, so they are tested again here. With
  // no listed size, expected equals size and only the zero and capacity tests limit the length.
  if (!s_iotd.jpeg || !s_iotd.decode || size == 0 || size != expected || size > IOTD_FILE_SIZE) {
    s_iotd.iotdExpected = 0;
    return;
  }
  s_iotd.iotdSize = size;
  // The bytes count as loaded even when decoding fails; iotdNeedsImage then stays as it was.
  s_iotd.iotdLoaded = 1;
  if (Image_CreateFromJpegData(IOTD_IMAGE_NAME, s_iotd.jpeg, size, s_iotd.decode, IOTD_DECODE_SIZE)) {
    s_iotd.iotdNeedsImage = 0;
  }
}

void OnDownloadFailed(int, uint32_t) { s_iotd.iotdExpected = 0; }

void OnListed(int controller, uint16_t) {
  if (!s_iotd.iotdExpected || s_iotd.iotdLoaded) return;
  s_iotd.iotdSize = s_iotd.info.fileSize;
  // An image larger than the buffer is refused before anything is copied.
  if (s_iotd.resultCount != 1 || !s_iotd.jpeg || s_iotd.iotdSize > IOTD_FILE_SIZE) {
    s_iotd.iotdSize = 0;
    s_iotd.iotdExpected = 0;
    return;
  }
  LiveStorageCSDownloadRequest& d = s_iotd.download;
  d = {};
  d.fileId = s_iotd.info.fileId;
  d.size = s_iotd.iotdSize;
  d.buffer = s_iotd.jpeg;
  // A listed size of 0 means unknown and offers all 128000 bytes; a listed 90000 offers exactly
  // 90000.
  d.bufferSize = s_iotd.iotdSize ? s_iotd.iotdSize : IOTD_FILE_SIZE;
  d.info = &s_iotd.info;
  d.onDone = OnDownloaded;
  d.onFailure = OnDownloadFailed;
  if (!Server().download(controller, &d)) s_iotd.iotdExpected = 0;
}

void OnListFailed(int, uint16_t, uint32_t) { s_iotd.iotdExpected = 0; }

}  // namespace

// True means there is nothing to wait for, not that an image exists: disabled and given up count
// too.
bool IOTD_IsReady() { return !Enabled() || s_iotd.iotdLoaded || !s_iotd.iotdExpected; }

void IOTD_StartDownload(int controller) {
  if (!Enabled() || s_iotd.iotdLoaded || !s_iotd.iotdExpected) return;
  // There is one list and one download record, so a new attempt must not overwrite them while
  // either operation runs.
  if (Server().isOperationActive(controller, "listpublisherfiles") ||
      Server().isOperationActive(controller, "downloadpublisherfile") || !Server().isReady(controller)) {
    return;
  }
  if (s_iotd.iotdAttempts > 0) {
    if (!Dvar_GetBoolByHash(IOTD_DVAR_RETRIES)) return;
    // Unsigned subtraction survives a clock wrap: from 4294967000 to 704 is 1000 ms, so 1 second.
    const uint32_t seconds = (Now() - s_iotd.iotdLastAttemptMs) / 1000;
    if (!Live_BackoffReached(seconds, s_iotd.iotdAttempts, CONTENT_OF_THE_DAY_BACKOFF_CAP_S)) return;
  }
  s_iotd.iotdAttempts++;
  s_iotd.iotdLastAttemptMs = Now();
  s_iotd.resultCount = 0;
  s_iotd.info.reset();
  snprintf(s_iotd.name, sizeof(s_iotd.name), "iotd-%s.jpg", Loc_GetCurrentLanguageName());
  LiveStorageCSListRequest& l = s_iotd.list;
  l = {};
  l.category = IOTD_CATEGORY;
  l.info = &s_iotd.info;
  l.maxResults = 1;
  l.resultCount = &s_iotd.resultCount;
  l.offset = 0;
  l.fileName = s_iotd.name;
  l.onSuccess = OnListed;
  l.onFailure = OnListFailed;
  if (!Server().list(controller, &l)) s_iotd.iotdExpected = 0;
}

void IOTD_GetBuffers(uint8_t** jpeg, uint32_t* jpegSize, void** decode, uint32_t* decodeSize) {
  if (jpeg) *jpeg = s_iotd.jpeg;
  if (jpegSize) *jpegSize = s_iotd.iotdSize ? s_iotd.iotdSize : IOTD_FILE_SIZE;
  if (decode) *decode = s_iotd.decode;
  if (decodeSize) *decodeSize = IOTD_DECODE_SIZE;
}

bool IOTD_NeedsImage() { return s_iotd.iotdNeedsImage != 0; }
void IOTD_SetNeedsImage(bool needs) { s_iotd.iotdNeedsImage = needs ? 1 : 0; }

// The two buffers live in the module for the whole run; forgetting them only hides them, so a
// transfer still writing into the JPEG buffer never writes into freed memory.
void IOTD_AllocBuffers() {
  if (!s_iotd.jpeg) s_iotd.jpeg = s_iotd.jpegStore;
  if (!s_iotd.decode) s_iotd.decode = s_iotd.decodeStore;
}

void IOTD_ForgetBuffers() {
  s_iotd.jpeg = nullptr;
  s_iotd.decode = nullptr;
}

// A running transfer is not stopped; its callback finds the flag clear and changes nothing.
void IOTD_Cancel() { s_iotd.iotdExpected = 0; }

void IOTD_ResetForTest(uint32_t (*clock)()) {
  s_iotd.jpeg = nullptr;
  s_iotd.decode = nullptr;
  s_iotd.iotdExpected = 1;
  s_iotd.iotdLoaded = 0;
  s_iotd.iotdNeedsImage = 1;
  s_iotd.iotdSize = 0;
  s_iotd.iotdAttempts = 0;
  s_iotd.iotdLastAttemptMs = 0;
  s_iotd.resultCount = 0;
  s_iotd.info.reset();
  s_iotd.clock = clock;
}

bool ContentOfTheDay_IsEnabled() { return Enabled(); }
bool ContentOfTheDay_IsImageReady() { return s_iotd.iotdLoaded != 0; }
// iotdSize already holds the listed size during the download, so 0 is given until the bytes are
// in.
uint32_t ContentOfTheDay_GetImageSize() { return s_iotd.iotdLoaded ? s_iotd.iotdSize : 0; }
