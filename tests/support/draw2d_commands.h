#pragma once
// 2-D render commands built by hand as the writers lay them out, and an image asset of 8-bit
// RGBA texels with a material showing it, for the tests that look at drawn pixels.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu_device.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material_types.h"

namespace q7test {

struct Rgba {
  int r, g, b, a;
};

// A command list of pictures and texts, laid out as the writers do.
class Commands {
 public:
  void Pic(const Material* material, float x, float y, float w, float h, const uint8_t* color) {
    GfxCmdDrawPic p{};
    p.header = {static_cast<uint16_t>(sizeof(p)), RC_DRAW_PIC, 0};
    p.material = material;
    p.x = x;
    p.y = y;
    p.w = w;
    p.h = h;
    p.s1 = p.t1 = 1;
    memcpy(p.color, color, 4);
    Append(&p, sizeof(p));
  }
  void Text(const FontHandle* font, const std::string& text, float x, float y, const uint8_t* color) {
    std::vector<uint8_t> bytes((GFX_CMD_TEXT_FIXED_SIZE + text.size() + 1 + 3) & ~size_t{3}, 0);
    auto* cmd = reinterpret_cast<GfxCmdDrawText*>(bytes.data());
    cmd->header = {static_cast<uint16_t>(bytes.size()), RC_DRAW_TEXT, 0};
    cmd->font = font;
    cmd->pixelHeight = R_GetFontPixelHeight(font);
    cmd->x = x;
    cmd->y = y;
    cmd->xScale = cmd->yScale = 1;
    memcpy(cmd->color, color, 4);
    cmd->maxChars = 0x7FFFFFFF;
    memcpy(cmd->text, text.data(), text.size());
    Append(bytes.data(), bytes.size());
  }
  GfxCmdList* Finish() {
    bytes_.resize(bytes_.size() + 4, 0);
    list_ = {bytes_.data(), bytes_.size(), 0, nullptr};
    return &list_;
  }

 private:
  void Append(const void* data, size_t size) {
    const size_t at = bytes_.size();
    bytes_.resize(at + size);
    memcpy(&bytes_[at], data, size);
  }
  std::vector<uint8_t> bytes_;
  GfxCmdList list_{};
};

// An image asset of 8-bit RGBA texels, as a zone holds it.
struct TestImage {
  explicit TestImage(uint16_t w, uint16_t h) : width(w), height(h), texels(size_t{w} * h * 4) {
    image = {};
    image.format = GPU_FORMAT_R8G8B8A8_UNORM;
    image.width = width;
    image.height = height;
    image.pixels = texels.data();
    image.pixelSize = static_cast<uint32_t>(texels.size());
    texture = {};
    texture.image = &image;
    material = {};
    material.textureCount = 1;
    material.textureTable = &texture;
  }
  Rgba Texel(int x, int y) const {
    const uint8_t* t = &texels[(size_t{static_cast<size_t>(y)} * width + x) * 4];
    return {t[0], t[1], t[2], t[3]};
  }
  uint16_t width, height;
  std::vector<uint8_t> texels;
  GfxImage image;
  MaterialTextureDef texture;
  Material material;
};

// The back end's code state set up for 2-D drawing into a target of that size, its GPU state
// cache reset and the 2-D batch empty with no material.
inline void Prepare2DBackEnd(uint32_t width, uint32_t height) {
  GfxBackEndState* be = R_GetBackEndState();
  R_InitCodeState(&be->codeState, R_GetDefaultCodeStateTemplate(), false);
  R_SetCodeStateTargetSize(&be->codeState, width, height, false);
  R_SetViewportFullTarget(&be->codeState);
  be->pixelAspect = 1.0f;
  R_ResetGpuStateCache(R_GetImmediateStateCache());
  R_ResetTess2D();
  R_ForgetTess2DMaterial();
}

// An offscreen 8-bit RGBA target on the device, cleared and bound as the only render target, and
// its texels read back row after row.
struct OffscreenTarget {
  bool Make(uint32_t w, uint32_t h, const float clear[4]) {
    width = w;
    height = h;
    GpuTextureDesc desc = {w, h, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM,
                           GPU_TEXTURE_RENDER_TARGET | GPU_TEXTURE_SHADER_RESOURCE};
    texture = Gpu_CreateTexture(&desc, nullptr);
    view = texture ? Gpu_CreateTextureView(GPU_VIEW_RENDER_TARGET, texture, GPU_FORMAT_UNKNOWN) : nullptr;
    if (!view) return false;
    Gpu_ClearRenderTargetView(nullptr, view, clear);
    Gpu_SetRenderTargets(nullptr, 1, &view, nullptr);
    return true;
  }
  std::vector<uint8_t> Read() const {
    GpuTextureDesc desc = {width, height, 1, 1, 1, GPU_FORMAT_R8G8B8A8_UNORM, GPU_TEXTURE_STAGING};
    GpuTexture* staging = Gpu_CreateTexture(&desc, nullptr);
    if (!staging) return {};
    Gpu_CopyResource(nullptr, staging, texture);
    std::vector<uint8_t> pixels;
    GpuMapped mapped;
    if (Gpu_MapTexture(staging, 0, GPU_MAP_READ, &mapped)) {
      pixels.resize(size_t{width} * height * 4);
      for (uint32_t y = 0; y < height; y++) {
        memcpy(&pixels[y * width * 4], static_cast<const uint8_t*>(mapped.data) + y * mapped.rowPitch, width * 4);
      }
      Gpu_UnmapTexture(staging, 0);
    }
    Gpu_ReleaseTexture(staging);
    return pixels;
  }
  void Release() {
    if (view) Gpu_ReleaseView(view);
    if (texture) Gpu_ReleaseTexture(texture);
    view = nullptr;
    texture = nullptr;
  }
  GpuTexture* texture = nullptr;
  GpuView* view = nullptr;
  uint32_t width = 0, height = 0;
};

}  // namespace q7test
