#version 450
// Adds one blend shape's deltas, at its weight, to the vertices in the skinned-vertex buffer. A
// delta is 8 words: position delta, the vertex it moves, packed normal and tangent deltas, the
// scale delta (relative to 1) and a word not read. Normals are packed rounding, as the
// processor's blend shapes do.

layout(local_size_x = 64) in;
layout(std430, set = 0, binding = 0) buffer SkinnedVerts { uint outWords[]; };
layout(std430, set = 0, binding = 8) readonly buffer Deltas { uint deltas[]; };
layout(std140, set = 0, binding = 15) uniform SkinningConstants {
  uvec4 skinning;  // vertex count, tension element count, byte offset of the output vertices
};
layout(std140, set = 0, binding = 17) uniform BlendShapeConstants {
  uint deltaCount;
  float weight;
  float normalisedWeight;
};

vec3 UnpackUnitVec(uint packed) {
  return (vec3(float(packed & 1023u), float((packed >> 10) & 1023u), float((packed >> 20) & 1023u)) - 511.5) / 511.5;
}

uint PackUnitVecRounded(vec3 v) {
  uvec3 f = uvec3(floor((clamp(v, -1.0, 1.0) + 1.0) * 511.5 + 0.5));
  f = min(f, uvec3(1023u));
  return f.x | (f.y << 10) | (f.z << 20) | 0xC0000000u;
}

vec3 NormaliseOrKeep(vec3 v) {
  float len = length(v);
  return v / (len > 0.0 ? len : 1.0);
}

void main() {
  uint d = gl_GlobalInvocationID.x;
  if (d >= deltaCount) return;
  uint vertex = deltas[8u * d + 3u];
  if (vertex >= skinning.x) return;
  uint base = skinning.z / 4u + 8u * vertex;
  vec3 delta = uintBitsToFloat(uvec3(deltas[8u * d], deltas[8u * d + 1u], deltas[8u * d + 2u]));
  vec3 p = uintBitsToFloat(uvec3(outWords[base], outWords[base + 1u], outWords[base + 2u])) + weight * delta;
  outWords[base] = floatBitsToUint(p.x);
  outWords[base + 1u] = floatBitsToUint(p.y);
  outWords[base + 2u] = floatBitsToUint(p.z);
  float scale = uintBitsToFloat(outWords[base + 3u]);
  float sign = scale > 0.0 ? 1.0 : -1.0;
  float scaleDelta = uintBitsToFloat(deltas[8u * d + 6u]);
  outWords[base + 3u] = floatBitsToUint(sign * max(abs(scale) + (scaleDelta - 1.0) * weight, 0.001));
  for (uint i = 0u; i < 2u; i++) {
    vec3 v = UnpackUnitVec(outWords[base + 6u + i]) + weight * UnpackUnitVec(deltas[8u * d + 4u + i]);
    outWords[base + 6u + i] = PackUnitVecRounded(NormaliseOrKeep(v));
  }
}
