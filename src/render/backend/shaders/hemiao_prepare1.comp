#version 450
// HemiAO's first depth step: the view-space depth of each pixel from the scene's depth buffer
// (reversed: d = m22 + m32 / z) into the float depth target, and levels 1 and 2 of the reduced
// depth, scaled by 1 / s.

#extension GL_GOOGLE_include_directive : require
layout(set = 0, binding = 14) uniform Prepare {
  vec4 params;         // z, 1 / s
  vec4 depthFromClip;  // m22, m32
  ivec4 flags;         // x: max depth
} c;
layout(set = 0, binding = 18) uniform sampler2D depth;
layout(set = 0, binding = 26, r32f) uniform writeonly image2D floatZ;
layout(set = 0, binding = 27, r32f) uniform writeonly image2D halfA;
layout(set = 0, binding = 28, r32f) uniform writeonly image3D slicedA;
layout(set = 0, binding = 29, r32f) uniform writeonly image2D halfB;
layout(set = 0, binding = 30, r32f) uniform writeonly image3D slicedB;

#include "hemiao_prepare.glsl"

const float kFarDepth = 1.0e30;

bool MaxDepth() { return c.flags.x != 0; }

float SourceDepth(ivec2 q) {
  const ivec2 size = textureSize(depth, 0);
  const ivec2 p = min(q, size - 1);
  const float d = texelFetch(depth, p, 0).r;
  const float denominator = d - c.depthFromClip.x;
  const float z = denominator > 0.0 ? min(c.depthFromClip.y / denominator, kFarDepth) : kFarDepth;
  if (all(lessThan(q, size))) imageStore(floatZ, q, vec4(z));
  return z < kFarDepth ? z * c.params.y : kFarDepth;
}

void main() { PrepareLevels(); }
