// The engine's JPEG decode into RGBA pixels through its two callbacks, against libjpeg-turbo's
// own decode of the same file into RGBA rows: the same image, the same output.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>
#include <jpeglib.h>

#include "render/resources/r_jpeg_decode.h"
#include "../tests/support/jpeg_encode.h"

namespace {

constexpr int kSide = 1024;

const std::vector<uint8_t>& File() {
  static const std::vector<uint8_t> file =
      q7test::EncodeJpeg(q7test::PatternRgb(kSide), kSide, kSide, {90, true, 0, false, false});
  return file;
}

// A caller's own callbacks of the same form: a call per pixel.
int Offset(int x, int y, int, int, int components, int pitch, void*, void*) { return y * pitch + x * components; }
void Store(uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = 255;
}

void Decode(benchmark::State& state, JpegPixelOffsetFn offset, JpegStorePixelFn store) {
  const std::vector<uint8_t>& file = File();
  std::vector<uint8_t> scratch(8u << 20), pixels(static_cast<size_t>(kSide) * kSide * 4);
  for (auto _ : state) {
    Jpeg_SetScratchBlock(scratch.data(), static_cast<uint32_t>(scratch.size()));
    uint8_t* out = Jpeg_DecodeToCallbacks(file.data(), static_cast<int>(file.size()), pixels.data(), kSide, kSide, 0,
                                          0, 4, kSide * 4, nullptr, nullptr, offset, store);
    Jpeg_ClearScratchBlock();
    benchmark::DoNotOptimize(out);
  }
}

// The engine's caller: the decoder's row-major RGBA callbacks, whole rows.
void BM_EngineDecode(benchmark::State& state) { Decode(state, Jpeg_RowMajorPixelOffset, Jpeg_StoreRgbOpaque); }
BENCHMARK(BM_EngineDecode)->Unit(benchmark::kMillisecond);

void BM_EngineDecodePerPixelCallbacks(benchmark::State& state) { Decode(state, Offset, Store); }
BENCHMARK(BM_EngineDecodePerPixelCallbacks)->Unit(benchmark::kMillisecond);

void BM_LibjpegDecode(benchmark::State& state) {
  const std::vector<uint8_t>& file = File();
  std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_RGBA;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = pixels.data() + static_cast<size_t>(cinfo.output_scanline) * kSide * 4;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_LibjpegDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
