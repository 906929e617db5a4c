// Zone images made into textures by the Vulkan device (lavapipe without a GPU) with the
// validation layers watching: every map type in the block-compressed and plain formats uploads
// its whole chain, 2-D images drawn at their size show their texels as decoded here, and every
// texel of every mip, face, slice and layer reads back through the image's own view as its
// blocks decode.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/config/dvar.h"
#include "platform/gpu_device.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_dynamic_buffers.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_image.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"
#include "support/block_decode.h"
#include "support/draw2d_commands.h"
#include "support/render_recording_fixture.h"
#include "support/shader_files.h"

namespace {

using q7test::Commands;
using q7test::Rgba;

constexpr uint32_t kWidth = 32, kHeight = 16;

class ImageVulkanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::PrepareRendererForDevice();
    if (!Gpu_CreateDevice(GPU_BACKEND_VULKAN)) GTEST_SKIP() << "no Vulkan 1.3 device: " << Gpu_GetLastError();
    if (!Gpu_IsValidationEnabled()) GTEST_SKIP() << "the Vulkan validation layers are not installed";
    R_InitDynamicBuffers();  // the 2-D batches go through the transient streams
    const float black[4] = {0, 0, 0, 1};
    ASSERT_TRUE(target_.Make(kWidth, kHeight, black));
    q7test::Prepare2DBackEnd(kWidth, kHeight);
  }
  void TearDown() override {
    R_ReleaseTess2DResources();
    R_ShutdownDynamicBuffers();
    target_.Release();
    Gpu_DestroyDevice();
    R_DestroyDeviceMutex();
    Dvar_Shutdown();
  }

  // The record a zone holds for these texels, made into its texture.
  static void Load(GfxImage* image, const std::vector<uint8_t>& texels, uint32_t format, uint8_t mapType,
                   uint16_t w, uint16_t h, uint16_t d, uint16_t layers, uint8_t mips) {
    *image = {};
    image->name = "zone_image";
    image->format = format;
    image->mapType = mapType;
    image->width = w;
    image->height = h;
    image->depth = d;
    image->arrayCount = layers;
    image->mipCount = mips;
    image->pixelSize = static_cast<uint32_t>(texels.size());
    const uint8_t* pixels = texels.data();
    R_LoadImageTexture(&pixels, image);
  }

  q7test::OffscreenTarget target_;
};

// 5:6:5 to 8 bits per channel, as the block format defines the end points.
Rgba Expand565(uint16_t c) {
  const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
          static_cast<uint8_t>(b << 3 | b >> 2), 255};
}

// The four colours of an opaque BC1 block (first end point above the second) and texel (x, y).
Rgba DecodeBc1(const uint8_t* block, int x, int y) {
  const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8), c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
  const Rgba a = Expand565(c0), b = Expand565(c1);
  const int index = (block[4 + y] >> (2 * x)) & 3;
  auto mix = [](uint8_t p, uint8_t q, int wp, int wq) { return static_cast<uint8_t>((p * wp + q * wq) / 3); };
  switch (index) {
    case 0: return a;
    case 1: return b;
    case 2: return {mix(a.r, b.r, 2, 1), mix(a.g, b.g, 2, 1), mix(a.b, b.b, 2, 1), 255};
    default: return {mix(a.r, b.r, 1, 2), mix(a.g, b.g, 1, 2), mix(a.b, b.b, 1, 2), 255};
  }
}

