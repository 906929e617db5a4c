#version 450
// HemiAO's occlusion of a level's 16 de-interleaved slices, written back interleaved into the
// level's plain size.

#extension GL_GOOGLE_include_directive : require
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
#include "hemiao_render.glsl"
layout(set = 0, binding = 18) uniform sampler3D sliced;
layout(set = 0, binding = 26, r8) uniform writeonly image2D occlusion;

float SampleDepth(ivec2 p) {
  const ivec3 size = textureSize(sliced, 0);
  return texelFetch(sliced, ivec3(clamp(p, ivec2(0), size.xy - 1), gl_GlobalInvocationID.z), 0).r;
}

void main() {
  const ivec3 size = textureSize(sliced, 0);
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  const int slice = int(gl_GlobalInvocationID.z);
  if (any(greaterThanEqual(p, size.xy)) || slice >= size.z) return;
  const float ao = Occlusion(p, texelFetch(sliced, ivec3(p, slice), 0).r, 5.0);
  const ivec2 texel = p * 4 + ivec2(slice & 3, slice >> 2);
  if (all(lessThan(texel, imageSize(occlusion)))) imageStore(occlusion, texel, vec4(ao));
}
