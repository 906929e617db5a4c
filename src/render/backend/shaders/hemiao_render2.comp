#version 450
// HemiAO's high-quality occlusion of a level's plain depth (twice the radius in texels, the same
// sphere in the view).

#extension GL_GOOGLE_include_directive : require
layout(local_size_x = 16, local_size_y = 16) in;
#include "hemiao_render.glsl"
layout(set = 0, binding = 18) uniform sampler2D plain;
layout(set = 0, binding = 26, r8) uniform writeonly image2D occlusion;

float SampleDepth(ivec2 p) { return texelFetch(plain, clamp(p, ivec2(0), textureSize(plain, 0) - 1), 0).r; }

void main() {
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(p, textureSize(plain, 0)))) return;
  imageStore(occlusion, p, vec4(Occlusion(p, texelFetch(plain, p, 0).r, 10.0)));
}
