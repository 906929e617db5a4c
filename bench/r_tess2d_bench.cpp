// A 2-D frame of 5000 pictures and 2000 glyphs at 1280 x 720: the back end's command walk and
// 2-D batch drawn by the Vulkan device (lavapipe without a GPU) and waited for, against SDL2's
// software renderer drawing the very same triangles (captured from the batch) with
// SDL_RenderGeometry into a surface of the same size. Both clear first and blend by alpha.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_vulkan.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_dvars.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"

namespace {

// Encodes one frame as a command buffer, draws it once while a hook copies every 2-D batch, and
// then times two ways of drawing it again. The Vulkan benchmark walks the command buffer each
// time; the SDL one turns the copied batches into SDL vertices before its timing starts. Both go
// through Prepare, which does its work on the first call and keeps the result in one static scene.
// If preparation fails, the reason stays in that scene and both benchmarks report it.
constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr int kQuads = 5000;
constexpr int kLines = 40, kLineLength = 50;  // 2000 glyphs

// Owns copies of the vertices and indices, so it stays valid after the draw it was taken from. The
// material pointer is later used just to tell pictures from glyphs.
struct Batch {
  const Material* material;
  std::vector<GfxTessVertex> verts;
  std::vector<uint16_t> indices;
};

// ready and skip together give the state: neither set means untried, a text in skip means failed.
// The commands point to material, which points to texture, image and texels in turn, so the scene
// must stay at one address.
struct BenchScene {
  bool ready = false;
  std::string skip;
  GpuTexture* target = nullptr;
  GpuView* view = nullptr;
  std::vector<uint8_t> commands;
  GfxCmdList list{};
  std::vector<uint8_t> texels;
  GfxImage image{};
  MaterialTextureDef texture{};
  Material material{};
  std::vector<Batch> captured;
};
BenchScene s_scene;

// Growing the vector may move its storage, so no pointer into commands may be kept between calls.
void Append(const void* data, size_t size) {
  const size_t at = s_scene.commands.size();
  s_scene.commands.resize(at + size);
  memcpy(&s_scene.commands[at], data, size);
}

void CaptureBatch() {
  const Tess2D* tess = R_GetTess2D();
  s_scene.captured.push_back({tess->material, {tess->verts, tess->verts + tess->vertexCount},
                              {tess->indices, tess->indices + tess->indexCount}});
}

void BuildCommands(const FontHandle* font) {
  uint32_t seed = 12345;
  // A fixed seed and unsigned arithmetic, which wraps at 32 bits, place the pictures alike in
  // every run.
  auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < kQuads; i++) {
    GfxCmdDrawPic p{};
    p.header = {static_cast<uint16_t>(sizeof(p)), RC_DRAW_PIC, 0};
    p.material = &s_scene.material;
    // The remainder is at most 1247, so a 32-pixel picture ends at 1279 and lies wholly inside the
    // target; y is held the same way.
    p.x = static_cast<float>(next() % (kWidth - 32));
    p.y = static_cast<float>(next() % (kHeight - 32));
    p.w = p.h = 32;
    p.s1 = p.t1 = 1;
    const uint32_t c = next();
    memcpy(p.color, &c, 4);
    // Replaces the random fourth byte, so every picture has the same partial alpha, 160 of 255,
    // and must be blended.
    p.color[3] = 160;
    Append(&p, sizeof(p));
  }
  for (int line = 0; line < kLines; line++) {
    std::string text;
    for (int i = 0; i < kLineLength; i++) text += static_cast<char>('!' + (line * 7 + i) % 90);
    // Room for the fixed part, the 50 characters and a terminator, rounded up to a multiple of 4
    // so that the next command stays aligned. The zero fill supplies the terminator and the
    // padding, and the header carries the rounded size.
    std::vector<uint8_t> bytes((GFX_CMD_TEXT_FIXED_SIZE + text.size() + 1 + 3) & ~size_t{3}, 0);
    auto* cmd = reinterpret_cast<GfxCmdDrawText*>(bytes.data());
    cmd->header = {static_cast<uint16_t>(bytes.size()), RC_DRAW_TEXT, 0};
    cmd->font = font;
    cmd->pixelHeight = R_GetFontPixelHeight(font);
    cmd->x = 8;
    // The last line lies at 16 + 39 * 17 = 679, still within the 720 rows.
    cmd->y = static_cast<float>(16 + line * 17);
    cmd->xScale = cmd->yScale = 1;
    const uint8_t white[4] = {255, 255, 255, 255};
    memcpy(cmd->color, white, 4);
    cmd->maxChars = 0x7FFFFFFF;
    memcpy(cmd->text, text.data(), text.size());
    Append(bytes.data(), bytes.size());
  }
  // Four zero bytes follow the last command. They must be added before the list takes the pointer
  // and size, because resize may move the storage.
  s_scene.commands.resize(s_scene.commands.size() + 4, 0);
  s_scene.list = {s_scene.commands.data(), s_scene.commands.size(), 0, nullptr};
}

void DrawFrame() {
  const float black[4] = {0, 0, 0, 1};
  Gpu_ClearRenderTargetView(nullptr, s_scene.view, black);
  R_ExecuteCommandsForCategory(&s_scene.list, nullptr, false);
  Gpu_Flush();
}

