/*
 * Checks R_UpdateWaterTexture on a Vulkan device against an independent synthesis done with FFTW.
 * A DeviceWater owns the spectrum arrays and textures that its record points to; a test fills the
 * arrays, stores a time in the record, runs the update and copies the water texture back.
 * FftwTexels computes the expected texels from the same arrays and time, and the two may differ by
 * one level. The fixture creates the device, then the device mutex and the water tables, before a
 * test builds any DeviceWater.
 */
#include <fftw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/config/dvar.h"
#include "frontend_dvar_fixture.h"
#include "platform/gpu_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_rendertarget.h"
#include "render/frontend/r_water.h"
#include "render/resources/r_material_types.h"

namespace {

// A water record of size m over the test's arrays, with a staging image and a water image on
// the device.
struct DeviceWater {
  // m is declared ahead of the vectors, so it is already set when their sizes are computed from
  // it.
  explicit DeviceWater(int size) : m(size), a(size_t(m) * m), b(size_t(m) * m), w(size_t(m) * m) {
    std::memset(&def, 0, sizeof(def));
    // The record keeps raw pointers into the vectors and to the member images, so the vectors must
    // not be resized and the object must stay where it was built.
    def.grids[0] = a.data();
    def.grids[1] = b.data();
    def.grids[2] = w.data();
    def.dimensions[0] = def.dimensions[1] = static_cast<uint32_t>(m);
    const uint32_t s = static_cast<uint32_t>(m);
    const GpuTextureDesc water = {s, s, 1, 1, 1, GPU_FORMAT_R8_UNORM, GPU_TEXTURE_SHADER_RESOURCE};
    const GpuTextureDesc staging = {s, s, 1, 1, 1, GPU_FORMAT_R8_UNORM, GPU_TEXTURE_STAGING};
    waterTexture = Gpu_CreateTexture(&water, nullptr);
    stagingTexture = Gpu_CreateTexture(&staging, nullptr);
    // A second staging texture, so that reading back leaves alone the one the record hands to the
    // update.
    readBack = Gpu_CreateTexture(&staging, nullptr);
    Wrap(&waterImage, waterTexture);
    Wrap(&stagingImage, stagingTexture);
    def.images[0] = &waterImage;
    def.images[1] = &stagingImage;
  }
  ~DeviceWater() {
    Gpu_ReleaseTexture(readBack);
    Gpu_ReleaseTexture(stagingTexture);
    Gpu_ReleaseTexture(waterTexture);
  }
  void Wrap(GfxImage* image, GpuTexture* texture) {
    std::memset(image, 0, sizeof(*image));
    GfxImageResource resource = {};
    resource.texture = texture;
    static_assert(sizeof(GfxImageResource) <= sizeof(GfxImage));
    // The resource is laid over the first bytes of the image, which is why it must not be larger
    // than GfxImage.
    std::memcpy(static_cast<void*>(image), &resource, sizeof(resource));
    image->width = image->height = static_cast<uint16_t>(m);
    image->depth = image->mipCount = 1;
  }
  void SetTime(float t) { std::memcpy(def.bytes0, &t, sizeof(t)); }
  // The water image's texels as the device holds them.
  std::vector<uint8_t> Read() {
    Gpu_CopySubresourceRegion(nullptr, readBack, 0, 0, 0, 0, waterTexture, 0, nullptr);
    std::vector<uint8_t> out(size_t(m) * m);
    GpuMapped mapped;
    // A failed map gives an empty vector, which the tests catch by comparing sizes before they
    // index.
    if (!Gpu_MapTexture(readBack, 0, GPU_MAP_READ, &mapped)) return {};
    // Rows are copied one by one because the mapped row pitch can be wider than m bytes.
    for (int y = 0; y < m; y++)
      std::memcpy(&out[size_t(y) * m], static_cast<const uint8_t*>(mapped.data) + size_t(y) * mapped.rowPitch, m);
    Gpu_UnmapTexture(readBack, 0);
    return out;
  }
  int m;
  std::vector<float> a, b, w;
  MaterialGridDef def;
  GpuTexture *waterTexture, *stagingTexture, *readBack;
  GfxImage waterImage, stagingImage;
};

// The same synthesis through FFTW: the phased spectrum from the sine table, FFTW's unnormalised
// backward (positive-exponent) 2-D transform, the magnitude over M x N in 256 levels.
std::vector<uint8_t> FftwTexels(const DeviceWater& water, float time) {
  const int m = water.m;
  const float* sine = R_GetWaterSineTable();
  fftwf_complex* data = fftwf_alloc_complex(size_t(m) * m);
  for (int i = 0; i < m * m; i++) {
    data[i][0] = data[i][1] = 0;
    // A zero frequency leaves the bin at zero, whatever its amplitudes are.
    if (water.w[i] == 0) continue;
    // The phase is cut to a whole number and wrapped to 1024 entries: at time 2.75 a frequency of
    // 1 gives 448, and 3 gives 1344, which wraps to 320.
    const uint32_t p = uint32_t(int64_t(time * 162.97466f * water.w[i])) & 1023;
    // The real part reads the same table 255 entries further on, wrapped as well: p = 800 reads
    // entry 31.
    data[i][0] = sine[(p + 255) & 1023] * water.a[i];
    data[i][1] = sine[p] * water.b[i];
  }
  // The transform runs in place. FFTW_ESTIMATE plans without overwriting the array, so the data
  // can be filled in first; a measuring plan would destroy it.
  fftwf_plan plan = fftwf_plan_dft_2d(m, m, data, data, FFTW_BACKWARD, FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
  std::vector<uint8_t> out(size_t(m) * m);
  for (int i = 0; i < m * m; i++) {
    const double v = std::sqrt(double(data[i][0]) * data[i][0] + double(data[i][1]) * data[i][1]) / (m * m);
    // Clamping first keeps the result in a byte: 1.0 or more gives 255, 0.5 gives 127.
    out[i] = static_cast<uint8_t>(std::floor(std::min(v, 1.0) * 255.999));
  }
  fftwf_free(data);
  return out;
}

class WaterVulkanTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    // The skip leaves SetUp before the mutex exists, yet TearDown still runs, hence its check
    // there.
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    R_CreateDeviceMutex();
    R_InitWaterTables();
  }
  void TearDown() override {
    if (R_HasDeviceMutex()) R_DestroyDeviceMutex();
    Gpu_DestroyDevice();
    FrontEndDvarTest::TearDown();
  }
};

