/*
 * Copies pixels of a render target back to the CPU and saves them as TGA or JPEG pictures, for the
 * console commands and for callers that name a target and a region. A source texture is chosen,
 * copied to memory the CPU can map and converted row by row into a packed buffer, which may then
 * get a red-blue swap, a resample in place and a file header. Buffers returned by the reading
 * functions belong to the caller, who releases them with free. What lasts between calls sits in
 * s_shot: the position of the file number search, the last recorded request and the command
 * records.
 */
#include "render/backend/r_screenshot.h"
#include "render/resources/r_code_images.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_paths.h"
#include "core/text/q_string.h"
#include "platform/file.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_draw_workers.h"
#include "render/backend/r_init.h"
#include "render/backend/r_jpeg.h"
#include "render/backend/r_resolve.h"
#include "render/backend/r_thread.h"
#include "render/frontend/r_sun_file.h"

constexpr uint32_t R_DVAR_MAP_NAME = 0x86B15458;
constexpr int R_JPEG_QUALITY = 90;
constexpr int R_SCREENSHOT_NAME_LEN = 256;

static struct {
  // Where the search for a free file number starts. Plain and lookup-table shots share it, so
  // after shot0003 the next lookup-table picture is at least clut0004.
  int nextNumber;
  // Written by the R_TakeScreenshotTga overload without toGameFolder, before its read-back, so it
  // also records requests whose read then fails.
  GfxScreenshotRequest lastCapture;
  CmdFunction screenshotCommand;
  CmdFunction screenshotJpegCommand;
} s_shot;

// Command callbacks take no parameters, so each command gets a wrapper that fixes the format. The
// arguments are read later through Cmd_Argc and Cmd_GetArg.
static void R_ScreenShotTga_f() { R_ScreenShot_f(true); }
static void R_ScreenShotJpeg_f() { R_ScreenShot_f(false); }

void R_RegisterCommands() {
  Cmd_AddCommand("screenshot", R_ScreenShotTga_f, &s_shot.screenshotCommand);
  Cmd_AddCommand("screenshotJpeg", R_ScreenShotJpeg_f, &s_shot.screenshotJpegCommand);
  R_RegisterSunCommands();
  R_RegisterImageCommands();
}

// Removal goes by name, and the list covers more than the two commands R_RegisterCommands adds
// directly. A command added there needs its name here as well.
void R_UnregisterCommands() {
  static const char* const names[] = {"r_applyPicmip", "screenshot", "screenshotJpeg", "imagelist",
                                      "reloadmaterialtextures", "r_loadsun", "r_savesun"};
  for (const char* name : names) Cmd_RemoveCommand(name);
}

// The next search starts at 0 again, which also lets it find numbers whose files were deleted in
// the meantime.
void R_ResetScreenshotCounter() { s_shot.nextNumber = 0; }

// Run on a name before it becomes part of a path. It must be a single path component: null, empty,
// either slash, ".." and "::" are refused. The test is for substrings, so "a..b" fails too, while
// "shot.1" passes.
bool R_IsSafeScreenshotName(const char* name) {
  if (!name || !name[0]) return false;
  return !strstr(name, "..") && !strstr(name, "::") && !strchr(name, '/') && !strchr(name, '\\');
}

// Zero when there is no window. The callers rely on that: a zero size fails their range checks, so
// no picture is taken, and it also keeps the lookup table off.
static uint32_t R_ScreenWidth() {
  const GfxWindowTarget* window = R_GetWindowTarget(0);
  return window ? window->bufferWidth : 0;
}
static uint32_t R_ScreenHeight() {
  const GfxWindowTarget* window = R_GetWindowTarget(0);
  return window ? window->bufferHeight : 0;
}

// Half to float; a denormal half is 0, and so are the infinities and NaNs, which have no byte.
static float R_HalfToFloat(uint16_t half) {
  uint32_t exponent = (half >> 10) & 0x1F;
  if (exponent == 0 || exponent == 31) return 0.0f;
  // The exponent bias is 15 and the leading 1 of the mantissa is implied. For 0x3A00 the exponent
  // is 14 and the mantissa 512, giving 1.5 * 2^-1 = 0.75.
  float value = std::ldexp(1.0f + static_cast<float>(half & 0x3FF) / 1024.0f, static_cast<int>(exponent) - 15);
  return (half & 0x8000) ? -value : value;
}

