#pragma once
// Image and sound streaming: the parts of streamed images that the loaded zones do not keep
// resident are read from the image pack files ("imagefile%d.pak") and from zone files by
// priority, on the database thread between zone loads, and handed to the renderer's image code;
// packed loaded sounds are read from the sound pack files once per zone load. The priorities
// come from what the renderer and the client game used and saw during each frame.
//
// Part p (0-3) of image i is part number p x 12000 + i; its next coarser part is n - 12000.
// Part 0 holds the smallest mip levels, each further part adds the next larger ones.

#include <cstdint>

struct DObj;
struct GfxImage;

constexpr uint32_t DB_STREAM_PARTS_PER_IMAGE = 4;
constexpr uint32_t DB_STREAM_IMAGE_SLOTS = 12000;
constexpr uint32_t DB_STREAM_PART_COUNT = DB_STREAM_PARTS_PER_IMAGE * DB_STREAM_IMAGE_SLOTS;
constexpr uint32_t DB_STREAM_PART_BIT_WORDS = DB_STREAM_PART_COUNT / 32;
constexpr uint32_t DB_STREAM_MATERIAL_SLOTS = 10624;
constexpr uint32_t DB_STREAM_MODEL_SLOTS = 4352;
// Priorities are mip-unit distances, lower more urgent; quantised once per step to i32 at
// 16384 per unit. 127.0 is no demand, and a part above its image's mip target gets 127 x 16384.
constexpr float DB_STREAM_NO_DEMAND = 127.0f;
constexpr float DB_STREAM_FIXED_SCALE = 16384.0f;
constexpr int32_t DB_STREAM_FIXED_ABOVE_TARGET = 2080768;
constexpr int32_t DB_STREAM_INTERRUPT_NEVER = -2080768;
constexpr int DB_STREAM_BATCH_CAPACITY = 512;
constexpr int DB_STREAM_RING_SIZE = 256;
constexpr uint64_t DB_STREAM_BATCH_SPAN = 0x280000;     // a batch lies within [S, S + 2.5 MiB)
constexpr uint64_t DB_STREAM_NEAR_BEFORE = 0x200000;    // a start this close before S still wins
constexpr uint64_t DB_STREAM_PREPARE_AHEAD = 0x40000;   // reads are prepared 256 KiB ahead
constexpr int DB_IMAGE_PACK_SLOTS = 97;                 // slot 0 is never a pack file
constexpr uint16_t DB_IMAGE_PACK_NO_DATA = 95;
constexpr int DB_IMAGE_PACK_CHECKSUM_TEXT_SIZE = 16384;
constexpr uint32_t DB_PACK_INDEX_HEADER_SIZE = 316;
constexpr int DB_PACKED_SOUND_MAX = 8000;

// Settings the renderer registers and streaming reads.
constexpr uint32_t DB_DVAR_STREAM_DROP_WORLD = 0xE6B7FE18;
constexpr uint32_t DB_DVAR_STREAM_DROP_MODELS = 0x74AC4725;
constexpr uint32_t DB_DVAR_STREAM_DROP_CATEGORY8 = 0x5AC2DFA2;
constexpr uint32_t DB_DVAR_STREAM_DROP_CATEGORY11 = 0x723BC97A;
constexpr uint32_t DB_DVAR_STREAM_VIDEO_MEMORY_BUDGET = 0x2F6F0B0F;
constexpr uint32_t DB_DVAR_STREAM_THROTTLE_MSEC = 0xA616FEE4;
// The glass code's setting that divides the second glass factor.
constexpr uint32_t DB_DVAR_GLASS_DISTANCE_SCALE = 0x3B3A0F3D;

// ---- Lifecycle (database thread unless said) ----

void DB_StreamInit();
// Before a map's zones load: every priority to no demand, preload mode on.
void DB_StreamBeginMapLoad();
// After the loaded zones changed: the wanted parts and the partial-material bits again.
void DB_StreamUpdateWanted(bool transientOnly);
// Reads every wanted part that is not resident, at once.
void DB_StreamLoadWantedParts();
// Render thread each frame: one more stream step (two while none is pending).
void DB_StreamWake();
bool DB_StreamHasPendingStep();
void DB_StreamStep();
// Zone loading and unloading: critical section 73 for a change of the set of images. Returns
// the renderer's yield result.
bool DB_StreamBeginExclusive();
void DB_StreamEndExclusive();
bool DB_StreamHoldsExclusive();
// The recursive spin lock over the streaming tables.
void DB_StreamLock();
void DB_StreamUnlock();
// A single try (true when taken); the stream step retries 1 ms later.
bool DB_StreamTryLock();

