// The skinned vertex (8 words: position, a signed scale, two copied words, packed normal and
// tangent) and the dual-quaternion blend of the skinning shaders. The bone-influence record of
// a vertex is 16 u16 values: the influence count n (1 to 8), then the first bone's offset (bone
// index x 64) and for each further bone its offset and its weight / 65536.

layout(std140, set = 0, binding = 15) uniform SkinningConstants {
  uvec4 skinning;  // vertex count, tension element count, byte offset of the output vertices
};
layout(std140, set = 0, binding = 16) uniform SkinningBones {
  vec4 boneDualQuats[508];  // 254 bones: real part, dual part
};

uint InfluenceValue(uint record[8], uint i) { return (record[i >> 1] >> (16u * (i & 1u))) & 0xFFFFu; }

// A bone offset's index, kept inside the bone buffer whatever the model's data says.
uint InfluenceBone(uint record[8], uint i) { return min(InfluenceValue(record, i) / 64u, 253u); }

vec3 UnpackUnitVec(uint packed) {
  return (vec3(float(packed & 1023u), float((packed >> 10) & 1023u), float((packed >> 20) & 1023u)) - 511.5) / 511.5;
}

// Truncating, each component clamped: the processor path's packing.
uint PackUnitVec(vec3 v) {
  uvec3 f = uvec3((clamp(v, -1.0, 1.0) + 1.0) * 511.5);
  f = min(f, uvec3(1023u));
  return f.x | (f.y << 10) | (f.z << 20) | 0xC0000000u;
}

vec3 RotateByUnitQuat(vec4 r, vec3 v) { return v + 2.0 * cross(r.xyz, cross(r.xyz, v) + r.w * v); }

// The vertex's 8 words skinned by the blend of its bones' dual quaternions.
void SkinVertex(inout uint words[8], uint record[8]) {
  uint n = clamp(InfluenceValue(record, 0u), 1u, 8u);
  uint first = InfluenceBone(record, 1u);
  vec4 q0 = boneDualQuats[2u * first];
  vec4 b = vec4(0.0), e = vec4(0.0);
  float rest = 0.0;
  for (uint k = 1u; k < n; k++) {
    uint bone = InfluenceBone(record, 2u * k);
    float w = float(InfluenceValue(record, 2u * k + 1u)) / 65536.0;
    vec4 q = boneDualQuats[2u * bone], d = boneDualQuats[2u * bone + 1u];
    if (dot(q, q0) < 0.0) {
      q = -q;
      d = -d;
    }
    b += w * q;
    e += w * d;
    rest += w;
  }
  b += (1.0 - rest) * q0;
  e += (1.0 - rest) * boneDualQuats[2u * first + 1u];
  float len = length(b);
  float inv = len > 0.0 ? 1.0 / len : 0.0;
  vec4 r = b * inv;
  e *= inv;
  vec3 p = uintBitsToFloat(uvec3(words[0], words[1], words[2]));
  p = RotateByUnitQuat(r, p) + 2.0 * (r.w * e.xyz - e.w * r.xyz + cross(r.xyz, e.xyz));
  words[0] = floatBitsToUint(p.x);
  words[1] = floatBitsToUint(p.y);
  words[2] = floatBitsToUint(p.z);
  words[6] = PackUnitVec(RotateByUnitQuat(r, UnpackUnitVec(words[6])));
  words[7] = PackUnitVec(RotateByUnitQuat(r, UnpackUnitVec(words[7])));
}