// The cast drops the fraction instead of rounding, so 0.5 becomes 127.
static uint8_t R_HalfToByte(uint16_t half) {
  return static_cast<uint8_t>(static_cast<int32_t>(R_HalfToFloat(half) * 255.0f) & 0xFF);
}

// One row of texels in the target's format to bytesPerPixel output bytes each; false for a
// format or pixel size the read-back does not convert.
static bool R_ConvertRow(uint32_t format, const uint8_t* in, int width, int bytesPerPixel, uint8_t* out) {
  switch (format) {
    case GPU_FORMAT_R16G16B16A16_FLOAT:
      for (int x = 0; x < width; x++) {
        uint16_t h[4];
        memcpy(h, in + x * 8, 8);
        // The four halves are reordered from R, G, B, A to B, G, R, A. With 6 or 8 output bytes
        // they are stored as raw halves, with 3 or 4 each becomes one byte.
        const uint16_t order[4] = {h[2], h[1], h[0], h[3]};
        if (bytesPerPixel == 6 || bytesPerPixel == 8) {
          memcpy(out + x * bytesPerPixel, order, static_cast<size_t>(bytesPerPixel));
        } else if (bytesPerPixel == 3 || bytesPerPixel == 4) {
          for (int c = 0; c < bytesPerPixel; c++) out[x * bytesPerPixel + c] = R_HalfToByte(order[c]);
        } else {
          return false;
        }
      }
      return true;
    case 27:
    case GPU_FORMAT_R8G8B8A8_UNORM:
      if (bytesPerPixel != 3 && bytesPerPixel != 4) return false;
      // Channel order stays as stored; with 3 output bytes the fourth byte of each texel is
      // dropped.
      for (int x = 0; x < width; x++) memcpy(out + x * bytesPerPixel, in + x * 4, static_cast<size_t>(bytesPerPixel));
      return true;
    case GPU_FORMAT_R11G11B10_FLOAT:
    case 39:
    case GPU_FORMAT_R32_FLOAT:
      // These formats are passed on as raw texels with no change of value, so the output pixel
      // must be exactly as large as the texel.
      if (bytesPerPixel != 4) return false;
      memcpy(out, in, static_cast<size_t>(width) * 4);
      return true;
    case 53:
    case GPU_FORMAT_R16_FLOAT:
      if (bytesPerPixel != 2) return false;
      memcpy(out, in, static_cast<size_t>(width) * 2);
      return true;
    default: return false;
  }
}

// The source texture of a target, its size at the target's mip level and its format.
static GpuTexture* R_ReadBackSource(GfxRenderTargetId target, uint32_t* width, uint32_t* height, uint32_t* format,
                                    uint32_t* mip) {
  const GfxRenderTarget* rt = R_GetRenderTarget(target);
  // The frame buffer is read from the window's swap chain, not from an image of its render target
  // record. That record serves here only for the format, with R8G8B8A8 taken when it gives none.
  if (target == R_RENDERTARGET_FRAME_BUFFER) {
    const GfxWindowTarget* window = R_GetWindowTarget(0);
    GpuTexture* buffer = window && window->swapChain ? Gpu_GetSwapChainBuffer(window->swapChain, 0) : nullptr;
    if (!buffer) return nullptr;
    *width = window->bufferWidth;
    *height = window->bufferHeight;
    *format = rt && rt->format ? rt->format : GPU_FORMAT_R8G8B8A8_UNORM;
    *mip = 0;
    return buffer;
  }
  if (!rt || !rt->image || !rt->image->texture) return nullptr;
  // A level's view has the level's own size.
  *mip = rt->mipLevel;
  *width = rt->width ? rt->width : 1u;
  *height = rt->height ? rt->height : 1u;
  *format = rt->format;
  return rt->image->texture;
}