TEST_F(ImageVulkanTest, EveryMapTypeUploadsItsChainInEachFormat) {
  const uint32_t formats[] = {GPU_FORMAT_BC1_UNORM, GPU_FORMAT_BC3_UNORM, GPU_FORMAT_BC7_UNORM,
                              GPU_FORMAT_R8G8B8A8_UNORM, GPU_FORMAT_R11G11B10_FLOAT};
  struct Shape {
    uint8_t mapType;
    uint16_t w, h, d, layers;
  };
  const Shape shapes[] = {{MAPTYPE_1D, 16, 1, 1, 1},  {MAPTYPE_2D, 16, 8, 1, 1},     {MAPTYPE_3D, 8, 8, 4, 1},
                          {MAPTYPE_CUBE, 8, 8, 1, 1}, {MAPTYPE_2D_ARRAY, 8, 8, 1, 3}};
  for (uint32_t format : formats) {
    for (const Shape& s : shapes) {
      const bool blocks = Gpu_FormatBlockBytes(static_cast<GpuFormat>(format)) != 0;
      if (blocks && (s.mapType == MAPTYPE_1D || s.mapType == MAPTYPE_3D)) continue;  // 2-D kinds only
      SCOPED_TRACE(testing::Message() << "format " << format << " map type " << int{s.mapType});
      GfxImage image;
      const uint8_t mips = static_cast<uint8_t>(R_ImageMipCount(0, s.w, s.h, s.mapType == MAPTYPE_3D ? s.d : 1));
      uint64_t bytes = 0;
      for (uint32_t m = 0; m < mips; m++) {
        bytes += R_SurfaceMemorySize(format, s.w >> m ? s.w >> m : 1, s.h >> m ? s.h >> m : 1,
                                     s.mapType == MAPTYPE_3D && s.d >> m ? s.d >> m : 1);
      }
      bytes *= s.mapType == MAPTYPE_CUBE ? 6 : s.layers;
      std::vector<uint8_t> texels(bytes);
      for (size_t i = 0; i < texels.size(); i++) texels[i] = static_cast<uint8_t>(i * 13 + 1);
      const uint64_t before = R_GetImageTextureTally();
      Load(&image, texels, format, s.mapType, s.w, s.h, s.d, s.layers, mips);
      EXPECT_NE(R_ImageTexture(&image), nullptr);
      EXPECT_NE(R_ImageView(&image), nullptr);
      EXPECT_EQ(R_GetImageTextureTally() - before, bytes);
      R_ReleaseTexture(&image);
      EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
    }
  }
}

// Drawn at its size, every pixel is one texel of the top level: RGBA8 texels as they are, BC1
// blocks as decoded above (the interpolated colours within the rounding the format allows).
TEST_F(ImageVulkanTest, TwoDImagesShowTheirDecodedTexels) {
  std::vector<uint8_t> rgba(4 * 4 * 4 + 2 * 2 * 4 + 4);
  for (int i = 0; i < 16; i++) {
    rgba[i * 4 + 0] = static_cast<uint8_t>(20 + 15 * i);
    rgba[i * 4 + 1] = static_cast<uint8_t>(250 - 12 * i);
    rgba[i * 4 + 2] = static_cast<uint8_t>(i * 16 % 256);
    rgba[i * 4 + 3] = 255;
  }
  // Two blocks side by side: an 8 x 4 image of one level.
  const uint8_t bc1[16] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x4E, 0xB1,
                           0xE0, 0xFF, 0x1F, 0x00, 0x00, 0x55, 0xAA, 0xFF};
  GfxImage plain, packed;
  Load(&plain, rgba, GPU_FORMAT_R8G8B8A8_UNORM, MAPTYPE_2D, 4, 4, 1, 1, 3);
  Load(&packed, std::vector<uint8_t>(bc1, bc1 + 16), GPU_FORMAT_BC1_UNORM, MAPTYPE_2D, 8, 4, 1, 1, 1);
  ASSERT_NE(R_ImageView(&plain), nullptr);
  ASSERT_NE(R_ImageView(&packed), nullptr);
  MaterialTextureDef textures[2] = {};
  textures[0].image = &plain;
  textures[1].image = &packed;
  Material materials[2] = {};
  for (int i = 0; i < 2; i++) {
    materials[i].textureCount = 1;
    materials[i].textureTable = &textures[i];
  }
  const uint8_t white[4] = {255, 255, 255, 255};
  Commands commands;
  commands.Pic(&materials[0], 2, 2, 4, 4, white);
  commands.Pic(&materials[1], 10, 2, 8, 4, white);
  R_ExecuteCommandsForCategory(commands.Finish(), nullptr, false);
  const std::vector<uint8_t> pixels = target_.Read();
  ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight * 4);
  EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
  auto at = [&pixels](int x, int y) {
    const uint8_t* p = &pixels[(size_t{static_cast<size_t>(y)} * kWidth + x) * 4];
    return Rgba{p[0], p[1], p[2], p[3]};
  };
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      const uint8_t* t = &rgba[(y * 4 + x) * 4];
      const Rgba got = at(2 + x, 2 + y);
      EXPECT_NEAR(got.r, t[0], 1) << x << "," << y;
      EXPECT_NEAR(got.g, t[1], 1) << x << "," << y;
      EXPECT_NEAR(got.b, t[2], 1) << x << "," << y;
    }
  }
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 8; x++) {
      const Rgba want = DecodeBc1(bc1 + 8 * (x / 4), x % 4, y);
      const Rgba got = at(10 + x, 2 + y);
      EXPECT_NEAR(got.r, want.r, 3) << x << "," << y;
      EXPECT_NEAR(got.g, want.g, 3) << x << "," << y;
      EXPECT_NEAR(got.b, want.b, 3) << x << "," << y;
    }
  }
  R_ReleaseTexture(&plain);
  R_ReleaseTexture(&packed);
}

