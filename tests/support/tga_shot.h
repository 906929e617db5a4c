#pragma once
// A screenshot the engine wrote: a whole uncompressed 24-bit TGA read as rows of RGB pixels.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace q7test {

struct Shot {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;  // top row first
  const uint8_t* At(uint32_t x, uint32_t y) const { return &rgb[(size_t{y} * width + x) * 3]; }
};

// False while the file is missing or still being written.
inline bool ReadShotPixels(const std::filesystem::path& path, Shot* shot) {
  std::ifstream in(path, std::ios::binary);
  const std::string tga((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (tga.size() < 18 || tga[2] != 2 || tga[16] != 24) return false;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(tga[i]); };
  shot->width = byte(12) | byte(13) << 8;
  shot->height = byte(14) | byte(15) << 8;
  const size_t start = 18 + byte(0);
  if (tga.size() != start + size_t{shot->width} * shot->height * 3) return false;
  const bool topFirst = byte(17) & 0x20;
  shot->rgb.assign(size_t{shot->width} * shot->height * 3, 0);
  for (uint32_t y = 0; y < shot->height; y++) {
    const uint32_t row = topFirst ? y : shot->height - 1 - y;
    for (uint32_t x = 0; x < shot->width; x++) {
      const size_t from = start + (size_t{row} * shot->width + x) * 3, to = (size_t{y} * shot->width + x) * 3;
      shot->rgb[to] = byte(from + 2);
      shot->rgb[to + 1] = byte(from + 1);
      shot->rgb[to + 2] = byte(from);
    }
  }
  return true;
}

// Asks the engine for "screenshot <name>" and waits until the new picture stands whole at path
// (the old one is removed first, so that it never stands for the screen), at most patienceMs.
// False only when the engine no longer reads console lines.
inline bool RequestScreenshot(EngineProcess& engine, const std::string& name, const std::filesystem::path& path,
                              int patienceMs = 10000) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  if (!engine.Send("screenshot " + name)) return false;
  Shot written;
  WaitUntil([&] { return ReadShotPixels(path, &written) || !engine.Running(); }, patienceMs, 20);
  return true;
}

}  // namespace q7test
