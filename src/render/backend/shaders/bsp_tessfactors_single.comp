#version 450
#extension GL_GOOGLE_include_directive : require
// The world tessellation's large runs, one at a time, one thread per triangle: the run's record
// and placement in constant slot 3.

layout(local_size_x = 64) in;

#include "bsp_tessfactors_common.glsl"

layout(std140, set = 0, binding = 17) uniform Single {
  mat4 placement;
  uvec4 record[2];
} s;

void main() { TessTriangle(s.record[0], s.record[1], s.placement, gl_GlobalInvocationID.x); }
