#version 450
#extension GL_GOOGLE_include_directive : require
// The world tessellation's small runs, one thread per run: up to 64 records and the placement
// they share in constant slot 2.

layout(local_size_x = 64) in;

#include "bsp_tessfactors_common.glsl"

layout(std140, set = 0, binding = 16) uniform Batch {
  mat4 placement;
  uvec4 records[128];  // two vectors a record
  uint count;
} b;

void main() {
  const uint i = gl_GlobalInvocationID.x;
  if (i >= b.count || i >= 64u) return;
  const uvec4 r0 = b.records[2u * i], r1 = b.records[2u * i + 1u];
  for (uint t = 0u; t < r1.x; t++) TessTriangle(r0, r1, b.placement, t);
}
