#version 450
#extension GL_GOOGLE_include_directive : require
// The base block from a surface's packed 32-byte vertices: the position (w 1), then the
// attribute record {texture coordinate, normal, colour}.

layout(local_size_x = 64) in;
#include "subdiv_common.glsl"
layout(std430, set = 0, binding = 13) readonly buffer PackedVerts { uint packedVerts[]; };

void main() {
  uint v = gl_GlobalInvocationID.x;
  if (v >= SubdivWord(14u)) return;
  uint pos = SubdivWord(16u) / 4u + 4u * v, attr = SubdivWord(17u) / 4u + 3u * v;
  for (uint k = 0u; k < 3u; k++) cache[pos + k] = packedVerts[8u * v + k];
  cache[pos + 3u] = floatBitsToUint(1.0);
  cache[attr] = packedVerts[8u * v + 5u];
  cache[attr + 1u] = packedVerts[8u * v + 6u];
  cache[attr + 2u] = packedVerts[8u * v + 4u];
}
