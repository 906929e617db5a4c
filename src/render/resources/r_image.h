#pragma once
// Images and their textures: a GfxImage record plus a creation flag word become a device
// texture with its shader view (and, once asked for, its sRGB or linear counterpart), sized
// for the video-memory estimate and released again while the record stays. Formats are DXGI
// numbers throughout; the device layer maps them.

#include <cstdint>

#include "render/resources/r_material_types.h"

struct GpuTexture;
struct GpuView;
struct GpuTextureDesc;
struct GpuSubresourceData;

// The creation flag word.
enum GfxImageFlags : uint32_t {
  IMG_FLAG_IGNORE_PICMIP = 0x1,
  IMG_FLAG_NOMIPMAPS = 0x2,
  IMG_FLAG_CPU_READ = 0x800,
  IMG_FLAG_CPU_WRITE = 0x1000,
  IMG_FLAG_MAP_MASK = 0x38000,
  IMG_FLAG_MAP_CUBE = 0x8000,
  IMG_FLAG_MAP_3D = 0x10000,
  IMG_FLAG_MAP_ARRAY = 0x20000,
  IMG_FLAG_RENDER_TARGET = 0x800000,
  IMG_FLAG_DYNAMIC = 0x1000000,
  IMG_FLAG_WRITABLE = 0x2000000,
  IMG_FLAG_KEEP_BIT3 = 0x10000000,
  IMG_FLAG_STAGING = 0x20000000,
  IMG_FLAG_DEPTH = 0x40000000,
  IMG_FLAG_TYPELESS = 0x80000000,
};

// The image's mapType byte.
enum GfxImageMapType : uint8_t {
  MAPTYPE_1D = 2,
  MAPTYPE_2D = 3,
  MAPTYPE_3D = 4,
  MAPTYPE_CUBE = 5,
  MAPTYPE_2D_ARRAY = 6,
};

// A streamable level of an image (width 0 ends the list).
using GfxStreamLevel = GfxImageStreamPart;

// The record's bytes that this code reads and writes beside the named fields.
constexpr uint8_t GFX_IMAGE_CATEGORY_RUNTIME = 5;  // a zone image rendered at run time
constexpr uint8_t GFX_IMAGE_FLAG_NO_MIPS = 0x02;
constexpr uint8_t GFX_IMAGE_FLAG_BIT3 = 0x08;
constexpr uint8_t GFX_IMAGE_FLAG_RUNTIME_STAGING = 0x20;
GpuTexture* R_ImageTexture(const GfxImage* image);
GpuView* R_ImageView(const GfxImage* image);
GpuView* R_ImageAlternateView(const GfxImage* image);
uint8_t R_ImageCategory(const GfxImage* image);
uint8_t R_ImageFlagsByte(const GfxImage* image);
uint32_t R_ImageMemorySize(const GfxImage* image, int which);  // which 0 or 1
void R_SetImageMemorySize(GfxImage* image, int which, uint32_t bytes);
// The bytes of the texture the record describes: every face and mip it has.
uint64_t R_GetImageTextureBytes(const GfxImage* image);
// The record's category and picmip bytes (shifts of the two memory estimates).
void R_SetImageCategory(GfxImage* image, uint8_t category);
uint8_t R_ImagePicmip(const GfxImage* image, int which);
uint8_t* R_ImagePicmipBytes(GfxImage* image);
// Puts objects made elsewhere (streaming's new textures) into the record as they are.
void R_SetImageTextureObjects(GfxImage* image, GpuTexture* texture, GpuView* view, GpuView* alternateView);

// The texture-creation switch and the reduction shift of run-time images, with the renderer's
// other settings; both are read as on and 0 before they are registered.
void R_RegisterImageDvars();
bool R_IsTextureCreationEnabled();

void R_InitImage(GfxImage* image, uint32_t width, uint32_t height, uint32_t depth, uint32_t arrayCount, uint32_t flags,
                 uint32_t format, const char* name, const GpuSubresourceData* initialData);
void R_InitImageSimple(GfxImage* image, uint32_t width, uint32_t height, uint32_t depth, uint32_t flags,
                       uint32_t format, const char* name);
