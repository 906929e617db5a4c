#pragma once
// A material pass's shader argument as the zone records lay it out, for tests that build passes;
// a one-pass technique over given shaders and arguments; the renderer's compiled GLSL.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/backend/r_shader_bind_state.h"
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

// A technique of one pass in storage the caller keeps: its shaders, declaration, state set, the
// argument counts of the three groups (the arguments in group order) and full-size buffers.
inline MaterialTechnique* OnePassTechnique(std::vector<uint8_t>* storage, const char* name, VertexShader* vs,
                                           VertexDecl* decl, PixelShader* ps, uint16_t zoneIndex,
                                           const uint8_t (&counts)[3], MaterialShaderArgument* args) {
  storage->assign(sizeof(MaterialTechnique) + sizeof(MaterialPass), 0);
  auto* technique = reinterpret_cast<MaterialTechnique*>(storage->data());
  technique->name = name;
  technique->passCount = 1;
  MaterialPass& pass = technique->passes[0];
  pass.vertexShader = vs;
  pass.vertexDecl = decl;
  pass.pixelShader = ps;
  pass.zoneIndex = zoneIndex;
  for (int g = 0; g < 3; g++) {
    pass.argumentCounts[g] = counts[g];
    pass.constantBufferSizes[g] = static_cast<uint16_t>(R_ARG_REGISTERS[g] * 16);
  }
  pass.arguments = args;
  return technique;
}

// The build's SPIR-V of one of the renderer's shaders ("code_quad.vert.spv"); empty when missing.
inline std::vector<uint32_t> ReadSpirv(const char* name) {
  const std::string path = std::string(Q7_SHADER_DIR) + "/" + name;
  std::vector<uint32_t> code(16384);
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return {};
  const size_t bytes = fread(code.data(), 1, code.size() * 4, f);
  fclose(f);
  code.resize(bytes / 4);
  return code;
}

}  // namespace q7test