// The region of the source at its mip level, through a staging texture of the source's size.
static bool R_CopyTextureRegion(GpuTexture* source, uint32_t srcWidth, uint32_t srcHeight, uint32_t format,
                                uint32_t mip, int x, int y, int width, int height, int bytesPerPixel, uint8_t* out) {
  // Both terms are non-negative ints by the caller's check, so the unsigned sum cannot wrap. A
  // region that sticks out of the source is refused whole, not clipped.
  if (static_cast<uint32_t>(x) + static_cast<uint32_t>(width) > srcWidth ||
      static_cast<uint32_t>(y) + static_cast<uint32_t>(height) > srcHeight) {
    return false;
  }
  GpuTextureDesc desc = {srcWidth, srcHeight, 1, 1, 1, static_cast<GpuFormat>(format), GPU_TEXTURE_STAGING};
  GpuTexture* staging = Gpu_CreateTexture(&desc, nullptr);
  if (!staging) return false;
  bool read = false;
  // A null box copies the whole level. It lands in subresource 0 because the staging texture has a
  // single level, whatever mip the source uses.
  Gpu_CopySubresourceRegion(R_GetImmediateContext(), staging, 0, 0, 0, 0, source, mip, nullptr);
  GpuMapped mapped = {};
  if (Gpu_MapTexture(staging, 0, GPU_MAP_READ, &mapped)) {
    uint32_t texel = Gpu_FormatBytes(static_cast<GpuFormat>(format));
    read = texel != 0;
    // Source rows are stepped by rowPitch, which may be larger than the row's texels, while output
    // rows are packed without padding. A format of unknown texel size, or a row that cannot be
    // converted, ends the loop and makes the result false.
    for (int row = 0; row < height && read; row++) {
      const uint8_t* in = static_cast<const uint8_t*>(mapped.data) + static_cast<size_t>(y + row) * mapped.rowPitch +
                          static_cast<size_t>(x) * texel;
      read = R_ConvertRow(format, in, width, bytesPerPixel, out + static_cast<size_t>(row) * width * bytesPerPixel);
    }
    Gpu_UnmapTexture(staging, 0);
  }
  Gpu_ReleaseTexture(staging);
  return read;
}

// Fills out with width * height * bytesPerPixel bytes, which the caller must have allocated. Sizes
// must be real here; the -1 shorthand is resolved in R_ReadPixelsSwapped.
bool R_ReadRenderTargetPixels(GfxRenderTargetId target, int x, int y, int width, int height, int bytesPerPixel,
                              uint8_t* out) {
  if (!out || x < 0 || y < 0 || width <= 0 || height <= 0 || !R_IsDeviceUsable()) return false;
  // The lock spans both the choice of the source and the copy, since both use device objects.
  // There is no return before the unlock, and an early one added here would leave the device
  // locked.
  R_LockDevice();
  uint32_t srcWidth = 0, srcHeight = 0, format = 0, mip = 0;
  GpuTexture* source = R_ReadBackSource(target, &srcWidth, &srcHeight, &format, &mip);
  bool read = source && R_CopyTextureRegion(source, srcWidth, srcHeight, format, mip, x, y, width, height,
                                            bytesPerPixel, out);
  R_UnlockDevice();
  return read;
}

// Exchanges bytes 0 and 2 of each pixel and leaves the others alone, so a second call restores the
// first order.
static void R_SwapRedBlue(uint8_t* pixels, size_t count, int bytesPerPixel) {
  for (size_t i = 0; i < count; i++) {
    uint8_t* p = pixels + i * bytesPerPixel;
    uint8_t t = p[0];
    p[0] = p[2];
    p[2] = t;
  }
}

// Returns a zeroed block with headerBytes free in front of the pixels, so that a file header can
// be filled in without moving them. Null means a bad size, no memory or a failed read.
uint8_t* R_ReadPixelsSwapped(GfxRenderTargetId target, int x, int y, int width, int height, int bytesPerPixel,
                             int headerBytes, int minimumSize) {
  // A size of -1 stands for the full width or height of the target. The size found is not handed
  // back, so a caller that needs it must get it elsewhere.
  if (width == -1 || height == -1) {
    uint32_t w = 0, h = 0, format, mip;
    if (!R_ReadBackSource(target, &w, &h, &format, &mip)) return nullptr;
    if (width == -1) width = static_cast<int>(w);
    if (height == -1) height = static_cast<int>(h);
  }
  if (width <= 0 || height <= 0 || bytesPerPixel < 3 || headerBytes < 0) return nullptr;
  size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  size_t size = static_cast<size_t>(headerBytes) + pixels * bytesPerPixel;
  // minimumSize can only enlarge the block. R_ReadScreenScaled uses it to get room for resampling
  // in place.
  if (minimumSize > 0 && size < static_cast<size_t>(minimumSize)) size = static_cast<size_t>(minimumSize);
  auto* buffer = static_cast<uint8_t*>(calloc(1, size));
  if (!buffer) return nullptr;
  if (!R_ReadRenderTargetPixels(target, x, y, width, height, bytesPerPixel, buffer + headerBytes)) {
    free(buffer);
    return nullptr;
  }
  R_SwapRedBlue(buffer + headerBytes, pixels, bytesPerPixel);
  return buffer;
}

