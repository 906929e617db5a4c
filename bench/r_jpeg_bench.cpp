// The screenshot JPEG writer on a 1920 x 1080 frame against libjpeg's own memory destination
// with the same settings (RGB, quality 85, baseline tables) and, where libturbojpeg is present,
// against tjCompress2 on the same image at 4:2:0 (libjpeg's default sampling); compare the
// lines of one run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#if Q7_BENCH_TURBOJPEG
#include <turbojpeg.h>
#endif

#include "core/platform/sys_thread.h"
#include "render/backend/r_jpeg.h"

// Times several JPEG encoders on one generated frame, which Frame builds on first use and all of
// them read. Each also reports its last compressed size as the "bytes" counter, so speed can be
// weighed against output size. The engine writer and tjCompress2 reuse one output buffer, while
// the libjpeg loop has a new one allocated and freed every round.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kQuality = 85;

// A frame with gradients and edges, so that the coder has work of every kind.
static const std::vector<uint8_t>& Frame() {
  static const std::vector<uint8_t> rgb = [] {
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t seed = 12345;
    for (int y = 0; y < kHeight; y++) {
      for (int x = 0; x < kWidth; x++) {
        // A linear congruential step that wraps modulo 2^32. The fixed seed gives the same frame
        // in every run, and the top bits are used below because the low ones repeat quickly.
        seed = seed * 1664525u + 1013904223u;
        uint8_t* p = &out[(static_cast<size_t>(y) * kWidth + x) * 3];
        // Squares of 96 pixels alternate: x = 0, y = 0 gives 0 and a flat green of 200, while x =
        // 96 gives 1 and the vertical ramp.
        const bool box = ((x / 96) + (y / 96)) % 2 == 0;
        p[0] = static_cast<uint8_t>(x * 255 / kWidth);
        p[1] = static_cast<uint8_t>(box ? 200 : y * 255 / kHeight);
        p[2] = static_cast<uint8_t>((seed >> 24) & 0x1F);
      }
    }
    return out;
  }();
  return rgb;
}

static void BM_JpegEngineWriter(benchmark::State& state) {
  Sys_InitMainThread();
  const std::vector<uint8_t>& rgb = Frame();
  // The writer is passed no capacity, so the buffer is sized up front to the raw frame, 1920 *
  // 1080 * 3 = 6220800 bytes.
  std::vector<uint8_t> buffer(rgb.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(R_CompressJpeg(kQuality, kWidth, kHeight, rgb.data(), nullptr, buffer.data()));
  }
  state.counters["bytes"] = R_GetLastJpegSize();
}
BENCHMARK(BM_JpegEngineWriter)->Unit(benchmark::kMillisecond);

static void BM_JpegLibjpegMemoryDestination(benchmark::State& state) {
  const std::vector<uint8_t>& rgb = Frame();
  unsigned long size = 0;
  for (auto _ : state) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    // A null pointer and zero size make jpeg_mem_dest allocate; left over from the last round,
    // they would name a buffer already freed.
    unsigned char* out = nullptr;
    size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Must follow jpeg_set_defaults, which would reset the tables. TRUE keeps the quantiser values
    // within the baseline limit of 255.
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
      JSAMPROW row = const_cast<uint8_t*>(&rgb[static_cast<size_t>(cinfo.next_scanline) * kWidth * 3]);
      jpeg_write_scanlines(&cinfo, &row, 1);
    }
    // Flushes the last data and stores the final pointer and length in out and size, so neither is
    // read before this.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    benchmark::DoNotOptimize(out);
    // jpeg_destroy_compress does not release the memory destination's buffer; the caller must.
    free(out);
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_JpegLibjpegMemoryDestination)->Unit(benchmark::kMillisecond);

#if Q7_BENCH_TURBOJPEG
static void BM_JpegTurboCompress2(benchmark::State& state) {
  const std::vector<uint8_t>& rgb = Frame();
  tjhandle handle = tjInitCompress();
  unsigned long capacity = tjBufSize(kWidth, kHeight, TJSAMP_420);
  unsigned char* out = tjAlloc(static_cast<int>(capacity));
  unsigned long size = 0;
  for (auto _ : state) {
    // The call overwrites size with the compressed length, so the capacity is restored each round.
    size = capacity;
    if (tjCompress2(handle, rgb.data(), kWidth, 0, kHeight, TJPF_RGB, &out, &size, TJSAMP_420, kQuality,
                    TJFLAG_NOREALLOC) != 0) {
      state.SkipWithError(tjGetErrorStr2(handle));
      break;
    }
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(size);
  tjFree(out);
  tjDestroy(handle);
}
BENCHMARK(BM_JpegTurboCompress2)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK_MAIN();
