// A downloaded 512 x 512 JPEG into its menu image: the engine's upload (header check, decode into
// the staging pixels, texture update on the Vulkan device) against libjpeg-turbo's
// tjDecompress2 of the same file into RGBA rows alone.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "../tests/database/db_test_support.h"
#include "../tests/support/jpeg_encode.h"
#include "../tests/support/render_recording_fixture.h"
#include "platform/gpu_device.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"
#include "ui/menus/ui_jpeg_upload.h"
#ifdef Q7_BENCH_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace {

// One benchmark gives a registered image asset a blank RGBA texture and then times uploads of a
// JPEG into it, naming the image by its asset name. The other, built only with Q7_BENCH_TURBOJPEG,
// times the library's decode into a plain buffer. Both take their bytes from File(), and device,
// texture and buffer setup stays outside the timed loops.
constexpr int kSide = 512;

const std::vector<uint8_t>& File() {
  // Encoded once, on the first call, which both benchmarks make before their timed loop.
  static const std::vector<uint8_t> file =
      q7test::EncodeJpeg(q7test::PatternRgb(kSide), kSide, kSide, {90, true, 0, false, false});
  return file;
}

void BM_UploadJpegToImage(benchmark::State& state) {
  q7test::PrepareRendererForDevice();
  if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) {
    state.SkipWithError("no Vulkan device");
    return;
  }
  // The benchmark library may call this function several times while it settles the iteration
  // count, so the pools are set up only when no free entry is left.
  if (DB_CountFreeXAssetEntries() == 0) DB_InitPools();
  TestRegister(ASSET_TYPE_IMAGE, "$white");
  GfxImage* image = static_cast<GfxImage*>(TestRegister(ASSET_TYPE_IMAGE, "bench_menu_image"));
  std::vector<uint8_t> texels(static_cast<size_t>(kSide) * kSide * 4);
  image->format = GPU_FORMAT_R8G8B8A8_UNORM;
  image->mapType = MAPTYPE_2D;
  image->width = image->height = kSide;
  image->depth = image->arrayCount = image->mipCount = 1;
  image->pixelSize = static_cast<uint32_t>(texels.size());
  const uint8_t* pixels = texels.data();
  // The texture must exist before the timed uploads; its format and size come from the fields set
  // above.
  R_LoadImageTexture(&pixels, image);
  const std::vector<uint8_t>& file = File();
  std::vector<uint8_t> scratch(8u << 20);
  for (auto _ : state) {
    const bool ok = UI_UploadJpegToImage("bench_menu_image", file.data(), static_cast<uint32_t>(file.size()),
                                         scratch.data(), static_cast<uint32_t>(scratch.size()));
    if (!ok) state.SkipWithError("upload refused");
  }
  // The texture goes before the device that owns it.
  R_ReleaseTexture(image);
  Gpu_DestroyDevice();
}
BENCHMARK(BM_UploadJpegToImage)->Unit(benchmark::kMillisecond);

#ifdef Q7_BENCH_TURBOJPEG
void BM_TurbojpegDecompress2(benchmark::State& state) {
  const std::vector<uint8_t>& file = File();
  std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
  tjhandle handle = tjInitDecompress();
  for (auto _ : state) {
    // The pitch is 512 * 4 = 2048 bytes, so rows are packed and fill the buffer exactly.
    const int rc = tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()), pixels.data(), kSide,
                                 kSide * 4, kSide, TJPF_RGBA, TJFLAG_ACCURATEDCT);
    benchmark::DoNotOptimize(rc);
  }
  tjDestroy(handle);
}
BENCHMARK(BM_TurbojpegDecompress2)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