// Returns the whole screen at the asked size in B, G, R order, after headerBytes of zeros. The
// image is packed at the new width, and the block may be longer than the image.
uint8_t* R_ReadScreenScaled(int width, int height, int bytesPerPixel, int headerBytes) {
  int screenWidth = static_cast<int>(R_ScreenWidth()), screenHeight = static_cast<int>(R_ScreenHeight());
  if (width <= 0 || height <= 0 || screenWidth <= 0 || screenHeight <= 0) return nullptr;
  // Large enough for the screen, the result, and the rows-resampled image in between.
  size_t larger = static_cast<size_t>(width > screenWidth ? width : screenWidth) *
                  static_cast<size_t>(height > screenHeight ? height : screenHeight);
  // The larger width is paired with the larger height because rows are resampled before columns.
  // From 100x400 to 400x100 both ends hold 40000 pixels, but the step between is 400x400, or
  // 160000.
  int minimum = static_cast<int>(static_cast<size_t>(headerBytes) + larger * bytesPerPixel);
  uint8_t* buffer = R_ReadPixelsSwapped(R_RENDERTARGET_FRAME_BUFFER, 0, 0, screenWidth, screenHeight, bytesPerPixel,
                                        headerBytes, minimum);
  if (!buffer) return nullptr;
  R_ResampleImage(screenWidth, screenHeight, width, height, bytesPerPixel, buffer + headerBytes);
  return buffer;
}

// A run of n samples (inStride bytes apart, a copy) brought to m samples outStride apart.
static void R_ResampleRun(const uint8_t* in, size_t inStride, uint8_t* out, size_t outStride, int n, int m) {
  for (int j = 0; j < m; j++) {
    for (int c = 0; c < 3; c++) {
      uint32_t value;
      if (m < n) {
        // Destination j covers units [j n, (j + 1) n), source i covers [i m, (i + 1) m).
        uint64_t start = static_cast<uint64_t>(j) * n, end = start + n, sum = 0;
        // The overlap lengths are the weights, and they add up to n. Going from 3 samples to 2,
        // destination 0 covers [0, 3): source 0 counts 2 and source 1 counts 1, so 10 and 40 give
        // a sum of 60.
        for (uint64_t i = start / m; i * m < end && i < static_cast<uint64_t>(n); i++) {
          uint64_t lo = i * m > start ? i * m : start;
          uint64_t hi = (i + 1) * m < end ? (i + 1) * m : end;
          sum += static_cast<uint64_t>(in[i * inStride + c]) * (hi - lo);
        }
        // Division by n, rounded to nearest by adding half of it first: a sum of 60 with n = 3
        // gives 123 / 6 = 20.
        value = static_cast<uint32_t>((2 * sum + n) / (2 * static_cast<uint64_t>(n)));
      } else {
        // The centre of destination j in source samples, in units of 1/(2m).
        int64_t position = static_cast<int64_t>(2 * j + 1) * n - m;
        // Before the centre of the first sample there is nothing to blend with, so that sample is
        // repeated. From 2 samples to 4, destination 0 has position 2 - 4 = -2 and takes this
        // path.
        if (position < 0) {
          value = in[c];
        } else {
          int64_t i = position / (2 * m), frac = position % (2 * m);
          // Past the centre of the last sample, the neighbour is the last sample itself. With 0
          // and 100 enlarged to 4, the results are 0, 25, 75 and 100.
          int64_t next = i + 1 < n ? i + 1 : n - 1;
          uint64_t mix = static_cast<uint64_t>(in[i * inStride + c]) * (2 * m - frac) +
                         static_cast<uint64_t>(in[next * inStride + c]) * frac;
          value = static_cast<uint32_t>((mix + m) / (2 * static_cast<uint64_t>(m)));
        }
      }
      out[static_cast<size_t>(j) * outStride + c] = static_cast<uint8_t>(value > 255 ? 255 : value);
    }
  }
}

