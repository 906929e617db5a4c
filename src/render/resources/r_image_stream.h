#pragma once
// The renderer's image resources as image streaming uses them: part residency on the GPU, the
// memory budget, the staging buffer that streamed parts are read into, and the texture objects.
// Until the renderer exists a stand-in keeps the budget and records every part it is given.

#include <cstdint>

struct GfxImage;

// Not built yet: drops every pending image stream request.
void R_ResetImageStreaming();
// Not built yet: the number of present parts (non-zero width) of an image, at most 4.
int R_GetImagePartCount(const GfxImage* image);
// Not built yet: whether an allocation of that size may be made for a part of that fixed
// priority; a part touched this frame (exactly -24) may use a further reserve.
bool R_StreamAllocCheck(uint32_t size, int32_t fixedPriority);
// Not built yet: where the decoded bytes of a part go ("Streamed texture of size %d is too
// large for the staging buffer, which has size %d.\n" when they do not fit).
uint8_t* R_StreamPartDestination(uint32_t part, uint32_t size);
// Not built yet: drops a resident part (false: not now).
bool R_StreamDropPart(GfxImage* image, uint32_t part);
// Not built yet: makes a part resident from the image's data pointer (false: refused).
bool R_StreamMakePartResident(GfxImage* image, uint32_t part, bool interruptible);
// Not built yet: drops every streamed part of an image.
void R_StreamDropAllParts(GfxImage* image, bool force);
// Not built yet: the upload queue and the GPU budget.
bool R_StreamUploadQueueFull();
bool R_StreamGpuBudgetSpent();
bool R_StreamGpuMemoryCheck();
// Not built yet: the image's initial resident mip selection.
void R_InitImageMipSelection(GfxImage* image);

// What the stand-in was given, for those who check it.
struct RStreamUpload {
  uint32_t part;
  uint32_t size;  // the part's own decoded bytes
  uint32_t crc;   // CRC-32 of them (0 when made resident from memory)
};
constexpr int R_STREAM_UPLOAD_LOG_SIZE = 4096;
struct RImageStreamState {
  uint64_t budget;  // bytes; 0 no limit
  uint64_t reserve;
  uint64_t used;
  bool uploadQueueFull;
  bool refuseDrops;
  uint8_t* staging;
  uint64_t stagingSize;
  RStreamUpload uploads[R_STREAM_UPLOAD_LOG_SIZE];
  int uploadCount;
  int drops;
  int mipSelections;
};
RImageStreamState* R_GetImageStreamState();
