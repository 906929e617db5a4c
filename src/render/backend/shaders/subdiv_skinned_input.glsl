// The base block of a skinned surface from the vertices GPU skinning wrote into the same cache
// (32 bytes each, laid out as the packed vertices): the position (w 1), then the attribute record
// {texture coordinate, normal} and, with colour, the colour.

#include "subdiv_common.glsl"

void SkinnedToSubdiv(uint v, bool colour) {
  if (v >= SubdivWord(14u)) return;
  uint src = SubdivWord(15u) / 4u + 8u * v;
  uint pos = SubdivWord(16u) / 4u + 4u * v, attr = SubdivWord(17u) / 4u + (colour ? 3u : 2u) * v;
  for (uint k = 0u; k < 3u; k++) cache[pos + k] = cache[src + k];
  cache[pos + 3u] = floatBitsToUint(1.0);
  cache[attr] = cache[src + 5u];
  cache[attr + 1u] = cache[src + 6u];
  if (colour) cache[attr + 2u] = cache[src + 4u];
}