// Resamples in place, so pixels must have room for the larger width times the larger height. On a
// bad size or when memory runs out the image is left as it was, without a report.
void R_ResampleImage(int srcWidth, int srcHeight, int dstWidth, int dstHeight, int bytesPerPixel, uint8_t* pixels) {
  if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 || bytesPerPixel < 3 || !pixels) return;
  int longest = srcWidth > dstWidth ? srcWidth : dstWidth;
  if (srcHeight > longest) longest = srcHeight;
  if (dstHeight > longest) longest = dstHeight;
  auto* run = static_cast<uint8_t*>(malloc(static_cast<size_t>(longest) * bytesPerPixel));
  if (!run) return;
  size_t px = static_cast<size_t>(bytesPerPixel);
  if (srcWidth != dstWidth) {
    // Shrinking rows move down the buffer, so top first; enlarging ones move up, bottom first.
    for (int k = 0; k < srcHeight; k++) {
      int row = dstWidth < srcWidth ? k : srcHeight - 1 - k;
      // The row is copied out first because its old and new places overlap in the buffer.
      memcpy(run, pixels + static_cast<size_t>(row) * srcWidth * px, static_cast<size_t>(srcWidth) * px);
      R_ResampleRun(run, px, pixels + static_cast<size_t>(row) * dstWidth * px, px, srcWidth, dstWidth);
    }
  }
  if (srcHeight != dstHeight) {
    size_t stride = static_cast<size_t>(dstWidth) * px;
    // Rows are already dstWidth wide here, so the stride is the same before and after. Each column
    // is saved whole before its new values are written, which makes the order of columns free.
    for (int column = 0; column < dstWidth; column++) {
      uint8_t* base = pixels + column * px;
      for (int row = 0; row < srcHeight; row++) memcpy(run + row * px, base + row * stride, px);
      R_ResampleRun(run, px, base, stride, srcHeight, dstHeight);
    }
  }
  free(run);
}

// Overwrites the top left of a B, G, R image with a neutral colour table: one square per blue
// level side by side, red rising to the right and green downward. The height is not checked here,
// so the caller must make sure of R_CLUT_SIZE rows.
void R_WriteColorLookupStrip(uint8_t* pixels, int width, int bytesPerPixel) {
  if (width < R_CLUT_SIZE * R_CLUT_SIZE || bytesPerPixel < 3) return;
  for (int g = 0; g < R_CLUT_SIZE; g++) {
    for (int b = 0; b < R_CLUT_SIZE; b++) {
      for (int r = 0; r < R_CLUT_SIZE; r++) {
        uint8_t* p = pixels + (static_cast<size_t>(g) * width + R_CLUT_SIZE * b + r) * bytesPerPixel;
        // Spreads a 5-bit level over a full byte: 0 gives 0 and 31 gives 248 + 7 = 255. A level of
        // 32 would make 256 and wrap to 0.
        p[0] = static_cast<uint8_t>(b * 8 + b / 4);
        p[1] = static_cast<uint8_t>(g * 8 + g / 4);
        p[2] = static_cast<uint8_t>(r * 8 + r / 4);
      }
    }
  }
}

// Type 2 is uncompressed true colour, at 24 bits per pixel in B, G, R order. Sizes are 16-bit, low
// byte first: 1920 is stored as 0x80, 0x07. Descriptor bit 0x20 marks the first row as the top
// one.
static void R_FillTgaHeader(uint8_t* header, int width, int height, uint8_t descriptor) {
  memset(header, 0, R_TGA_HEADER_SIZE);
  header[2] = 2;
  header[12] = static_cast<uint8_t>(width & 0xFF);
  header[13] = static_cast<uint8_t>(width >> 8);
  header[14] = static_cast<uint8_t>(height & 0xFF);
  header[15] = static_cast<uint8_t>(height >> 8);
  header[16] = 24;
  header[17] = descriptor;
}

