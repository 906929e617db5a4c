#version 450
// One 16 x 16 tile of the half-size view per group: the view-space box around its pixels'
// positions (the depth range swept over the tile's rectangle); a tile with nothing drawn is
// marked empty.

#extension GL_GOOGLE_include_directive : require
layout(local_size_x = 16, local_size_y = 16) in;
layout(set = 0, binding = 18) uniform sampler2D halfDepth;
struct TileBounds {
  vec4 lo;  // w: 1 when the tile has a drawn pixel
  vec4 hi;
};
layout(std430, set = 0, binding = 0) writeonly buffer Tiles { TileBounds tiles[]; };
#include "ambshadows_common.glsl"

shared uint nearest, farthest;

void main() {
  if (gl_LocalInvocationIndex == 0) {
    nearest = floatBitsToUint(kFarDepth);
    farthest = 0u;
  }
  barrier();
  const ivec2 local = ivec2(gl_GlobalInvocationID.xy);
  if (all(lessThan(local, HalfViewSize()))) {
    const float z = texelFetch(halfDepth, HalfViewOrigin() + local, 0).r;
    // Positive floats order as their bits do.
    if (z > 0.0 && z < kFarDepth) {
      atomicMin(nearest, floatBitsToUint(z));
      atomicMax(farthest, floatBitsToUint(z));
    }
  }
  barrier();
  if (gl_LocalInvocationIndex != 0) return;
  const uint tile = gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x;
  if (farthest == 0u) {
    tiles[tile] = TileBounds(vec4(0.0), vec4(0.0));
    return;
  }
  const float z0 = uintBitsToFloat(nearest), z1 = uintBitsToFloat(farthest);
  const ivec2 first = HalfViewOrigin() + ivec2(gl_WorkGroupID.xy) * 16;
  vec3 lo = vec3(1.0e30), hi = vec3(-1.0e30);
  for (int k = 0; k < 8; k++) {
    // The tile's corners (the pixel edges, not their centres) at both depths.
    const ivec2 corner = first + ivec2((k & 1) * 16, ((k >> 1) & 1) * 16);
    const vec3 v = ViewPositionAt(vec2(corner), (k & 4) != 0 ? z1 : z0);
    lo = min(lo, v);
    hi = max(hi, v);
  }
  tiles[tile] = TileBounds(vec4(lo, 1.0), vec4(hi, 0.0));
}