bool Prepare() {
  // Returns at once after the first attempt, whether it worked or not; a failed start is not tried
  // again.
  if (s_scene.ready || !s_scene.skip.empty()) return s_scene.ready;
  if (!Bench_StartVulkanRenderer(&s_scene.skip)) return false;
  const FontHandle* font = R_RegisterFont("fonts/fira_mono_regular.ttf", 14);
  if (!font) {
    s_scene.skip = "fonts-firacode is not installed";
    return false;
  }
  GpuTextureDesc desc = {kWidth, kHeight, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM,
                         GPU_TEXTURE_RENDER_TARGET | GPU_TEXTURE_SHADER_RESOURCE};
  s_scene.target = Gpu_CreateTexture(&desc, nullptr);
  s_scene.view = Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, s_scene.target, GPU_FORMAT_UNKNOWN);
  Gpu_SetRenderTargets(nullptr, 1, &s_scene.view, nullptr);
  s_scene.texels.resize(16 * 16 * 4);
  // Setting the top bit keeps every byte, alpha included, at 128 or more while the low bits vary.
  // The first texel's alpha is 3 * 37 = 111, which becomes 239.
  for (size_t i = 0; i < s_scene.texels.size(); i++) s_scene.texels[i] = static_cast<uint8_t>(i * 37 | 0x80);
  s_scene.image.format = GPU_FORMAT_R8G8B8A8_UNORM;
  s_scene.image.width = s_scene.image.height = 16;
  s_scene.image.pixels = s_scene.texels.data();
  s_scene.image.pixelSize = static_cast<uint32_t>(s_scene.texels.size());
  s_scene.texture.image = &s_scene.image;
  s_scene.material.textureCount = 1;
  s_scene.material.textureTable = &s_scene.texture;
  GfxBackEndState* be = R_GetBackEndState();
  R_InitCodeState(&be->codeState, R_GetDefaultCodeStateTemplate(), false);
  R_SetCodeStateTargetSize(&be->codeState, kWidth, kHeight, false);
  R_SetViewportFullTarget(&be->codeState);
  be->pixelAspect = 1.0f;
  R_ResetGpuStateCache(R_GetImmediateStateCache());
  BuildCommands(font);
  // The first frame makes the glyphs and the pipeline; its batches are what SDL draws.
  R_SetTess2DDrawHookForTest(CaptureBatch);
  DrawFrame();
  // Left in place, the hook would copy the batches in every timed frame and keep adding to
  // captured, which the SDL benchmark would then draw many times over.
  R_SetTess2DDrawHookForTest(nullptr);
  s_scene.ready = true;
  return true;
}

void BM_Tess2DVulkan(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError(s_scene.skip.c_str());
    return;
  }
  for (auto _ : state) DrawFrame();
  state.counters["draws"] = static_cast<double>(s_scene.captured.size());
}
// Wall-clock time, because the device's work is not done on the calling thread and would be
// missing from its CPU time.
BENCHMARK(BM_Tess2DVulkan)->Unit(benchmark::kMillisecond)->UseRealTime();

// Expects a square image of tightly packed 4-byte texels, hence the row pitch of size * 4. On a
// little-endian machine ABGR8888 means the bytes R, G, B, A in memory.
SDL_Texture* MakeSdlTexture(SDL_Renderer* renderer, const GfxImage* image, int size) {
  SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, size, size);
  SDL_UpdateTexture(t, nullptr, image->pixels, size * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
  return t;
}

void BM_SdlRenderGeometry(benchmark::State& state) {
  if (!Prepare()) {
    state.SkipWithError(s_scene.skip.c_str());
    return;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ABGR8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* picture = MakeSdlTexture(renderer, &s_scene.image, 16);
  // The glyph atlas is alpha alone: white of that alpha, as the renderer reads it.
  const GfxImage* atlas = R_GetGlyphCacheImage();
  std::vector<uint8_t> atlasRgba(size_t(atlas->width) * atlas->height * 4, 255);
  for (size_t i = 0; i < size_t(atlas->width) * atlas->height; i++) atlasRgba[i * 4 + 3] = atlas->pixels[i];
  // Copies the descriptor and then points it at the widened texels; its other fields still
  // describe the alpha-only atlas, but MakeSdlTexture reads nothing except pixels.
  GfxImage glyphImage = *atlas;
  glyphImage.pixels = atlasRgba.data();
  SDL_Texture* glyphs = MakeSdlTexture(renderer, &glyphImage, atlas->width);
  struct SdlBatch {
    SDL_Texture* texture;
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;
  };
  std::vector<SdlBatch> batches;
  for (const Batch& b : s_scene.captured) {
    // There are two kinds of batch, so one that does not use the scene's own material must be
    // text.
    SdlBatch out{b.material == &s_scene.material ? picture : glyphs, {}, {}};
    for (const GfxTessVertex& v : b.verts) {
      SDL_Vertex sv;
      sv.position = {v.x, v.y};
      memcpy(&sv.color, &v.color, 4);
      sv.tex_coord = {v.u, v.v};
      out.verts.push_back(sv);
    }
    // Widens the 16-bit indices to int, the type of SDL_RenderGeometry's index array.
    out.indices.assign(b.indices.begin(), b.indices.end());
    batches.push_back(std::move(out));
  }
  for (auto _ : state) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const SdlBatch& b : batches) {
      SDL_RenderGeometry(renderer, b.texture, b.verts.data(), static_cast<int>(b.verts.size()), b.indices.data(),
                         static_cast<int>(b.indices.size()));
    }
    // SDL may queue draws; the flush makes it carry them out inside the timed iteration.
    SDL_RenderFlush(renderer);
  }
  state.counters["draws"] = static_cast<double>(batches.size());
  // Textures go before the renderer that made them, and the renderer before the surface it draws
  // into.
  SDL_DestroyTexture(glyphs);
  SDL_DestroyTexture(picture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
}
BENCHMARK(BM_SdlRenderGeometry)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