// An ordinary file under the executable's "capture" folder, its folders made as needed.
static void R_WriteCaptureFile(const char* fileName, const uint8_t* data, size_t size) {
  // Slashes are allowed here, unlike in R_IsSafeScreenshotName, because a capture may go into
  // subfolders.
  if (strstr(fileName, "..") || strstr(fileName, "::")) {
    Sys_Print("Capture file name refused: it leaves the capture folder\n");
    return;
  }
  char path[R_SCREENSHOT_NAME_LEN * 2];
  int length = snprintf(path, sizeof(path), "%s/capture/%s", Sys_GetExeDirectory(), fileName);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(path)) return;
  // Each slash is cut to a terminator in turn, so parent folders are made before their children.
  // The search starts at the second character so that a leading slash does not yield an empty
  // name.
  for (char* slash = strchr(path + 1, '/'); slash; slash = strchr(slash + 1, '/')) {
    *slash = 0;
    Sys_Mkdir(path);
    *slash = '/';
  }
  PlatFile* file = Plat_FileOpen(path, "wb");
  if (!file) return;
  Plat_FileWrite(file, data, size);
  Plat_FileClose(file, false);
}

void R_TakeScreenshotTga(const char* fileName, bool toGameFolder, GfxRenderTargetId target, int x, int y, int width,
                         int height, bool lookupTable) {
  uint8_t* buffer = R_ReadPixelsSwapped(target, x, y, width, height, 3, R_TGA_HEADER_SIZE, R_TGA_HEADER_SIZE);
  if (!buffer) return;
  // The table goes in after the read and the swap, so neither changes its colours.
  if (lookupTable && height >= R_CLUT_SIZE) R_WriteColorLookupStrip(buffer + R_TGA_HEADER_SIZE, width, 3);
  R_FillTgaHeader(buffer, width, height, 0x20);
  size_t size = R_TGA_HEADER_SIZE + static_cast<size_t>(width) * height * 3;
  if (toGameFolder) FS_WriteWholeFile(fileName, buffer, static_cast<int>(size));
  else R_WriteCaptureFile(fileName, buffer, size);
  free(buffer);
}

void R_TakeScreenshotTga(const char* fileName, GfxRenderTargetId target, int x, int y, int width, int height,
                         bool lookupTable) {
  GfxScreenshotRequest* last = &s_shot.lastCapture;
  I_strncpy(last->fileName, fileName, sizeof(last->fileName));
  last->target = target;
  last->x = x;
  last->y = y;
  last->width = width;
  last->height = height;
  last->lookupTable = lookupTable;
  last->count++;
  R_TakeScreenshotTga(fileName, false, target, x, y, width, height, lookupTable);
}

const GfxScreenshotRequest* R_GetLastScreenshotRequest() { return &s_shot.lastCapture; }

// The pixels go to the encoder without the swap of the TGA path, as it takes R, G, B.
void R_TakeScreenshotJpeg(const char* fileName, GfxRenderTargetId target, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  auto* rgb = static_cast<uint8_t*>(malloc(static_cast<size_t>(width) * height * 3));
  if (!rgb) return;
  if (R_ReadRenderTargetPixels(target, x, y, width, height, 3, rgb)) {
    R_WriteJpegFile(fileName, R_JPEG_QUALITY, width, height, rgb);
  }
  free(rgb);
}

// The map name becomes part of a path, so it must pass the same check as a typed name. The screen
// is squeezed to a square, whatever its proportions.
void R_LevelShot() {
  const char* map = Dvar_GetStringByHash(R_DVAR_MAP_NAME);
  if (!map || !map[0] || !R_IsSafeScreenshotName(map)) return;
  char name[R_SCREENSHOT_NAME_LEN];
  snprintf(name, sizeof(name), "levelshots/%s.tga", map);
  uint8_t* buffer = R_ReadScreenScaled(R_LEVELSHOT_SIZE, R_LEVELSHOT_SIZE, 3, R_TGA_HEADER_SIZE);
  if (!buffer) return;
  R_FillTgaHeader(buffer, R_LEVELSHOT_SIZE, R_LEVELSHOT_SIZE, 0);
  FS_WriteWholeFile(name, buffer, R_TGA_HEADER_SIZE + R_LEVELSHOT_SIZE * R_LEVELSHOT_SIZE * 3);
  free(buffer);
}

