#version 450
// HemiAO's intermediate blur and upsample into the finer level's smoothed occlusion.

#extension GL_GOOGLE_include_directive : require
#include "hemiao_upsample.glsl"
layout(set = 0, binding = 26, r8) uniform writeonly image2D smoothed;

void main() {
  const ivec2 f = ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(f, textureSize(fineDepth, 0)))) return;
  imageStore(smoothed, f, vec4(Upsample(f, texelFetch(fineDepth, f, 0).r)));
}
