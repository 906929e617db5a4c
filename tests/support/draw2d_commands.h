#pragma once
// 2-D render commands built by hand as the writers lay them out, and an image asset of 8-bit
// RGBA texels with a material showing it, for the tests that look at drawn pixels.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu_device.h"
#include "render/backend/r_cmd_list.h"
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

}  // namespace q7test
