#pragma once
// A material pass's shader argument as the zone records lay it out, for tests that build passes.

#include <cstdint>

#include "render/resources/r_material_types.h"

namespace q7test {

inline MaterialShaderArgument ShaderArg(uint8_t kind, uint8_t stages, uint16_t dest, uint32_t value) {
  MaterialShaderArgument a = {};
  a.kind = kind;
  a.stageMask = stages;
  a.dest = dest;
  a.value = value;
  return a;
}

}  // namespace q7test
