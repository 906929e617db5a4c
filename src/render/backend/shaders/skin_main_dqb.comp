#version 450
#extension GL_GOOGLE_include_directive : require
// Skins a surface's vertices into the frame's skinned-vertex buffer.

layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 0) buffer SkinnedVerts { uint outWords[]; };
layout(std430, set = 0, binding = 6) readonly buffer SourceVerts { uint inWords[]; };
layout(std430, set = 0, binding = 7) readonly buffer Influences { uint influences[]; };

#include "skin_common.glsl"

void main() {
  uint v = gl_GlobalInvocationID.x;
  if (v >= skinning.x) return;
  uint words[8], record[8];
  for (uint i = 0u; i < 8u; i++) {
    words[i] = inWords[8u * v + i];
    record[i] = influences[8u * v + i];
  }
  SkinVertex(words, record);
  uint base = skinning.z / 4u + 8u * v;
  for (uint i = 0u; i < 8u; i++) outWords[base + i] = words[i];
}
