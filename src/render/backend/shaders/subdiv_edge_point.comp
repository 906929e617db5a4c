#version 450
#extension GL_GOOGLE_include_directive : require
// Edge points: the two end points and the face points beside the edge, a quarter each; the
// midpoint on a boundary edge (second face 0xFFFF). Output indices follow the face points.

layout(local_size_x = 64) in;
#include "subdiv_common.glsl"
layout(std430, set = 0, binding = 7) readonly buffer EdgePoints { uint edgePoints[]; };

void main() {
  uint e = gl_GlobalInvocationID.x;
  if (e >= SubdivWord(2u)) return;
  uint a = TableU16(edgePoints[2u * e], 0u), b = TableU16(edgePoints[2u * e], 1u);
  uint f0 = TableU16(edgePoints[2u * e + 1u], 0u), f1 = TableU16(edgePoints[2u * e + 1u], 1u);
  vec3 p = f1 == 0xFFFFu ? (InputPoint(a) + InputPoint(b)) * 0.5
                         : (InputPoint(a) + InputPoint(b) + OutputPoint(f0) + OutputPoint(f1)) * 0.25;
  WritePoint(SubdivWord(0u) + e, p, a);
}
