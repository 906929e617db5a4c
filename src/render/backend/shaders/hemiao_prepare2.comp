#version 450
// HemiAO's second depth step: levels 3 and 4 from level 2.

#extension GL_GOOGLE_include_directive : require
layout(set = 0, binding = 14) uniform Prepare {
  vec4 params;  // 1 / width, 1 / height of level 2
  vec4 unused;
  ivec4 flags;  // x: max depth
} c;
layout(set = 0, binding = 18) uniform sampler2D level2;
layout(set = 0, binding = 26, r32f) uniform writeonly image2D halfA;
layout(set = 0, binding = 27, r32f) uniform writeonly image3D slicedA;
layout(set = 0, binding = 28, r32f) uniform writeonly image2D halfB;
layout(set = 0, binding = 29, r32f) uniform writeonly image3D slicedB;

#include "hemiao_prepare.glsl"

bool MaxDepth() { return c.flags.x != 0; }

float SourceDepth(ivec2 q) { return texelFetch(level2, min(q, textureSize(level2, 0) - 1), 0).r; }

void main() { PrepareLevels(); }
