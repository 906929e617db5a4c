// The subdivision passes' constants and buffers. The cache holds each block's positions (four
// floats each) and then their attribute records; the tables are the model asset's, indices u16.

layout(std140, set = 0, binding = 14) uniform SubdivConstants {
  // Words 0-13: face, edge and vertex point counts with their companions, normal and transition
  // counts, attribute stride, input position and attribute offsets, output position and
  // attribute offsets (bytes); words 14-18 those of the base conversion.
  uvec4 subdiv[15];
};
layout(std430, set = 0, binding = 0) buffer Cache { uint cache[]; };

uint SubdivWord(uint i) { return subdiv[i >> 2][i & 3u]; }
uint TableU16(uint word, uint i) { return (word >> (16u * (i & 1u))) & 0xFFFFu; }

vec3 InputPoint(uint i) {
  uint at = SubdivWord(10u) / 4u + 4u * i;
  return uintBitsToFloat(uvec3(cache[at], cache[at + 1u], cache[at + 2u]));
}
vec3 OutputPoint(uint i) {
  uint at = SubdivWord(12u) / 4u + 4u * i;
  return uintBitsToFloat(uvec3(cache[at], cache[at + 1u], cache[at + 2u]));
}

// Writes output point i and copies the attribute record of input vertex `from` beside it.
void WritePoint(uint i, vec3 p, uint from) {
  uint at = SubdivWord(12u) / 4u + 4u * i;
  cache[at] = floatBitsToUint(p.x);
  cache[at + 1u] = floatBitsToUint(p.y);
  cache[at + 2u] = floatBitsToUint(p.z);
  cache[at + 3u] = floatBitsToUint(1.0);
  uint words = SubdivWord(9u) / 4u;
  uint src = SubdivWord(11u) / 4u + words * from, dst = SubdivWord(13u) / 4u + words * i;
  for (uint k = 0u; k < words; k++) cache[dst + k] = cache[src + k];
}
