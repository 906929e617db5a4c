/*
 * Fills image records and makes, counts and releases the GPU textures and views they hold. Images
 * made by code enter through R_InitImage and images from a zone through R_LoadImageTexture; both
 * pick a creation function by map type, and most of those end in one helper that stores the
 * objects and adds their size to a running tally. The size is worked out again from the record at
 * release, so format, dimensions, layers and mip count must not change while a texture exists. The
 * object pointers and several small fields are reached by byte offset instead of by member.
 */
#include "render/resources/r_image.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/memory/com_assets.h"
#include "database/db_assettypes.h"
#include "core/platform/com_error.h"
#include "platform/gpu_device.h"
#include "render/backend/r_light_set.h"
#include "render/backend/r_rendertarget.h"
#include "render/resources/r_buffers.h"
#include "render/resources/r_shaders.h"

namespace {

struct ImageGlobals {
  // Atomic, so that adding and subtracting need no lock.
  std::atomic<uint64_t> tally;
};
// Found by hash at each use: settings are registered afresh with the renderer's.
const uint32_t kTextureCreationHash = Dvar_HashName("r_textureCreation");
const uint32_t kRuntimeReductionHash = Dvar_HashName("r_runtimeImageReduction");
ImageGlobals s_image;

// The record's bytes by their stored offsets: the three object pointers lead it, category and
// flag byte follow the map type, the two picmip shifts and two memory sizes follow those.
constexpr size_t kViewOffset = 8;
constexpr size_t kAlternateViewOffset = 16;
constexpr size_t kCategoryOffset = 30;
constexpr size_t kFlagsOffset = 31;
constexpr size_t kPicmipOffset = 32;
constexpr size_t kMemorySizeOffset = 36;

template <typename T>
T R_ImageField(const GfxImage* image, size_t offset) {
  // Copying the bytes avoids any demand on alignment or on the declared type of the member at that
  // offset.
  T value;
  memcpy(&value, reinterpret_cast<const uint8_t*>(image) + offset, sizeof(value));
  return value;
}

// The type of the value decides how many bytes are written, so it has to match the stored field.
// That is why clearing a view names GpuView* explicitly: a bare nullptr would deduce a type of its
// own.
template <typename T>
void R_SetImageField(GfxImage* image, size_t offset, T value) {
  memcpy(reinterpret_cast<uint8_t*>(image) + offset, &value, sizeof(value));
}

// Shifting a 32-bit value by 32 or more is undefined in C++, hence the test. The result never
// falls below 1: 640 shifted by 3 is 80, 4 shifted by 5 is 1.
uint32_t R_Half(uint32_t size, uint32_t shift) {
  const uint32_t s = shift < 32 ? size >> shift : 0;
  return s ? s : 1;
}

// A cube has six faces whatever its arrayCount says, and an array with a count of 0 is treated as
// one layer.
uint32_t R_ImageFaceCount(const GfxImage* image) {
  if (image->mapType == MAPTYPE_CUBE) return 6;
  if (image->mapType == MAPTYPE_2D_ARRAY) return image->arrayCount ? image->arrayCount : 1;
  return 1;
}

// The bytes of the texture as made: every face and level it has.
uint64_t R_ImageTextureBytes(const GfxImage* image) {
  uint64_t bytes = 0;
  const uint32_t mips = image->mipCount ? image->mipCount : 1;
  for (uint32_t m = 0; m < mips; m++) {
    // Only a volume loses depth from level to level; for the other map types the depth field is
    // ignored.
    bytes += R_SurfaceMemorySize(image->format, R_Half(image->width, m), R_Half(image->height, m),
                                 image->mapType == MAPTYPE_3D ? R_Half(image->depth, m) : 1);
  }
  return bytes * R_ImageFaceCount(image);
}

// Adding and removing both ask here, so a texture's bytes leave the same usage class they entered,
// provided category and flags stay as they were.
GfxMemoryUsage R_ImageTallyUsage(const GfxImage* image) {
  const bool staging = R_ImageCategory(image) == GFX_IMAGE_CATEGORY_RUNTIME &&
                       (R_ImageFlagsByte(image) & GFX_IMAGE_FLAG_RUNTIME_STAGING);
  return staging ? GFX_USAGE_STAGING : GFX_USAGE_DEFAULT;
}

// Overwrites the pointers without releasing what they held, and leaves the alternate view alone.
void R_SetImageObjects(GfxImage* image, GpuTexture* texture, GpuView* view) {
  R_SetImageField(image, 0, texture);
  R_SetImageField(image, kViewOffset, view);
}

// A shader cannot read a depth format directly, so its view uses the matching colour format of the
// same width, such as R32_FLOAT for D32_FLOAT. Other formats pass through.
uint32_t R_ReadableDepthFormat(uint32_t format) {
  switch (format) {
    case GPU_FORMAT_D32_FLOAT_S8X24_UINT: return GPU_FORMAT_R32_FLOAT_X8X24_TYPELESS;
    case GPU_FORMAT_D32_FLOAT: return GPU_FORMAT_R32_FLOAT;
    case GPU_FORMAT_D24_UNORM_S8_UINT: return GPU_FORMAT_R24_UNORM_X8_TYPELESS;
    case GPU_FORMAT_D16_UNORM: return GPU_FORMAT_R16_UNORM;
    default: return format;
  }
}

// Makes the texture and its view. A 2-D texture's view may read a depth format; the others use
// the default view of their format.
bool R_CreateImageTexture(GfxImage* image, const GpuImageDesc& desc, uint32_t viewFormat,
                          const GpuSubresourceData* data) {
  // Cleared first so that a failed creation leaves null pointers in the record and nothing in the
  // tally.
  R_SetImageObjects(image, nullptr, nullptr);
  GpuTexture* texture = Gpu_CreateImage(&desc, data);
  if (!texture) return false;
  GpuView* view = nullptr;
  if (desc.bindFlags & GPU_TEXTURE_SHADER_RESOURCE) {
    view = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, texture, static_cast<GpuFormat>(viewFormat));
  }
  R_SetImageObjects(image, texture, view);
  R_TallyTextureMemory(image);
  return true;
}

