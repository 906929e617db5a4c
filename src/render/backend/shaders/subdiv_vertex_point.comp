#version 450
#extension GL_GOOGLE_include_directive : require
// Vertex points: an inner vertex of n quads moves to (mean face point + mean neighbour +
// (n - 2) x vertex) / n; a boundary vertex (n = 0x8002) to (neighbour + 6 x vertex + neighbour) / 8;
// a corner (n = 0x8000) stays. Each point's record is found through the table's offsets; the
// loader refuses more than 64 quads about a vertex.

layout(local_size_x = 64) in;
#include "subdiv_common.glsl"
layout(std430, set = 0, binding = 8) readonly buffer VertexPoints { uint vertexPoints[]; };

void main() {
  uint v = gl_GlobalInvocationID.x;
  if (v >= SubdivWord(5u)) return;
  uint at = vertexPoints[v] / 4u;
  uint vertex = TableU16(vertexPoints[at], 0u), n = TableU16(vertexPoints[at], 1u);
  vec3 p = InputPoint(vertex);
  if (n == 0x8002u) {
    p = (InputPoint(TableU16(vertexPoints[at + 1u], 0u)) + 6.0 * p + InputPoint(TableU16(vertexPoints[at + 2u], 0u))) *
        0.125;
  } else if (n != 0x8000u && n > 0u) {
    vec3 sum = vec3(0.0);
    for (uint k = 0u; k < n && k < 64u; k++) {
      uint w = vertexPoints[at + 1u + k];
      sum += InputPoint(TableU16(w, 0u)) + OutputPoint(TableU16(w, 1u));
    }
    float fn = float(n);
    p = sum / (fn * fn) + p * ((fn - 2.0) / fn);
  }
  WritePoint(SubdivWord(0u) + SubdivWord(2u) + v, p, vertex);
}
