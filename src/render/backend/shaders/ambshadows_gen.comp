#version 450
// The ambient shadow of each pixel of the half-size view: every occluder of its tile's list is
// an ellipsoid (half-length m along its largest axis, s across) whose darkening is 1 on and
// inside it, falls as the square of the distance scaled by the ellipsoid's shape outside it,
// and is gone at its bounding radius; each darkens by the list's strength, faded with the
// pixel's depth. What stays lit is the product over the occluders; pixels with nothing drawn
// stay at 1.

#extension GL_GOOGLE_include_directive : require
layout(local_size_x = 16, local_size_y = 16) in;
layout(set = 0, binding = 18) uniform sampler2D halfDepth;
layout(std430, set = 0, binding = 8) readonly buffer Occluders { vec4 occluders[]; };  // 4 per occluder
layout(std430, set = 0, binding = 10) readonly buffer Lists { uint lists[]; };
layout(set = 0, binding = 26, r8) uniform writeonly image2D shadows;
#include "ambshadows_common.glsl"

float Darkening(vec3 world, uint index) {
  const vec4 centre = occluders[index * 4u];      // world centre, bounding radius
  const vec4 longest = occluders[index * 4u + 1u];  // axis, s
  const vec4 third = occluders[index * 4u + 2u];    // axis, s / m
  const vec4 second = occluders[index * 4u + 3u];   // axis, 0.85 x radius
  const float s = max(longest.w, 1.0e-4);
  const float m = third.w > 0.0 ? s / third.w : s;
  const vec3 d = world - centre.xyz;
  const vec3 scaled = vec3(dot(d, longest.xyz) / m, dot(d, third.xyz) / s, dot(d, second.xyz) / s);
  const float rho2 = max(dot(scaled, scaled), 1.0);
  const float reach = clamp(1.0 - length(d) / max(centre.w, 1.0e-4), 0.0, 1.0);
  return reach / rho2;
}

void main() {
  const ivec2 local = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(local, HalfViewSize()))) return;
  const ivec2 p = HalfViewOrigin() + local;
  const float z = texelFetch(halfDepth, p, 0).r;
  float lit = 1.0;
  if (z > 0.0 && z < kFarDepth) {
    const vec3 world = (c.viewToWorld * vec4(ViewPosition(p, z), 1.0)).xyz;
    const float weight = clamp(Strength(), 0.0, 1.0) * clamp(z * c.fade.x + c.fade.y, 0.0, 1.0);
    const uint tile = gl_WorkGroupID.y * gl_NumWorkGroups.x + gl_WorkGroupID.x;
    const uint n = min(lists[tile * 16u], 15u);
    const uint count = OccluderCount();
    for (uint k = 0u; k < n; k++) {
      const uint index = lists[tile * 16u + 1u + k];
      if (index < count) lit *= 1.0 - weight * Darkening(world, index);
    }
  }
  imageStore(shadows, p, vec4(clamp(lit, 0.0, 1.0)));
}