GpuImageDesc R_ImageDesc(GpuImageKind kind, uint32_t width, uint32_t height, uint32_t depth, uint32_t layers,
                         uint32_t mipLevels, uint32_t flags, uint32_t format) {
  uint32_t usage, bind, cpu;
  R_ImageFlagsToUsage(flags, &usage, &bind, &cpu);
  // A typeless texture leaves the interpretation to its views, so one texture can be written as
  // depth and read as colour. Of the three results above only the bind flags enter the
  // description.
  const uint32_t made = flags & IMG_FLAG_TYPELESS ? R_GetTypelessFormat(format) : format;
  return {kind, width, height, depth, layers, mipLevels, static_cast<GpuFormat>(made), bind};
}

}  // namespace

GpuTexture* R_ImageTexture(const GfxImage* image) { return R_ImageField<GpuTexture*>(image, 0); }
GpuView* R_ImageView(const GfxImage* image) { return R_ImageField<GpuView*>(image, kViewOffset); }
GpuView* R_ImageAlternateView(const GfxImage* image) { return R_ImageField<GpuView*>(image, kAlternateViewOffset); }
uint8_t R_ImageCategory(const GfxImage* image) { return R_ImageField<uint8_t>(image, kCategoryOffset); }
uint8_t R_ImageFlagsByte(const GfxImage* image) { return R_ImageField<uint8_t>(image, kFlagsOffset); }
// Only the lowest bit of which is used, so the offset is 36 or 40 and cannot leave the pair.
uint32_t R_ImageMemorySize(const GfxImage* image, int which) {
  return R_ImageField<uint32_t>(image, kMemorySizeOffset + 4 * (which & 1));
}

uint64_t R_GetImageTextureBytes(const GfxImage* image) { return R_ImageTextureBytes(image); }
void R_SetImageMemorySize(GfxImage* image, int which, uint32_t bytes) {
  R_SetImageField<uint32_t>(image, kMemorySizeOffset + 4 * (which & 1), bytes);
}
void R_SetImageCategory(GfxImage* image, uint8_t category) { R_SetImageField<uint8_t>(image, kCategoryOffset, category); }
uint8_t R_ImagePicmip(const GfxImage* image, int which) { return R_ImageField<uint8_t>(image, kPicmipOffset + (which & 1)); }
uint8_t* R_ImagePicmipBytes(GfxImage* image) { return reinterpret_cast<uint8_t*>(image) + kPicmipOffset; }
// The old objects are not released here; the caller has to have dealt with them.
void R_SetImageTextureObjects(GfxImage* image, GpuTexture* texture, GpuView* view, GpuView* alternateView) {
  R_SetImageObjects(image, texture, view);
  R_SetImageField(image, kAlternateViewOffset, alternateView);
}

void R_RegisterImageDvars() {
  // The second setting is a shift on the width and height of runtime images, so 1 halves both.
  Dvar_RegisterBool(kTextureCreationHash, "r_textureCreation", true, 0);
  Dvar_RegisterInt(kRuntimeReductionHash, "r_runtimeImageReduction", 0, 0, 4, 0);
}

// Without a device nothing can be made: the records are filled as with the switch off.
bool R_IsTextureCreationEnabled() {
  if (Gpu_GetBackend() == GPU_BACKEND_NONE) return false;
  const Dvar* creation = Dvar_FindByHash(kTextureCreationHash);
  // A setting that has not been registered yet counts as on.
  return !creation || Dvar_GetBool(creation);
}

// Sizes

