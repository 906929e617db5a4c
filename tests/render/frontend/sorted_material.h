#pragma once
// A material whose primary sort-key template (the word at byte 16) holds a sorted index in bits
// 50-62, and no technique set: what the sorts by material read of it.

#include <cstdint>
#include <cstring>

#include "render/resources/r_material_types.h"

struct SortedMaterial {
  explicit SortedMaterial(uint32_t index, const char* name = "m") {
    std::memset(&material, 0, sizeof(material));
    material.info.name = name;
    const uint64_t word = uint64_t{index} << 50;
    std::memcpy(reinterpret_cast<uint8_t*>(&material) + 16, &word, sizeof(word));
  }
  Material material;
};