// Records of every size the synthesis takes: what the device holds after an update is FFTW's
// synthesis of the same spectrum within one level in 255.
TEST_F(WaterVulkanTest, TheUploadedTextureIsTheFftwSynthesisOfItsSpectrum) {
  for (int size = R_WATER_MIN_SIZE; size <= R_WATER_MAX_SIZE; size *= 2) {
    SCOPED_TRACE(size);
    DeviceWater water(size);
    ASSERT_NE(water.waterTexture, nullptr);
    ASSERT_NE(water.stagingTexture, nullptr);
    std::mt19937 rng(static_cast<uint32_t>(size));
    // Amplitudes of the order of the grid's side keep most texels off black and off white.
    std::uniform_real_distribution<float> amp(0, float(size)), freq(0.5f, 3.0f);
    for (int i = 0; i < size * size; i++) {
      water.a[i] = amp(rng);
      water.b[i] = amp(rng);
      // Every fifth bin gets frequency zero, to exercise the bins that both syntheses must leave
      // out.
      water.w[i] = i % 5 ? freq(rng) : 0.0f;
    }
    for (float time : {0.0f, 2.75f}) {
      water.SetTime(time);
      R_UpdateWaterTexture(&water.def);
      const std::vector<uint8_t> got = water.Read();
      const std::vector<uint8_t> want = FftwTexels(water, time);
      ASSERT_EQ(got.size(), want.size());
      int distinct = 0;
      bool seen[256] = {};
      for (size_t i = 0; i < got.size(); i++) {
        // Rounding in two different transforms can put a value on either side of a level boundary,
        // so one level of difference is accepted.
        EXPECT_NEAR(got[i], want[i], 1) << "time " << time << " texel " << i;
        distinct += !seen[got[i]];
        seen[got[i]] = true;
      }
      // Asking for more than 10 levels rules out a nearly flat picture; the smallest grids have
      // too few texels for that to be a fair demand.
      if (size >= 16) {
        EXPECT_GT(distinct, 10) << "time " << time;
      }
    }
  }
  // Every DeviceWater of the loop is gone by now, so messages raised while releasing textures
  // count too.
  if (Gpu_IsValidationEnabled()) {
    EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  }
}

// Two draw jobs binding two water materials at once: the synthesis's work arrays are shared, so
// each update must finish before the other starts, or either texture takes the other's spectrum.
TEST_F(WaterVulkanTest, UpdatesOnTwoThreadsAtOnceEachGetTheirOwnTexture) {
  const float time = 2.75f;
  DeviceWater first(R_WATER_MAX_SIZE), second(R_WATER_MAX_SIZE);
  ASSERT_NE(first.waterTexture, nullptr);
  ASSERT_NE(second.waterTexture, nullptr);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> amp(0, float(R_WATER_MAX_SIZE)), freq(0.5f, 3.0f);
  for (DeviceWater* water : {&first, &second}) {
    for (size_t i = 0; i < water->a.size(); i++) {
      water->a[i] = amp(rng);
      water->b[i] = amp(rng);
      water->w[i] = freq(rng);
    }
    water->SetTime(time);
  }
  const std::vector<uint8_t> wantFirst = FftwTexels(first, time), wantSecond = FftwTexels(second, time);
  // With equal pictures, a mix-up between the two threads would go unnoticed.
  ASSERT_NE(wantFirst, wantSecond);
  for (int round = 0; round < 24; round++) {
    std::atomic<int> ready{0};
    auto update = [&ready](DeviceWater* water) {
      // Each thread counts itself in and spins until both have arrived, so the two updates start
      // as close together as possible.
      ready.fetch_add(1);
      while (ready.load() < 2) std::this_thread::yield();
      R_UpdateWaterTexture(&water->def);
    };
    std::thread a(update, &first), b(update, &second);
    a.join();
    b.join();
    int wrongFirst = 0, wrongSecond = 0;
    const std::vector<uint8_t> gotFirst = first.Read(), gotSecond = second.Read();
    ASSERT_EQ(gotFirst.size(), wantFirst.size());
    ASSERT_EQ(gotSecond.size(), wantSecond.size());
    for (size_t i = 0; i < wantFirst.size(); i++) {
      // The bytes are widened to int before subtracting, so 3 - 5 is -2 and does not wrap.
      wrongFirst += std::abs(gotFirst[i] - wantFirst[i]) > 1;
      wrongSecond += std::abs(gotSecond[i] - wantSecond[i]) > 1;
    }
    ASSERT_EQ(wrongFirst, 0) << "round " << round;
    ASSERT_EQ(wrongSecond, 0) << "round " << round;
  }
}

}  // namespace
