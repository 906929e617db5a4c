#version 450
#extension GL_GOOGLE_include_directive : require
// Face points: the mean of a quad's four input corners.

layout(local_size_x = 64) in;
#include "subdiv_common.glsl"
layout(std430, set = 0, binding = 6) readonly buffer FacePoints { uint facePoints[]; };

void main() {
  uint f = gl_GlobalInvocationID.x;
  if (f >= SubdivWord(0u)) return;
  uint c[4] = uint[4](TableU16(facePoints[2u * f], 0u), TableU16(facePoints[2u * f], 1u),
                      TableU16(facePoints[2u * f + 1u], 0u), TableU16(facePoints[2u * f + 1u], 1u));
  vec3 p = (InputPoint(c[0]) + InputPoint(c[1]) + InputPoint(c[2]) + InputPoint(c[3])) * 0.25;
  WritePoint(f, p, c[0]);
}
