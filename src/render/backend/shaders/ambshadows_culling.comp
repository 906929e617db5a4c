#version 450
// One tile per group: the occluders whose bounding spheres reach the tile's view-space box, at
// most 15 in list order (the count first, then the indices).

#extension GL_GOOGLE_include_directive : require
layout(local_size_x = 64) in;
struct TileBounds {
  vec4 lo;
  vec4 hi;
};
layout(std430, set = 0, binding = 0) writeonly buffer Lists { uint lists[]; };
layout(std430, set = 0, binding = 6) readonly buffer Tiles { TileBounds tiles[]; };
layout(std430, set = 0, binding = 7) readonly buffer Spheres { vec4 spheres[]; };  // world centre, radius
#include "ambshadows_common.glsl"

const uint kListLength = 15u;
shared uint listed;
shared uint found[64];

void main() {
  const uint tile = gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x;
  const TileBounds b = tiles[tile];
  const uint count = min(OccluderCount(), 512u);
  const uint lane = gl_LocalInvocationIndex;
  uint total = 0u;
  // In passes of 64 so that the list keeps the occluders' order.
  for (uint base = 0u; base < count && total < kListLength; base += 64u) {
    const uint i = base + lane;
    bool hit = false;
    if (i < count && b.lo.w > 0.0) {
      const vec4 s = spheres[i];
      const vec3 centre = (c.worldToView * vec4(s.xyz, 1.0)).xyz;
      const vec3 d = clamp(centre, b.lo.xyz, b.hi.xyz) - centre;
      hit = dot(d, d) <= s.w * s.w;
    }
    found[lane] = hit ? 1u : 0u;
    barrier();
    if (lane == 0u) {
      for (uint k = 0u; k < 64u && total < kListLength; k++) {
        if (found[k] != 0u) {
          lists[tile * 16u + 1u + total] = base + k;
          total++;
        }
      }
      listed = total;
    }
    barrier();
    total = listed;
    barrier();
  }
  if (lane == 0u) lists[tile * 16u] = total;
}