// ---- Image hooks of the registry ----

void DB_StreamRegisterImage(void* image, bool isNew);
int DB_StreamCopyImage(void* source, void* destination, int mode);
void DB_StreamEvictImage(void* image);
void DB_StreamReleaseImage(void* image);
// The image post-load step: hands the image to the renderer's mip selection.
void DB_ImagePostLoad(void* image);
void DB_InitImageStreaming(void* image);
// Whether the image has data for a part (a pack file or its zone holds it).
bool DB_StreamImageHasLevel(const void* image, int level);
// An image that is resident whole (it is not streamed).
void DB_StreamSetImageResident(uint32_t imageIndex);
// The highest part the settings let an image have.
int DB_StreamGetTargetPart(uint32_t imageIndex);

// ---- The renderer's side of residency ----

// The image of a streamed image index (below 12000), or null.
GfxImage* DB_GetStreamedImage(uint32_t imageIndex);
// The streaming order, most important part first; its length.
uint32_t DB_StreamGetOrder(const uint16_t** parts);
// A part's importance, smaller more important (-24: touched this frame).
int32_t DB_StreamGetImportance(uint32_t part);
// Set while streaming re-settles after a quality or budget setting changed.
bool DB_StreamIsSettingsChanged();

void DB_StreamSetPartLoaded(uint32_t part, bool loaded);
bool DB_StreamIsPartLoaded(uint32_t part);
// Loaded by streaming, or the image is resident whole.
bool DB_StreamIsPartResident(uint32_t part);

// ---- Image pack files ----

void DB_LoadImagePackIndexes();
// "%i " per slot: the CRC-32 of each in-use indexed slot's index, "0 " for the others.
const char* DB_GetImagePackChecksums();
void DB_ClearImagePackUse();
void DB_FreeImagePackIndexes();

// ---- Packed loaded sounds ----

void DB_CollectPackedLoadedSounds();
void DB_ReadPackedLoadedSounds(bool reportProgress);

// ---- Demand and priorities ----

// A material used directly this frame.
void DB_StreamTouchMaterial(const void* material);
void DB_StreamTouchModel(const void* model);
void DB_StreamTouchModelAtDistance(const void* model, float distance, float factor);
// The materials of the level-0 surfaces an animated model instance does not hide; true when
// none of them lacks a part-0 image.
bool DB_StreamTouchDObj(const DObj* dobj);
// Animated model instances with material overrides: the destination takes the source's demand.
void DB_StreamLinkMaterials(const void* source, const void* destination);
void DB_StreamClearLinks();
bool DB_StreamIsMaterialPartial(const void* material);
bool DB_StreamIsPreloadDone();
void DB_StreamSetFrameTime(int msec);
// View points: group 0 persistent, 1 the view origin, 2 the eye far from the view origin.
void DB_StreamSetViewPoint(int group, int localClient, bool flag, const float* origin);
// A view point's flag, and its position when the flag is set; false out of range.
bool DB_StreamGetViewPoint(int group, int localClient, float* origin);
// What the renderer saw during the frame: a world cell and a glass slot at a distance.
void DB_StreamReportCell(int cell, float distance);
void DB_StreamReportGlass(int slot, float distance);
// The client game's flag that lets held-back images stream like the others (for the next job).
void DB_StreamSetViewFlag(bool allowHeldBack);
void DB_StreamQueuePriorityJob();
void DB_StreamEndFrame(bool wake);
void DB_StreamUpdatePrioritiesNow();
void DB_StreamRequestFullUpdate();
// The renderer worker command that runs the job.
void DB_StreamPriorityJob(void* record);
void DB_StreamUpdateMaterialResidency();

// ---- Material and model hooks of the registry ----

int DB_StreamCopyModel(void* source, void* destination, int mode);
int DB_StreamCopyMaterial(void* source, void* destination, int mode);
void DB_StreamRegisterModel(void* model, bool reset);
void DB_StreamRegisterMaterial(void* material, bool reset);
void DB_StreamUnregisterModel(void* model);
void DB_StreamReleaseMaterial(void* material);
void DB_StreamReleaseModel(void* model);

// Raises the stop count (no stream step starts until it is taken back) and ends a throttle's pause.
void DB_StreamRaiseStop();
