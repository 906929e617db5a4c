/*
 * Animates water by turning a material's wave grids and its stored time into an 8-bit texture. An
 * update fills a complex spectrum from the grids, runs an inverse FFT over rows and columns, packs
 * the magnitudes into bytes and copies them through a staging image to the water image.
 * R_InitWaterTables must have run first, as the phase lookup and the transform read its tables.
 * R_ReduceWaterQuality belongs to loading: it checks the grids and may shrink them in place.
 */
#include "render/frontend/r_water.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "platform/gpu_device.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_draw_workers.h"
#include "render/backend/r_rendertarget.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr float R_WATER_TIME_TO_SINE = 162.97466f;  // 1024 / 2 pi
constexpr float R_SMALLEST_NORMAL = 1.17549435e-38f;   // 2^-126: keeps the root off zero

// The tables are filled by R_InitWaterTables and only read afterwards; the sample arrays are
// overwritten by each synthesis or update.
struct WaterGlobals {
  float sine[R_WATER_SINE_COUNT];
  uint32_t bitReverse[R_FFT_MAX_SIZE];
  float twiddle[R_FFT_MAX_SIZE][2];
  // Shared by every update: an update runs under the device lock.
  float re[R_WATER_MAX_SAMPLES], im[R_WATER_MAX_SAMPLES];
  uint8_t texels[R_WATER_MAX_SAMPLES];
};
WaterGlobals s_water;

// The zone keeps water records at 4-byte alignment: their pointers are read and written whole.
template <typename T>
T R_WaterField(const MaterialGridDef* water, size_t at) {
  T v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(water) + at, sizeof(v));
  return v;
}
// Grids 0 and 1 scale the real and imaginary parts of the samples; grid 2 holds their frequencies.
float* R_WaterGrid(const MaterialGridDef* water, int i) {
  return R_WaterField<float*>(water, offsetof(MaterialGridDef, grids) + sizeof(float*) * i);
}
// Image 0 is the texture the update ends in, image 1 the staging image the bytes are written to.
const GfxImage* R_WaterImage(const MaterialGridDef* water, int i) {
  return R_WaterField<const GfxImage*>(water, offsetof(MaterialGridDef, images) + sizeof(GfxImage*) * i);
}
int R_WaterSize(const MaterialGridDef* water, int axis) {
  return R_WaterField<int32_t>(water, offsetof(MaterialGridDef, dimensions) + 4 * axis);
}

// Rounds up for other sizes, but is exact for the powers of two used here: 64 gives 6.
int R_Log2(int size) {
  int n = 0;
  while ((1 << n) < size) n++;
  return n;
}

// A power of two shares no bit with its predecessor: 64 & 63 is 0, while 48 & 47 is 32. The upper
// bound keeps a square grid within the 4096 work samples.
bool R_IsWaterSize(int size) { return size >= R_WATER_MIN_SIZE && size <= R_WATER_MAX_SIZE && !(size & (size - 1)); }

// Step 4 of the update: the packed texels through the staging image into the water image.
void R_UploadWaterTexels(const MaterialGridDef* water, const uint8_t* texels) {
  const GfxImage* stagingImage = R_WaterImage(water, 1);
  const GfxImage* waterImage = R_WaterImage(water, 0);
  const GfxImageResource* staging = stagingImage ? R_GetImageResourceOfImage(stagingImage) : nullptr;
  const GfxImageResource* target = waterImage ? R_GetImageResourceOfImage(waterImage) : nullptr;
  if (!staging || !staging->texture) return;
  GpuMapped mapped;
  // When mapping fails, the water image keeps its previous contents.
  if (!Gpu_MapTexture(staging->texture, 0, GPU_MAP_WRITE_DISCARD, &mapped)) return;
  const uint32_t width = stagingImage->width, height = stagingImage->height;
  const uint32_t rowBytes = static_cast<uint32_t>(R_WaterSize(water, 0));
  // Copied row by row because the mapped row pitch may be wider than the row. Both extents are
  // clamped, so image and grid may differ in size.
  for (uint32_t y = 0; y < height && y < static_cast<uint32_t>(R_WaterSize(water, 1)); y++) {
    std::memcpy(static_cast<uint8_t*>(mapped.data) + size_t{y} * mapped.rowPitch, texels + size_t{y} * rowBytes,
                width < rowBytes ? width : rowBytes);
  }
  Gpu_UnmapTexture(staging->texture, 0);
  // The water image's smaller mips keep what they held: the device layer makes no mip chain.
  if (target && target->texture) Gpu_CopySubresourceRegion(R_GetImmediateContext(), target->texture, 0, 0, 0, 0,
                                                           staging->texture, 0, nullptr);
}

}  // namespace