// What a sampled texel must be, decoded here from the format alone.
struct SampledFormat {
  uint32_t format;
  uint32_t blockBytes;  // 0: 4 bytes per texel
  bool cubeSrgb;        // a cube of it is stored in its sRGB counterpart, read back decoded
  int tolerance;        // the most a channel may differ from the decode here (sRGB aside)
};

uint32_t LevelSliceBytes(const SampledFormat& f, uint32_t w, uint32_t h) {
  return f.blockBytes ? ((w + 3) / 4) * ((h + 3) / 4) * f.blockBytes : w * h * 4;
}

void DecodeTexel(const SampledFormat& f, const uint8_t* slice, uint32_t w, uint32_t x, uint32_t y, uint8_t out[4]) {
  if (!f.blockBytes) {
    const uint8_t* p = slice + (size_t{y} * w + x) * 4;
    if (f.format == GPU_FORMAT_R8G8B8A8_UNORM) {
      memcpy(out, p, 4);
      return;
    }
    uint32_t packed;
    memcpy(&packed, p, 4);
    float rgb[3];
    q7test::UnpackR11G11B10(packed, rgb);
    for (int c = 0; c < 3; c++) out[c] = q7test::ToUnorm8(rgb[c]);
    out[3] = 255;  // no alpha: read as one
    return;
  }
  const uint8_t* block = slice + (size_t{y / 4} * ((w + 3) / 4) + x / 4) * f.blockBytes;
  q7test::BlockTexels texels;
  if (f.format == GPU_FORMAT_BC1_UNORM) {
    q7test::DecodeBc1Block(block, texels);
  } else if (f.format == GPU_FORMAT_BC3_UNORM) {
    q7test::DecodeBc3Block(block, texels);
  } else {
    q7test::DecodeBc7Block(block, texels);
  }
  memcpy(out, texels[(y % 4) * 4 + x % 4], 4);
}

