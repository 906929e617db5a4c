// The world tessellation pass's shared parts. A run of T triangles with sub-triangle budget S
// (1, 4, 9 or 12: levels 0 to 3) owns the words from its factor offset O: 80 words of header
// (indexed-indirect draw arguments at O and at O + 40), then from D = O + 80
//   D .. D + 2ST:         two words per patch n = t S + k (sub-triangle k of triangle t): the
//                          "Subdomain Mapping" entry | k << 8, and the patch's factor (float bits;
//                          0 for a k the entry does not use, which the hull program culls);
//   D + 2ST .. D + 5ST:   the patches' indices, three per patch: the triangle's own, relative to
//                          its surface's first vertex as the world's indices are;
//   D + 5ST .. D + 5ST + 3T: the triangle's edge levels, 0 to 3 (1 to 4 segments), for the
//                          edges 0-1, 1-2 and 2-0.
// Compute bindings: unordered-access slot 0 the frame's compute buffer; resource slots 0 and 1
// the world's indices (16-bit, two to a word) and vertices (44 bytes each, position first);
// constant slot 0 the views, slot 1 the mapping.

layout(std430, set = 0, binding = 0) buffer Factors { uint factors[]; };
layout(std430, set = 0, binding = 6) readonly buffer WorldIndices { uint worldIndices[]; };
layout(std430, set = 0, binding = 7) readonly buffer WorldVertices { float worldVertices[]; };

// Two code vectors, then per view slot (35) its view-projection, its projection, its origin
// (w 1: camera-relative) and its size (render-target height in pixels).
layout(std140, set = 0, binding = 14) uniform Global {
  vec4 code[2];
  mat4 viewProjection[35];
  mat4 projection[35];
  vec4 origin[35];
  vec4 size[35];
} g;

layout(std140, set = 0, binding = 15) uniform Mapping { vec4 mapping[3072]; };

const uint kHeaderWords = 80u;
const uint kWorldVertexFloats = 11u;
// Pixels an edge segment may cover before the edge is cut once more.
const float kPixelsPerSegment = 8.0;

uint TessLevelOfBudget(uint S) {
  return S >= 12u ? 3u : S >= 9u ? 2u : S >= 4u ? 1u : 0u;
}

uint WorldIndex(uint e) {
  return (worldIndices[e >> 1] >> ((e & 1u) * 16u)) & 0xFFFFu;
}

vec3 WorldPosition(uint vertex) {
  const uint at = vertex * kWorldVertexFloats;
  return vec3(worldVertices[at], worldVertices[at + 1u], worldVertices[at + 2u]);
}

// An edge's level from its length on the view's target; an edge reaching the near plane takes
// the run's level. Its two ends alone decide it, so both triangles of a shared edge agree.
uint EdgeLevel(vec3 a, vec3 b, uint view, uint runLevel) {
  const vec4 o = g.origin[view];
  const vec3 middle = 0.5 * (a + b) - o.xyz * o.w;
  const float depth = (g.viewProjection[view] * vec4(middle, 1.0)).w;
  if (depth < 0.001) return runLevel;
  const float pixels = length(b - a) * g.projection[view][1][1] / depth * g.size[view].x * 0.5;
  const float segments = ceil(pixels / kPixelsPerSegment);
  return uint(clamp(segments - 1.0, 0.0, float(runLevel)));
}

// Triangle t of a run: record (surface words 3, 1, 0, first triangle) and (triangle count,
// factor offset in words, S, kind-3 flag << 8 | view index); placement takes the run's
// surfaces into the world.
void TessTriangle(uvec4 r0, uvec4 r1, mat4 placement, uint t) {
  const uint firstVertex = r0.y;
  const uint T = r1.x, O = r1.y, S = r1.z, view = min(r1.w & 0xFFu, 34u);
  if (t >= T) return;
  const uint runLevel = TessLevelOfBudget(S);
  uint index[3];
  vec3 p[3];
  for (uint j = 0u; j < 3u; j++) {
    index[j] = WorldIndex(3u * (r0.w + t) + j);
    p[j] = (placement * vec4(WorldPosition(firstVertex + index[j]), 1.0)).xyz;
  }
  const uint e0 = EdgeLevel(p[0], p[1], view, runLevel);
  const uint e1 = EdgeLevel(p[1], p[2], view, runLevel);
  const uint e2 = EdgeLevel(p[2], p[0], view, runLevel);
  const uint entry = ((e0 * 4u + e1) * 4u + e2) * 2u + 1u;
  const uint D = O + kHeaderWords;
  for (uint k = 0u; k < S; k++) {
    const uint n = t * S + k;
    const float used = k < 12u ? mapping[entry * 24u + 2u * k].w : 0.0;
    factors[D + 2u * n] = entry | (k << 8);
    factors[D + 2u * n + 1u] = floatBitsToUint(used);
    for (uint j = 0u; j < 3u; j++) factors[D + 2u * S * T + 3u * n + j] = index[j];
  }
  factors[D + 5u * S * T + 3u * t] = e0;
  factors[D + 5u * S * T + 3u * t + 1u] = e1;
  factors[D + 5u * S * T + 3u * t + 2u] = e2;
}