void R_InitFftTables(uint32_t* bitReverse, float (*twiddle)[2]) {
  for (uint32_t i = 0; i < R_FFT_MAX_SIZE; i++) {
    uint32_t r = 0;
    // Mirrors the eight index bits: 1 becomes 128 and 6 becomes 96.
    for (int b = 0; b < 8; b++) r |= ((i >> b) & 1u) << (7 - b);
    bitReverse[i] = r;
    const double theta = 2.0 * M_PI * i / R_FFT_MAX_SIZE;
    twiddle[i][0] = static_cast<float>(std::cos(theta));
    twiddle[i][1] = static_cast<float>(std::sin(theta));
  }
}

void R_InitWaterTables() {
  for (int i = 0; i < R_WATER_SINE_COUNT; i++) s_water.sine[i] = static_cast<float>(std::sin(2.0 * M_PI * i / R_WATER_SINE_COUNT));
  R_InitFftTables(s_water.bitReverse, s_water.twiddle);
}

const float* R_GetWaterSineTable() { return s_water.sine; }

// Reorders the input into local arrays, then merges groups of four into ever longer runs in the
// caller's arrays. The result is not divided by the size.
void R_Fft1D(float* re, float* im, int log2Size, const uint32_t* bitReverse, const float (*twiddle)[2]) {
  const int size = 1 << log2Size;
  float r[R_FFT_MAX_SIZE], m[R_FFT_MAX_SIZE];
  for (int i = 0; i < size; i++) {
    // The table mirrors eight bits; the shift drops the surplus. For size 16, index 1 gives 128 >>
    // 4 = 8.
    const uint32_t to = bitReverse[i] >> (8 - log2Size);
    r[to] = re[i];
    m[to] = im[i];
  }
  // Radix 4 over each group of four, with +i for the inverse.
  for (int g = 0; g < size; g += 4) {
    // Does the first two radix-2 stages at once: their factors are only 1, -1 and ±i, so no
    // multiplication is needed.
    const float sr = r[g] + r[g + 1], si = m[g] + m[g + 1], dr = r[g] - r[g + 1], di = m[g] - m[g + 1];
    const float tr = r[g + 2] + r[g + 3], ti = m[g + 2] + m[g + 3], ur = r[g + 2] - r[g + 3], ui = m[g + 2] - m[g + 3];
    re[g] = sr + tr, im[g] = si + ti;
    re[g + 2] = sr - tr, im[g + 2] = si - ti;
    re[g + 1] = dr - ui, im[g + 1] = di + ur;  // (d) + i(u)
    re[g + 3] = dr + ui, im[g + 3] = di - ur;  // (d) - i(u)
  }
  for (int h = 4; h < size; h *= 2) {
    // Spreads the 256-entry circle over this stage: at h = 4 the step is 32, or 45 degrees.
    const int step = R_FFT_MAX_SIZE / (2 * h);
    for (int block = 0; block < size; block += 2 * h) {
      for (int j = 0; j < h; j++) {
        const float wr = twiddle[j * step][0], wi = twiddle[j * step][1];
        const int a = block + j, b = a + h;
        const float tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
        // b is written from the old a, so it must come before a is updated.
        re[b] = re[a] - tr, im[b] = im[a] - ti;
        re[a] += tr, im[a] += ti;
      }
    }
  }
}

void R_TransposeSquare(float* matrix, int size) {
  for (int bi = 0; bi < size; bi += 4) {
    for (int bj = bi; bj < size; bj += 4) {
      for (int i = bi; i < bi + 4; i++) {
        // In a diagonal block, starting past i swaps each pair once; a second swap would undo the
        // first.
        for (int j = (bi == bj ? i + 1 : bj); j < bj + 4; j++) {
          const float t = matrix[i * size + j];
          matrix[i * size + j] = matrix[j * size + i];
          matrix[j * size + i] = t;
        }
      }
    }
  }
}

void R_Fft2D(float* re, float* im, const MaterialGridDef* water) {
  const int size = R_WaterSize(water, 0);
  const int n = R_Log2(size);
  // Each pass transforms rows and transposes, so the second pass handles the columns and restores
  // the layout.
  for (int pass = 0; pass < 2; pass++) {
    for (int row = 0; row < size; row++) R_Fft1D(re + row * size, im + row * size, n, s_water.bitReverse, s_water.twiddle);
    R_TransposeSquare(re, size);
    R_TransposeSquare(im, size);
  }
}