// Random texels; the packed floats kept below one (exponent under the bias), which an 8-bit
// target holds without clamping.
std::vector<uint8_t> RandomTexels(const SampledFormat& f, size_t bytes, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> texels(bytes);
  for (uint8_t& b : texels) b = static_cast<uint8_t>(random());
  if (f.format != GPU_FORMAT_R11G11B10_FLOAT) return texels;
  for (size_t i = 0; i + 4 <= bytes; i += 4) {
    uint32_t v;
    memcpy(&v, &texels[i], 4);
    const uint32_t r = v & 0x7FF, g = v >> 11 & 0x7FF, b = v >> 22;
    auto below = [](uint32_t c, int mantissa) {
      return (c >> mantissa) % 15 << mantissa | (c & ((1u << mantissa) - 1));
    };
    v = below(r, 6) | below(g, 6) << 11 | below(b, 5) << 22;
    memcpy(&texels[i], &v, 4);
  }
  return texels;
}

// The quad's vertex program (identity projection) over a whole viewport, the fetch program of
// each view kind and a point sampler that reaches every mip.
struct FetchPrograms {
  bool Make() {
    const std::vector<uint32_t> vs = q7test::ReadShader("code_quad.vert.spv");
    if (vs.empty()) return false;
    vertex = Gpu_CreateShader(GPU_STAGE_VERTEX, vs.data(), vs.size() * 4);
    const char* const names[5] = {"image_fetch_1d.frag.spv", "image_fetch_2d.frag.spv", "image_fetch_3d.frag.spv",
                                  "image_fetch_cube.frag.spv", "image_fetch_array.frag.spv"};
    for (int k = 0; k < 5; k++) {
      const std::vector<uint32_t> ps = q7test::ReadShader(names[k]);
      if (ps.empty()) return false;
      pixel[k] = Gpu_CreateShader(GPU_STAGE_PIXEL, ps.data(), ps.size() * 4);
    }
    const GpuVertexElement elements[3] = {{0, GPU_FORMAT_R32G32B32A32_FLOAT, 0, 0, 0},
                                          {2, GPU_FORMAT_R8G8B8A8_UNORM, 0, 16, 0},
                                          {6, GPU_FORMAT_R32G32_FLOAT, 0, 20, 0}};
    layout = Gpu_CreateInputLayout(elements, 3, vertex);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    projection = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT, sizeof(identity), identity);
    struct Vertex {
      float position[4];
      uint32_t colour;
      float texCoord[2];
    } v[6];
    static_assert(sizeof(Vertex) == 28);
    const float corners[6][2] = {{-1, -1}, {1, -1}, {-1, 1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 6; i++) v[i] = {{corners[i][0], corners[i][1], 0, 1}, 0xFFFFFFFFu, {0, 0}};
    quad = Gpu_CreateBuffer(GPU_BUFFER_VERTEX, sizeof(v), v);
    GpuStateDesc point = {GPU_STATE_SAMPLER, {}};
    point.bytes[1] = point.bytes[2] = point.bytes[3] = 3;  // clamped
    const float maxLod = 16;
    memcpy(point.bytes + 36, &maxLod, 4);
    sampler = Gpu_CreateState(&point);
    return vertex && layout && projection && quad && sampler && pixel[4];
  }
  void Release() {
    Gpu_ReleaseState(sampler);
    Gpu_ReleaseBuffer(quad);
    Gpu_ReleaseBuffer(projection);
    Gpu_ReleaseInputLayout(layout);
    for (GpuShader* ps : pixel) Gpu_ReleaseShader(ps);
    Gpu_ReleaseShader(vertex);
  }
  // One mip of one layer of the view into the target's cell at (x, y).
  void Draw(int kind, GpuView* view, GpuView* target, int x, int y, uint32_t w, uint32_t h, int mip, int layer) {
    Gpu_SetShader(nullptr, GPU_STAGE_VERTEX, vertex);
    Gpu_SetShader(nullptr, GPU_STAGE_PIXEL, pixel[kind]);
    Gpu_SetInputLayout(nullptr, layout);
    const uint32_t stride = 28, offset = 0;
    Gpu_SetVertexBuffers(nullptr, 0, 1, &quad, &stride, &offset);
    Gpu_SetConstantBuffers(nullptr, GPU_STAGE_VERTEX, 0, 1, &projection);
    const int32_t cell[4] = {x, y, mip, layer};
    GpuBuffer* constants = Gpu_CreateBuffer(GPU_BUFFER_CONSTANT, sizeof(cell), cell);
    cells.push_back(constants);
    Gpu_SetConstantBuffers(nullptr, GPU_STAGE_PIXEL, 0, 1, &constants);
    Gpu_SetShaderResources(nullptr, GPU_STAGE_PIXEL, 0, 1, &view);
    Gpu_SetSamplers(nullptr, GPU_STAGE_PIXEL, 0, 1, &sampler);
    Gpu_SetRenderTargets(nullptr, 1, &target, nullptr);
    const GpuViewport viewport = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                                  static_cast<float>(h), 0, 1};
    Gpu_SetViewports(nullptr, 1, &viewport);
    const GpuRect scissor = {x, y, x + static_cast<int32_t>(w), y + static_cast<int32_t>(h)};
    Gpu_SetScissorRects(nullptr, 1, &scissor);
    Gpu_Draw(nullptr, 6, 0);
  }
  // After the draws are read back.
  void ReleaseCells() {
    for (GpuBuffer* b : cells) Gpu_ReleaseBuffer(b);
    cells.clear();
  }
  std::vector<GpuBuffer*> cells;
  GpuShader* vertex = nullptr;
  GpuShader* pixel[5] = {};
  GpuInputLayout* layout = nullptr;
  GpuBuffer* projection = nullptr;
  GpuBuffer* quad = nullptr;
  GpuState* sampler = nullptr;
};