void R_InitTargetImage(GfxImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format,
                       const char* name);
void R_InitDepthTargetImage(GfxImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format,
                            const char* name);
void R_InitTypelessTargetImage(GfxImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format,
                               const char* name);
void R_InitMippedTargetImage(GfxImage* image, uint32_t width, uint32_t height, uint32_t flags, uint32_t format,
                             const char* name);

// By map type; mipLevels 0 is the whole chain. Only the 2-D creators report failure (fatal, and
// a drop error for the upload texture); the others leave a failed texture null and untallied.
void Create1DTexture(GfxImage* image, uint32_t width, uint32_t mipLevels, uint32_t flags, uint32_t format,
                     const GpuSubresourceData* data);
void Create2DTexture(GfxImage* image, uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t flags,
                     uint32_t format, const GpuSubresourceData* data);
void Create3DTexture(GfxImage* image, uint32_t width, uint32_t height, uint32_t depth, uint32_t mipLevels,
                     uint32_t flags, uint32_t format, const GpuSubresourceData* data);
void Create2DArrayTexture(GfxImage* image, uint32_t width, uint32_t height, uint32_t layers, uint32_t mipLevels,
                          uint32_t flags, uint32_t format, const GpuSubresourceData* data);
void CreateCubeTexture(GfxImage* image, uint32_t size, uint32_t mipLevels, uint32_t flags, uint32_t format,
                       const GpuSubresourceData* data);
void Create2DUploadTexture(GfxImage* image, uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t format,
                           const GpuSubresourceData* data);

// The texture of a loaded image asset from its texels (face major, then mip). The zone's bytes
// are checked first: a map type, size, mip count or format the texels do not fill is a drop
// error naming the image.
void R_LoadImageTexture(const void* pixelsField, GfxImage* image);
void R_ReleaseTexture(GfxImage* image);
// An image asset's release: its texture when its zone made it, else (a default's copy of another
// image) only its fields cleared. Every loaded image asset's, when the device goes.
void R_ReleaseZoneImageTexture(GfxImage* image);
void R_ReleaseZoneImageTextures();
void R_ReleaseTextureViews(GfxImage* image);
void R_SetImageSrgbView(GfxImage* image, int srgb);
GpuView* R_CreateRenderTargetView(GpuTexture* resource, uint32_t format);
GpuView* R_CreateDepthStencilView(int depthMode, GpuTexture* resource, uint32_t flags);
void R_CopyTextureMips(GpuTexture* dst, uint32_t dstFirstMip, GpuTexture* src, uint32_t srcFirstMip, uint32_t count);
void R_SetTextureSampleDesc(GpuTextureDesc* textureDesc, int msaaLevel);

uint32_t R_ImageMipCount(uint32_t flags, uint32_t width, uint32_t height, uint32_t depth);
uint32_t R_SurfaceMemorySize(uint32_t format, uint32_t width, uint32_t height, uint32_t depth);
uint32_t R_TextureChainMemorySize(uint32_t flags, uint32_t format, uint32_t width, uint32_t height, uint32_t depth,
                                  uint32_t arrayCount);
void R_UpdateImageMemorySizes(GfxImage* image, uint32_t flags, uint32_t format, uint32_t width, uint32_t height,
                              uint32_t depth, uint32_t arrayCount);

uint32_t R_GetSrgbFormat(uint32_t format);
uint32_t R_GetLinearFormat(uint32_t format);
uint32_t R_GetCubeSrgbFormat(uint32_t format);
// Usage (a GfxMemoryUsage), device bindings (GPU_TEXTURE_*) and CPU access (the flag word's
// 0x800 read and 0x1000 write bits).
void R_ImageFlagsToUsage(uint32_t flags, uint32_t* outUsage, uint32_t* outBind, uint32_t* outCpuAccess);

// The video-memory tally of an image's texture: its whole chain, by the usage it was made with.
void R_TallyTextureMemory(const GfxImage* image);
void R_UntallyTextureMemory(const GfxImage* image);
uint64_t R_GetImageTextureTally();