void R_SaveGameShot(const char* name) {
  if (!R_IsSafeScreenshotName(name)) {
    Sys_Print("Save picture name refused: no \"..\", \"::\" or path separators\n");
    return;
  }
  char fileName[R_SCREENSHOT_NAME_LEN];
  // A name too long for the buffer is dropped instead of being cut, which could lose the
  // extension.
  if (snprintf(fileName, sizeof(fileName), "%s.jpg", name) >= static_cast<int>(sizeof(fileName))) return;
  uint8_t* buffer = R_ReadScreenScaled(R_SAVEGAMESHOT_SIZE, R_SAVEGAMESHOT_SIZE, 3, 0);
  if (!buffer) return;
  // The read gives B, G, R; the encoder takes R, G, B.
  R_SwapRedBlue(buffer, static_cast<size_t>(R_SAVEGAMESHOT_SIZE) * R_SAVEGAMESHOT_SIZE, 3);
  R_WriteJpegFile(fileName, R_JPEG_QUALITY, R_SAVEGAMESHOT_SIZE, R_SAVEGAMESHOT_SIZE, buffer);
  free(buffer);
}

// The tests run from special words to plain names, and the first match wins. What is left, such as
// no argument, "silent" or several words, gets a numbered file.
void R_ScreenShot_f(bool tga) {
  R_PauseRenderThread();
  int argc = Cmd_Argc();
  bool lookupTable = false;
  for (int i = 1; i < argc; i++) {
    // The word counts at any position, but only if the screen is wide enough for the strip. On a
    // narrower one it is an ordinary argument, so "screenshot clut" writes screenshots/clut.tga.
    if (strcmp(Cmd_GetArg(i), "clut") == 0 && R_ScreenWidth() >= R_CLUT_SIZE * R_CLUT_SIZE) lookupTable = true;
  }
  // Lossy JPEG coding would alter the table's colours, so the table forces TGA even for
  // screenshotJpeg.
  if (lookupTable) tga = true;
  const char* extension = tga ? "tga" : "jpg";
  const char* first = argc > 1 ? Cmd_GetArg(1) : "";
  if (strcmp(first, "levelshot") == 0) {
    R_LevelShot();
    return;
  }
  // Without exactly one non-empty name after it, "savegame" is not special: alone it becomes the
  // file name, with more words a number is used.
  if (strcmp(first, "savegame") == 0 && argc == 3 && Cmd_GetArg(2)[0]) {
    R_SaveGameShot(Cmd_GetArg(2));
    return;
  }
  if (strcmp(first, "posttonemapping") == 0) {
    R_RequestPostTonemapCapture(lookupTable);
    return;
  }
  char name[R_SCREENSHOT_NAME_LEN];
  if (argc == 2 && strcmp(first, "silent") != 0 && !lookupTable) {
    if (!R_IsSafeScreenshotName(first) ||
        snprintf(name, sizeof(name), "screenshots/%s.%s", first, extension) >= static_cast<int>(sizeof(name))) {
      Sys_Print("Screenshot name refused: no \"..\", \"::\" or path separators\n");
      return;
    }
  } else {
    // With shot0000 to shot0002 present the search stops at 3, and the next call starts at 4
    // without testing the older files again.
    int number = s_shot.nextNumber;
    for (; number <= R_SCREENSHOT_MAX_NUMBER; number++) {
      if (lookupTable) snprintf(name, sizeof(name), "screenshots/clut%04i_%i.%s", number, R_CLUT_SIZE, extension);
      else snprintf(name, sizeof(name), "screenshots/shot%04i.%s", number, extension);
      if (!FS_FileExistsInGameFolder(name)) break;
    }
    // When the search gets this far no picture is taken, and the counter keeps its value.
    if (number >= R_SCREENSHOT_MAX_NUMBER) return;
    s_shot.nextNumber = number + 1;
  }
  int width = static_cast<int>(R_ScreenWidth()), height = static_cast<int>(R_ScreenHeight());
  // Calls the overload with toGameFolder, so a console screenshot leaves the last recorded request
  // untouched.
  if (tga) R_TakeScreenshotTga(name, true, R_RENDERTARGET_FRAME_BUFFER, 0, 0, width, height, lookupTable);
  else R_TakeScreenshotJpeg(name, R_RENDERTARGET_FRAME_BUFFER, 0, 0, width, height);
}