// Each zone image made by the engine's own path, every texel of every mip of every face, slice
// or layer fetched through its view by a draw into an 8-bit RGBA target, equals the decode of its
// bytes here: exactly, but for the rounding the formats leave to the device (BC1 and BC3 colours
// between the end points, one step; a cube stored in sRGB, read back linear, one step more).
TEST_F(ImageVulkanTest, EveryMipOfEveryMapTypeReadsBackAsItsBytesDecode) {
  FetchPrograms programs;
  ASSERT_TRUE(programs.Make()) << "the fetch programs were not built";
  const SampledFormat formats[] = {
      {GPU_FORMAT_BC1_UNORM, 8, true, 1},        {GPU_FORMAT_BC3_UNORM, 16, true, 1},
      {GPU_FORMAT_BC7_UNORM, 16, false, 0},      {GPU_FORMAT_R8G8B8A8_UNORM, 0, true, 0},
      {GPU_FORMAT_R11G11B10_FLOAT, 0, false, 0},
  };
  struct Shape {
    uint8_t mapType;
    int kind;  // fetch program
    uint16_t w, h, d, layers;
  };
  // Sizes that are not powers of two and not whole blocks at the top: the chains end in levels
  // smaller than a block, and the 3-D slices halve with the rest.
  const Shape shapes[] = {{MAPTYPE_1D, 0, 24, 1, 1, 1},   {MAPTYPE_2D, 1, 20, 12, 1, 1},
                          {MAPTYPE_3D, 2, 12, 8, 6, 1},   {MAPTYPE_CUBE, 3, 12, 12, 1, 1},
                          {MAPTYPE_2D_ARRAY, 4, 8, 12, 1, 3}};
  uint32_t seed = 1;
  for (const SampledFormat& f : formats) {
    for (const Shape& s : shapes) {
      if (f.blockBytes && s.mapType == MAPTYPE_1D) continue;  // blocks are two-dimensional
      SCOPED_TRACE(testing::Message() << "format " << f.format << " map type " << int{s.mapType});
      const bool volume = s.mapType == MAPTYPE_3D;
      const uint32_t faces = s.mapType == MAPTYPE_CUBE ? 6 : s.layers;
      uint32_t mips = 1;
      while ((s.w >> mips) || (s.h >> mips) || (volume && (s.d >> mips))) mips++;
      auto half = [](uint32_t size, uint32_t m) { return size >> m ? size >> m : 1u; };
      // Face by face, each face's chain from the top mip down, each level slice by slice.
      size_t faceBytes = 0;
      for (uint32_t m = 0; m < mips; m++) {
        faceBytes += size_t{LevelSliceBytes(f, half(s.w, m), half(s.h, m))} * (volume ? half(s.d, m) : 1);
      }
      const std::vector<uint8_t> texels = RandomTexels(f, faceBytes * faces, seed++);
      GfxImage image;
      Load(&image, texels, f.format, s.mapType, s.w, s.h, s.d, s.layers, static_cast<uint8_t>(mips));
      GpuView* view = R_ImageView(&image);
      ASSERT_NE(view, nullptr);
      // A cell per mip (rows) and face, slice or layer (columns), each the top level's size.
      const uint32_t columns = volume ? s.d : faces;
      q7test::OffscreenTarget target;
      const float clear[4] = {0.5f, 0.5f, 0.5f, 0.5f};
      ASSERT_TRUE(target.Make(s.w * columns, s.h * mips, clear));
      for (uint32_t m = 0; m < mips; m++) {
        const uint32_t layers = volume ? half(s.d, m) : faces;
        for (uint32_t l = 0; l < layers; l++) {
          programs.Draw(s.kind, view, target.view, static_cast<int>(l * s.w), static_cast<int>(m * s.h),
                        half(s.w, m), half(s.h, m), static_cast<int>(m), static_cast<int>(l));
        }
      }
      const std::vector<uint8_t> pixels = target.Read();
      ASSERT_EQ(pixels.size(), size_t{target.width} * target.height * 4);
      EXPECT_EQ(Gpu_GetValidationMessageCount(), 0) << Gpu_GetLastValidationMessage();
      const int tolerance = f.tolerance + (s.mapType == MAPTYPE_CUBE && f.cubeSrgb ? 1 : 0);
      int worst = 0, wrong = 0;
      size_t faceStart = 0;
      for (uint32_t face = 0; face < faces; face++, faceStart += faceBytes) {
        size_t at = faceStart;
        for (uint32_t m = 0; m < mips; m++) {
          const uint32_t w = half(s.w, m), h = half(s.h, m), slices = volume ? half(s.d, m) : 1;
          for (uint32_t z = 0; z < slices; z++, at += LevelSliceBytes(f, w, h)) {
            const uint32_t column = volume ? z : face;
            for (uint32_t y = 0; y < h; y++) {
              for (uint32_t x = 0; x < w; x++) {
                uint8_t want[4];
                DecodeTexel(f, &texels[at], w, x, y, want);
                if (s.mapType == MAPTYPE_CUBE && f.cubeSrgb) {
                  for (int c = 0; c < 3; c++) want[c] = q7test::ToUnorm8(q7test::SrgbToLinear(want[c] / 255.0f));
                }
                const uint8_t* got = &pixels[(size_t{m * s.h + y} * target.width + column * s.w + x) * 4];
                int off = 0;
                for (int c = 0; c < 4; c++) off = std::max(off, std::abs(got[c] - want[c]));
                worst = std::max(worst, off);
                if (off > tolerance && wrong++ < 4) {
                  ADD_FAILURE() << "mip " << m << " layer " << column << " texel " << x << "," << y << ": got "
                                << int{got[0]} << " " << int{got[1]} << " " << int{got[2]} << " " << int{got[3]}
                                << ", decoded " << int{want[0]} << " " << int{want[1]} << " " << int{want[2]}
                                << " " << int{want[3]};
                }
              }
            }
          }
        }
      }
      EXPECT_EQ(wrong, 0) << "texels off by more than " << tolerance << " (worst " << worst << ")";
      programs.ReleaseCells();
      target.Release();
      R_ReleaseTexture(&image);
    }
  }
  Gpu_ClearState(nullptr);
  programs.Release();
}

}  // namespace