void R_SynthesizeWaterTexels(const MaterialGridDef* water, uint8_t* out) {
  const int count = R_WaterSize(water, 0) * R_WaterSize(water, 1);
  float time;
  std::memcpy(&time, reinterpret_cast<const uint8_t*>(water), sizeof(time));
  const float k = time * R_WATER_TIME_TO_SINE;
  const float *a = R_WaterGrid(water, 0), *b = R_WaterGrid(water, 1), *w = R_WaterGrid(water, 2);
  for (int i = 0; i < count; i++) {
    // A sample with zero frequency adds nothing, whatever its amplitudes.
    if (w[i] == 0.0f) {
      s_water.re[i] = s_water.im[i] = 0.0f;
      continue;
    }
    // Masking wraps the phase to one turn of the table: time 2 and frequency 4 give 1303, which
    // becomes 279. Negative phases wrap as well.
    const uint32_t p = static_cast<uint32_t>(static_cast<int64_t>(k * w[i])) & 1023u;
    s_water.re[i] = s_water.sine[(p + 255) & 1023] * a[i];
    s_water.im[i] = s_water.sine[p] * b[i];
  }
  R_Fft2D(s_water.re, s_water.im, water);
  // Makes up for the transform's missing normalisation.
  const float scale = 1.0f / static_cast<float>(count);
  for (int i = 0; i < count; i++) {
    const float v = std::sqrt(s_water.re[i] * s_water.re[i] + s_water.im[i] * s_water.im[i] + R_SMALLEST_NORMAL) * scale;
    // The factor just below 256 maps 1.0 to 255 instead of overflowing the byte; 0.5 gives 127.
    const float t = std::fmax(std::fmin(v, 1.0f) * 255.999f, 0.0f);
    out[i] = static_cast<uint8_t>(t);
  }
}

void R_UpdateWaterTexture(MaterialGridDef* water) {
  // Refused before any work array is touched; the texture then stays as it is.
  if (!water || !R_IsWaterSize(R_WaterSize(water, 0)) || R_WaterSize(water, 1) != R_WaterSize(water, 0)) return;
  // The work arrays are the process's: two draw jobs binding water at once would share them.
  const bool locked = R_HasDeviceMutex();
  // Held across synthesis and upload, since the texels are shared until they have been copied out.
  if (locked) R_LockDevice();
  R_SynthesizeWaterTexels(water, s_water.texels);
  R_UploadWaterTexels(water, s_water.texels);
  if (locked) R_UnlockDevice();
}

void R_ReduceWaterQuality(MaterialGridDef* water, const char* materialName) {
  if (!water) return;
  const int m = R_WaterSize(water, 0), n = R_WaterSize(water, 1);
  if (m != n || !R_IsWaterSize(m)) {
    Com_Error(ERR_DROP, "material %s: water grid %i x %i is not square, a power of two, from %i to %i",
              materialName ? materialName : "?", m, n, R_WATER_MIN_SIZE, R_WATER_MAX_SIZE);
  }
  for (int g = 0; g < 3; g++)
    if (!R_WaterGrid(water, g)) Com_Error(ERR_DROP, "material %s: water grid values missing", materialName ? materialName : "?");
  const int shift = Dvar_GetIntByHash(R_DVAR_HASH_WATER_REDUCTION);
  // A shift of 1 turns 64 into 32, while a side of 4 stays 4.
  const int m2 = std::max(m >> shift, R_WATER_MIN_SIZE), n2 = std::max(n >> shift, R_WATER_MIN_SIZE);
  if (m2 == m && n2 == n) return;
  const int32_t sizes[2] = {m2, n2};
  // The record now holds the new size; the loops below still need the old m as the row stride.
  std::memcpy(reinterpret_cast<uint8_t*>(water) + offsetof(MaterialGridDef, dimensions), sizes, sizeof(sizes));
  const int step = m / m2;
  for (int g = 0; g < 3; g++) {
    float* grid = R_WaterGrid(water, g);
    float* to = grid;
    for (int r = 0; r < m2; r++) {
      const float* row = grid + size_t(r) * step * m;
      // Keeps every step-th sample. Writing never overtakes reading, so no copy is needed: from 64
      // to 32, row 1 column 2 goes to index 34 from index 132.
      for (int c = 0; c < n2; c++) *to++ = row[c * step];
    }
  }
}