uint32_t R_ImageMipCount(uint32_t flags, uint32_t width, uint32_t height, uint32_t depth) {
  if (flags & IMG_FLAG_NOMIPMAPS) return 1;
  // The longest side decides, and each level halves it, rounding down: 256 x 64 gives 9 levels,
  // and so does 300 x 20. Sizes of 0 still give 1.
  uint32_t largest = width > height ? width : height;
  if (depth > largest) largest = depth;
  uint32_t count = 0;
  for (; largest; largest >>= 1) count++;
  return count ? count : 1;
}

// Returns 0 for a format it has no size for, which R_CheckedImageBytes uses as its test for an
// unknown format. The format numbers are those of DXGI.
uint32_t R_SurfaceMemorySize(uint32_t format, uint32_t w, uint32_t h, uint32_t d) {
  if (format < 2 || format > 99) return 0;
  const uint64_t texels = uint64_t{w} * h * d;
  // Block formats store 4 x 4 texels together and round partial blocks up: 5 x 5 texels take 2 x 2
  // blocks, which is 32 bytes at 8 bytes a block.
  const uint64_t blocks = uint64_t{(w + 3) / 4} * ((h + 3) / 4) * d;
  uint64_t bytes;
  switch (format) {
    case 2: bytes = texels * 16; break;
    case 10: case 11: case 16: case 19: case 20: case 21: bytes = texels * 8; break;
    case 24: case 26: case 28: case 29: case 34: case 37: case 40: case 41: case 44: case 45: bytes = texels * 4; break;
    case 49: case 51: case 54: case 55: case 56: bytes = texels * 2; break;
    case 61: case 65: bytes = texels; break;
    case 71: case 80: bytes = blocks * 8; break;
    case 74: case 77: case 83: case 84: case 95: case 96: case 98: case 99: bytes = blocks * 16; break;
    default: return 0;
  }
  // The sum is kept in 64 bits and limited here, so a huge surface reports the largest 32-bit
  // value instead of wrapping to a small one.
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

uint32_t R_TextureChainMemorySize(uint32_t flags, uint32_t format, uint32_t w, uint32_t h, uint32_t d,
                                  uint32_t arrayCount) {
  uint64_t total = R_SurfaceMemorySize(format, w, h, d);
  // Three sides of 1 add up to 3, so a sum of 4 or more means there is a level below. For 4 x 4 x
  // 1 in format 28 the chain is 64 + 16 + 4 = 84 bytes.
  if (!(flags & IMG_FLAG_NOMIPMAPS) && uint64_t{w} + h + d >= 4) {
    do {
      w = w > 1 ? w >> 1 : 1;
      h = h > 1 ? h >> 1 : 1;
      d = d > 1 ? d >> 1 : 1;
      total += R_SurfaceMemorySize(format, w, h, d);
    } while (w + h + d > 3);
  }
  // Rounding comes before the multiplication, so each face is padded by itself: a 4 x 4 cube in
  // format 61 has 16 + 4 + 1 = 21 bytes a face, rounded to 24, and 144 in all.
  total = (total + 3) & ~uint64_t{3};
  const uint32_t map = flags & IMG_FLAG_MAP_MASK;
  if (map == IMG_FLAG_MAP_CUBE) total *= 6;
  if (map == IMG_FLAG_MAP_ARRAY) total *= arrayCount;
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

void R_UpdateImageMemorySizes(GfxImage* image, uint32_t flags, uint32_t format, uint32_t width, uint32_t height,
                              uint32_t depth, uint32_t arrayCount) {
  for (int i = 0; i < 2; i++) {
    uint32_t w = width, h = height, d = depth;
    // Each of the two sizes has its own picmip shift: a width of 256 with a shift of 1 counts as
    // 128. Images that ignore picmip get the same full size twice.
    if (!(flags & IMG_FLAG_IGNORE_PICMIP)) {
      const uint8_t shift = R_ImageField<uint8_t>(image, kPicmipOffset + i);
      w = R_Half(w, shift);
      h = R_Half(h, shift);
      d = R_Half(d, shift);
    }
    R_SetImageField(image, kMemorySizeOffset + 4 * i, R_TextureChainMemorySize(flags, format, w, h, d, arrayCount));
  }
}

// Formats

uint32_t R_GetSrgbFormat(uint32_t format) {
  // The whole 8-bit RGBA family, typeless and integer members included, leads to 29. Formats
  // without an sRGB partner come back unchanged.
  switch (format) {
    case 27: case 28: case 30: case 31: case 32: return 29;
    case 70: case 71: return 72;
    case 73: case 74: return 75;
    case 76: case 77: return 78;
    case 97: case 98: return 99;
    default: return format;
  }
}

// Only typeless formats change here. A format that is already sRGB is returned as it is, so an
// image recorded as 29 stays 29 in both directions.
uint32_t R_GetLinearFormat(uint32_t format) {
  switch (format) {
    case 27: return 28;
    case 70: return 71;
    case 73: return 74;
    case 76: return 77;
    case 97: return 98;
    default: return format;
  }
}

// Narrower than R_GetSrgbFormat: typeless formats are left alone, and so is 98, which the other
// function turns into 99.
uint32_t R_GetCubeSrgbFormat(uint32_t format) {
  switch (format) {
    case 28: return 29;
    case 71: return 72;
    case 74: return 75;
    case 77: return 78;
    default: return format;
  }
}

void R_ImageFlagsToUsage(uint32_t flags, uint32_t* outUsage, uint32_t* outBind, uint32_t* outCpuAccess) {
  uint32_t usage = GFX_USAGE_DEFAULT, bind = GPU_TEXTURE_SHADER_RESOURCE, cpu = 0;
  if (flags & IMG_FLAG_DYNAMIC) {
    usage = GFX_USAGE_DYNAMIC;
    cpu = IMG_FLAG_CPU_WRITE;
  }
  // Staging replaces the usage and the shader-resource binding set so far, so it has to come
  // before the tests that add bindings.
  if (flags & IMG_FLAG_STAGING) {
    usage = GFX_USAGE_STAGING;
    bind = GPU_TEXTURE_STAGING;
  }
  if (flags & IMG_FLAG_RENDER_TARGET) bind |= GPU_TEXTURE_RENDER_TARGET;
  if (flags & IMG_FLAG_WRITABLE) {
    // A writable depth image becomes a depth-stencil target; any other writable image can be both
    // a render target and a target for unordered writes.
    bind |= flags & IMG_FLAG_DEPTH ? GPU_TEXTURE_DEPTH_STENCIL : GPU_TEXTURE_RENDER_TARGET | GPU_TEXTURE_UNORDERED_ACCESS;
  }
  // The CPU access result uses the same bit values as the image flags, so the bits are copied
  // without translation.
  cpu |= flags & (IMG_FLAG_CPU_READ | IMG_FLAG_CPU_WRITE);
  *outUsage = usage;
  *outBind = bind;
  *outCpuAccess = cpu;
}

// Tally

void R_TallyTextureMemory(const GfxImage* image) {
  // Reads the record and not the device, so the creation functions store the dimensions before
  // they get here.
  const uint64_t bytes = R_ImageTextureBytes(image);
  s_image.tally += bytes;
  R_TrackMemoryBytes(bytes, R_ImageTallyUsage(image));
}

void R_UntallyTextureMemory(const GfxImage* image) {
  // Has to see the same record values as when the texture was counted, or the tally drifts.
  const uint64_t bytes = R_ImageTextureBytes(image);
  s_image.tally -= bytes;
  R_UntrackMemoryBytes(image, bytes, R_ImageTallyUsage(image));
}

uint64_t R_GetImageTextureTally() { return s_image.tally; }

// Creation

void R_InitImage(GfxImage* image, uint32_t width, uint32_t height, uint32_t depth, uint32_t arrayCount, uint32_t flags,
                 uint32_t format, const char* name, const GpuSubresourceData* initialData) {
  // A name already in the record wins. Only the pointer is stored, so the string must live as long
  // as the image.
  if (!image->name) image->name = name;
  image->format = format;
  image->width = static_cast<uint16_t>(width);
  image->height = static_cast<uint16_t>(height);
  image->depth = static_cast<uint16_t>(depth);
  image->arrayCount = static_cast<uint16_t>(arrayCount);
  image->mipCount = static_cast<uint8_t>(flags & IMG_FLAG_NOMIPMAPS ? 1 : R_ImageMipCount(flags, width, height, depth));
  // With creation off, the record keeps its description, but the memory sizes and the flag byte
  // below are not updated.
  if (!R_IsTextureCreationEnabled()) return;
  // A count of 0 is passed when the image is to have its full chain; the record already holds the
  // real number of levels.
  const uint32_t mips = flags & IMG_FLAG_NOMIPMAPS ? 1 : 0;
  switch (flags & IMG_FLAG_MAP_MASK) {
    case 0: Create2DTexture(image, width, height, mips, flags, format, initialData); break;
    case IMG_FLAG_MAP_CUBE: CreateCubeTexture(image, width, mips, flags, format, initialData); break;
    case IMG_FLAG_MAP_3D: Create3DTexture(image, width, height, depth, mips, flags, format, initialData); break;
    case IMG_FLAG_MAP_ARRAY: Create2DArrayTexture(image, width, height, arrayCount, mips, flags, format, initialData); break;
    default: Create1DTexture(image, width, mips, flags, format, initialData); break;
  }
  R_UpdateImageMemorySizes(image, flags, format, width, height, depth, arrayCount);
  // The bit is cleared before it is set, so initialising a record again does not keep the old
  // state.
  image->bytes30[1] = static_cast<uint8_t>((image->bytes30[1] & ~GFX_IMAGE_FLAG_BIT3) |
                                           (flags & IMG_FLAG_KEEP_BIT3 ? GFX_IMAGE_FLAG_BIT3 : 0));
}

void R_InitImageSimple(GfxImage* image, uint32_t width, uint32_t height, uint32_t depth, uint32_t flags,
                       uint32_t format, const char* name) {
  R_InitImage(image, width, height, depth, 1, flags, format, name, nullptr);
}

// The target variants only add bits to the caller's flags, and all of them make a single layer of
// depth 1 without initial texels.
void R_InitTargetImage(GfxImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format,
                       const char* name) {
  R_InitImageSimple(image, width, height, 1, flags | 0x2000003, format, name);
}

void R_InitDepthTargetImage(GfxImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format,
                            const char* name) {
  R_InitImageSimple(image, width, height, 1, flags | 0xC2000003, format, name);
}

void R_InitTypelessTargetImage(GfxImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format,
                               const char* name) {
  R_InitImageSimple(image, width, height, 1, flags | 0x82000003, format, name);
}

// Differs from R_InitTargetImage only in not setting bit 0x2.
void R_InitMippedTargetImage(GfxImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format,
                             const char* name) {
  R_InitImageSimple(image, width, height, 1, flags | 0x2000001, format, name);
}

void Create1DTexture(GfxImage* image, uint32_t width, uint32_t mipLevels, uint32_t flags, uint32_t format,
                     const GpuSubresourceData* data) {
  image->width = static_cast<uint16_t>(width);
  image->height = image->depth = 1;
  image->mapType = MAPTYPE_1D;
  // A failure raises no error for this kind; the texture in the record is then null, and callers
  // have to look for that.
  R_CreateImageTexture(image, R_ImageDesc(GPU_IMAGE_1D, width, 1, 1, 1, mipLevels, flags, format), format, data);
}

// Fatal, or a drop error (which unwinds).
static void R_Create2DTextureFailed(int level, const GfxImage* image, uint32_t width, uint32_t height,
                                                 uint32_t format) {
  constexpr uint32_t kFailed = 0x80004005;  // the device gives no code of its own
  const char* reason = Gpu_GetLastError();
  char text[64];
  // The device's own message is preferred. Without one the text is "(error 0x80004005)", held in a
  // local buffer that lasts until the message has been formatted.
  if (!reason[0]) {
    snprintf(text, sizeof(text), "(error 0x%x)", kFailed);
    reason = text;
  }
  static const char kMessage[] = "Create2DTexture( %s, %i, %i, %i, %i ) failed: %08x = %s";
  const char* name = image->name ? image->name : "";
  if (level == ERR_FATAL) {
    Sys_Error(kMessage, name, static_cast<int>(width), static_cast<int>(height), 0, static_cast<int>(format), kFailed,
              reason);
  }
  Com_Error(level, kMessage, name, static_cast<int>(width), static_cast<int>(height), 0, static_cast<int>(format),
            kFailed, reason);
}

// Expects format and mipCount to be in the record already, because the tally reads both and only
// the dimensions and the map type are written here. The initial texels are not used for a staging
// texture.
void Create2DTexture(GfxImage* image, uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t flags,
                     uint32_t format, const GpuSubresourceData* data) {
  image->width = static_cast<uint16_t>(width);
  image->height = static_cast<uint16_t>(height);
  image->depth = 1;
  image->mapType = MAPTYPE_2D;
  const uint32_t viewFormat = flags & IMG_FLAG_DEPTH ? R_ReadableDepthFormat(format) : format;
  GpuImageDesc desc = R_ImageDesc(GPU_IMAGE_2D, width, height, 1, 1, mipLevels, flags, format);
  if (desc.bindFlags & GPU_TEXTURE_STAGING) {
    // A CPU-visible texture is the device's read-back kind: one level, no view.
    R_SetImageObjects(image, nullptr, nullptr);
    GpuTextureDesc staging = {width, height, 1, 1, 1, desc.format, GPU_TEXTURE_STAGING};
    GpuTexture* texture = Gpu_CreateTexture(&staging, nullptr);
    // The record's pointers were cleared just above, so the image holds no stale texture when the
    // error is raised.
    if (!texture) return R_Create2DTextureFailed(ERR_FATAL, image, width, height, format);
    R_SetImageObjects(image, texture, nullptr);
    R_TallyTextureMemory(image);
    return;
  }
  if (!R_CreateImageTexture(image, desc, viewFormat, data)) {
    R_Create2DTextureFailed(ERR_FATAL, image, width, height, format);
  }
}

void Create3DTexture(GfxImage* image, uint32_t width, uint32_t height, uint32_t depth, uint32_t mipLevels,
                     uint32_t flags, uint32_t format, const GpuSubresourceData* data) {
  image->width = static_cast<uint16_t>(width);
  image->height = static_cast<uint16_t>(height);
  image->depth = static_cast<uint16_t>(depth);
  image->mapType = MAPTYPE_3D;
  R_CreateImageTexture(image, R_ImageDesc(GPU_IMAGE_3D, width, height, depth, 1, mipLevels, flags, format),
                       format, data);
}

void Create2DArrayTexture(GfxImage* image, uint32_t width, uint32_t height, uint32_t layers, uint32_t mipLevels,
                          uint32_t flags, uint32_t format, const GpuSubresourceData* data) {
  image->width = static_cast<uint16_t>(width);
  image->height = static_cast<uint16_t>(height);
  image->depth = 1;
  // The tally multiplies by this count, so it is set before the texture is made.
  image->arrayCount = static_cast<uint16_t>(layers);
  image->mapType = MAPTYPE_2D_ARRAY;
  R_CreateImageTexture(image, R_ImageDesc(GPU_IMAGE_2D_ARRAY, width, height, 1, layers, mipLevels, flags, format),
                       format, data);
}

void CreateCubeTexture(GfxImage* image, uint32_t size, uint32_t mipLevels, uint32_t flags, uint32_t format,
                       const GpuSubresourceData* data) {
  image->width = image->height = static_cast<uint16_t>(size);
  image->depth = 1;
  image->mapType = MAPTYPE_CUBE;
  // Only the texture and its view take the sRGB format. The record keeps the caller's format, and
  // sizes are computed from that one.
  const uint32_t stored = R_GetCubeSrgbFormat(format);
  R_CreateImageTexture(image, R_ImageDesc(GPU_IMAGE_CUBE, size, size, 1, 6, mipLevels, flags, stored), stored,
                       data);
}

// Takes no image flags and makes no view, so R_ImageView stays null until a caller sets one.
// Failure is a drop error here, not a fatal one. The tally still needs format and mipCount in the
// record beforehand.
void Create2DUploadTexture(GfxImage* image, uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t format,
                           const GpuSubresourceData* data) {
  image->width = static_cast<uint16_t>(width);
  image->height = static_cast<uint16_t>(height);
  image->depth = 1;
  image->mapType = MAPTYPE_2D;
  R_SetImageObjects(image, nullptr, nullptr);
  const GpuImageDesc desc = {GPU_IMAGE_2D, width, height, 1, 1, mipLevels, static_cast<GpuFormat>(format),
                             GPU_TEXTURE_SHADER_RESOURCE};
  GpuTexture* texture = Gpu_CreateImage(&desc, data);
  if (!texture) return R_Create2DTextureFailed(ERR_DROP, image, width, height, format);
  R_SetImageObjects(image, texture, nullptr);
  R_TallyTextureMemory(image);
}

// Loaded images

namespace {

// What the zone's record claims must be what its texels hold before any of it reaches the
// device: the walk below reads exactly the bytes these sizes give.
uint64_t R_CheckedImageBytes(const GfxImage* image) {
  const char* name = image->name ? image->name : "";
  // Each failed check leaves through a drop error, so a later check can rely on the earlier ones:
  // the sizes below are only computed for a known map type and format.
  if (image->mapType < MAPTYPE_1D || image->mapType > MAPTYPE_2D_ARRAY) {
    Com_Error(ERR_DROP, "Image '%s' has unknown map type %u\n", name, image->mapType);
  }
  if (!R_SurfaceMemorySize(image->format, 1, 1, 1)) {
    Com_Error(ERR_DROP, "Image '%s' has unknown format %u\n", name, image->format);
  }
  const bool volume = image->mapType == MAPTYPE_3D;
  // Kinds other than a volume may give their depth as 0 or 1, and a 1-D image may do the same with
  // its height.
  const bool badDepth = volume ? image->depth == 0 : image->depth > 1;
  const bool badCube = image->mapType == MAPTYPE_CUBE && image->width != image->height;
  const bool badHeight = image->mapType == MAPTYPE_1D && image->height > 1;
  if (!image->width || (!image->height && image->mapType != MAPTYPE_1D) || badDepth || badCube || badHeight ||
      (image->mapType == MAPTYPE_2D_ARRAY && !image->arrayCount)) {
    Com_Error(ERR_DROP, "Image '%s' has invalid size %u x %u x %u (%u layers) for map type %u\n", name, image->width,
              image->height, image->depth, image->arrayCount, image->mapType);
  }
  // A 64 x 32 image allows 1 to 7 levels. A count beyond that would add levels of 1 x 1 that the
  // device does not accept.
  const uint32_t full = R_ImageMipCount(0, image->width, image->height, volume ? image->depth : 1);
  if (image->mipCount < 1 || image->mipCount > full) {
    Com_Error(ERR_DROP, "Image '%s' has %u mips; %u x %u allows 1 to %u\n", name, image->mipCount, image->width,
              image->height, full);
  }
  const uint64_t bytes = R_ImageTextureBytes(image);
  const uint32_t held = image->pixelSize;
  // The match must be exact, not just large enough: 4 x 4 texels in format 28 with 3 levels need
  // 84 bytes and nothing else passes.
  if (bytes != held) {
    Com_Error(ERR_DROP, "Image '%s' needs %llu bytes of texels but its zone holds %u\n", name,
              static_cast<unsigned long long>(bytes), held);
  }
  return bytes;
}

}  // namespace

void R_LoadImageTexture(const void* pixelsField, GfxImage* image) {
  // Cleared before any early return, so a record that gets no texture holds null pointers instead
  // of whatever was in those fields.
  R_SetImageObjects(image, nullptr, nullptr);
  R_SetImageField<GpuView*>(image, kAlternateViewOffset, nullptr);
  if (!R_IsTextureCreationEnabled()) return;
  if (R_ImageCategory(image) == GFX_IMAGE_CATEGORY_RUNTIME) {
    const Dvar* reduction = Dvar_FindByHash(kRuntimeReductionHash);
    const uint32_t s = reduction ? static_cast<uint32_t>(Dvar_GetInt(reduction)) : 0;
    R_SetImageField<uint32_t>(image, kMemorySizeOffset, 0);
    // The reduced size never goes below 4 on a side: 256 x 32 with a reduction of 4 becomes 16 x
    // 4. Create2DTexture writes this size back into the record, and the texture starts without
    // texels.
    const uint32_t w = R_Half(image->width, s) > 4 ? R_Half(image->width, s) : 4;
    const uint32_t h = R_Half(image->height, s) > 4 ? R_Half(image->height, s) : 4;
    const uint32_t flags = R_ImageFlagsByte(image) & GFX_IMAGE_FLAG_RUNTIME_STAGING ? 0x20001000u : 0x800000u;
    Create2DTexture(image, w, h, image->mipCount, flags, image->format, nullptr);
    return;
  }
  const uint8_t* pixels;
  // The argument is the address of the field that holds the pointer, not the pointer itself, and
  // the copy works at any alignment.
  memcpy(&pixels, pixelsField, sizeof(pixels));
  // No texels of its own (a streamed image before its levels arrive, a one-byte placeholder):
  // nothing to make yet.
  if (!pixels || image->pixelSize == 0 || image->kind == GFX_IMAGE_KIND_ONE_BYTE) return;
  R_CheckedImageBytes(image);

  // Enough for a cube with 16 levels; larger arrays take the heap path below.
  constexpr int kMaxSubresources = 6 * 16;
  GpuSubresourceData stackRecords[kMaxSubresources];
  const uint32_t faces = R_ImageFaceCount(image);
  const uint32_t mips = image->mipCount;
  GpuSubresourceData* records = stackRecords;
  const bool onHeap = faces * mips > kMaxSubresources;
  if (onHeap) records = new GpuSubresourceData[size_t{faces} * mips];
  const uint8_t* at = pixels;
  for (uint32_t face = 0; face < faces; face++) {
    for (uint32_t m = 0; m < mips; m++) {
      const uint32_t w = R_Half(image->width, m), h = R_Half(image->height, m);
      const uint32_t d = image->mapType == MAPTYPE_3D ? R_Half(image->depth, m) : 1;
      // Records run through all levels of a face before the next face, in the order the texels lie
      // in memory: with 3 levels, face 2 level 1 is record 7. The height of 1 gives the bytes of
      // one row, or of one row of blocks in a compressed format.
      records[face * mips + m] = {at, R_SurfaceMemorySize(image->format, w, 1, 1),
                                  R_SurfaceMemorySize(image->format, w, h, 1)};
      // Moves past all depth slices of the level. The sum of these steps is the total that
      // R_CheckedImageBytes compared with the zone's size.
      at += R_SurfaceMemorySize(image->format, w, h, d);
    }
  }
  // Failures of the kinds other than 2-D leave the texture null, as when they are made by code.
  switch (image->mapType) {
    case MAPTYPE_2D: Create2DTexture(image, image->width, image->height, mips, 0, image->format, records); break;
    case MAPTYPE_3D:
      Create3DTexture(image, image->width, image->height, image->depth, mips, 0, image->format, records);
      break;
    case MAPTYPE_2D_ARRAY:
      Create2DArrayTexture(image, image->width, image->height, image->arrayCount, mips, 0, image->format, records);
      break;
    case MAPTYPE_1D: Create1DTexture(image, image->width, mips, 0, image->format, records); break;
    default: CreateCubeTexture(image, image->width, mips, 0, image->format, records); break;
  }
  if (onHeap) delete[] records;
}

void R_ReleaseTextureViews(GfxImage* image) {
  GpuView* view = R_ImageView(image);
  GpuView* alternate = R_ImageAlternateView(image);
  GpuTexture* texture = R_ImageTexture(image);
  // The record is emptied before anything is released, and the views go before the texture they
  // refer to. The tally is not touched here, so a texture that was counted must go through
  // R_ReleaseTexture.
  R_SetImageObjects(image, nullptr, nullptr);
  R_SetImageField<GpuView*>(image, kAlternateViewOffset, nullptr);
  if (view) Gpu_ReleaseView(view);
  if (alternate) Gpu_ReleaseView(alternate);
  if (texture) Gpu_ReleaseTexture(texture);
}

// The image holds the device's only reference to its texture.
void R_ReleaseTexture(GfxImage* image) {
  // A null texture was never counted. The test has to come first because the next call clears the
  // pointer.
  if (R_ImageTexture(image)) R_UntallyTextureMemory(image);
  R_ReleaseTextureViews(image);
}

// Switches between two views of one texture. The second is made the first time it is needed and
// kept as the alternate, so later changes only swap the two: format 28 goes to 29 with srgb set
// and back to 28 without it.
void R_SetImageSrgbView(GfxImage* image, int srgb) {
  if (image->mapType != MAPTYPE_2D && image->mapType != MAPTYPE_3D) return;
  GpuTexture* texture = R_ImageTexture(image);
  GpuView* view = R_ImageView(image);
  if (!texture || !view) return;
  const uint32_t wanted = srgb ? R_GetSrgbFormat(image->format) : R_GetLinearFormat(image->format);
  if (Gpu_GetViewFormat(view) == wanted) return;
  GpuView* alternate = R_ImageAlternateView(image);
  if (!alternate) {
    alternate = Gpu_CreateTextureView(GPU_VIEW_SHADER_RESOURCE, texture, static_cast<GpuFormat>(wanted));
    // If the view cannot be made, the image goes on with the one it has.
    if (!alternate) return;
  }
  // Both views remain in the record, so both are found when the image is released.
  R_SetImageField(image, kViewOffset, alternate);
  R_SetImageField(image, kAlternateViewOffset, view);
}

GpuView* R_CreateRenderTargetView(GpuTexture* resource, uint32_t format) {
  // Covers the top level only, starting at mip 0 with a count of 1.
  return Gpu_CreateTextureMipView(GPU_VIEW_RENDER_TARGET, resource, static_cast<GpuFormat>(format), 0, 1);
}

GpuView* R_CreateDepthStencilView(int depthMode, GpuTexture* resource, uint32_t flags) {
  (void)flags;
  // Modes 0 and 1 use the shadow depth format, higher ones the depth-stencil format of the scene.
  const auto format = static_cast<GpuFormat>(depthMode < 2 ? R_GetShadowDepthFormat() : R_GetDepthStencilFormat());
  return Gpu_CreateTextureMipView(GPU_VIEW_DEPTH_STENCIL, resource, format, 0, 1);
}

// Copies level by level with an offset on each side, so a smaller texture can be filled from the
// lower levels of a larger one: first mips 0 and 1 with a count of 3 copy 1 to 0, 2 to 1 and 3 to
// 2. The paired levels need to match in size.
void R_CopyTextureMips(GpuTexture* dst, uint32_t dstFirstMip, GpuTexture* src, uint32_t srcFirstMip, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    Gpu_CopySubresourceRegion(nullptr, dst, dstFirstMip + i, 0, 0, 0, src, srcFirstMip + i, nullptr);
  }
}

void R_SetTextureSampleDesc(GpuTextureDesc* textureDesc, int) { textureDesc->sampleCount = 1; }

// The loader's hook: the texture is the loading zone's until the image asset's release takes
// it (or the zone's unload, when no release did).
void R_CreateZoneImageTexture(const void* pixelField, void* image) {
  GfxImage* loaded = static_cast<GfxImage*>(image);
  R_NoteCreation("texture", loaded->pixelSize);
  R_LoadImageTexture(pixelField, loaded);
  // Has to follow the load, since the texture does not exist before it.
  R_KeepZoneTexture(R_ImageTexture(loaded));
}

// The answer from R_ForgetZoneTexture decides who lets go. On true this image releases the texture
// and its views and takes them off the tally; on false it only drops its pointers, with no release
// and no change to the tally.
void R_ReleaseZoneImageTexture(GfxImage* image) {
  if (R_ForgetZoneTexture(R_ImageTexture(image))) {
    R_ReleaseTexture(image);
    return;
  }
  R_SetImageObjects(image, nullptr, nullptr);
  R_SetImageField<GpuView*>(image, kAlternateViewOffset, nullptr);
}

// Adapts the release to the callback form of the asset walk; the header of an image asset is the
// image itself.
static void R_ReleaseEachZoneImage(XAssetHeader header, void*) { R_ReleaseZoneImageTexture(static_cast<GfxImage*>(header)); }

void R_ReleaseZoneImageTextures() { Com_ForEachAssetOfTypeUnlocked(ASSET_TYPE_IMAGE, R_ReleaseEachZoneImage, nullptr); }
