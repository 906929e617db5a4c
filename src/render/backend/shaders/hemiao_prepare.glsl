// HemiAO's depth preparation, shared by its two steps: each group reads 16 x 16 texels of its
// source (each invocation a 2 x 2 quad), writes the half size of that block plainly and
// de-interleaved (slice = x mod 4 + 4 (y mod 4) of the half-size texel, at its position / 4),
// and the quarter size the same way. The max-depth form keeps the farthest of each quad, the
// other its first texel.

layout(local_size_x = 8, local_size_y = 8) in;

shared float s_half[8][8];

float SourceDepth(ivec2 q);  // the depth of a texel of the source, in the scaled units
bool MaxDepth();

// The including shader declares the four outputs halfA, slicedA (the finer level) and halfB,
// slicedB.
#define STORE_PLAIN(image, texel, value) \
  if (all(lessThan(texel, imageSize(image)))) imageStore(image, texel, vec4(value))
#define STORE_SLICED(image, texel, value)                                  \
  {                                                                        \
    const ivec3 p = ivec3((texel) >> 2, ((texel).x & 3) + 4 * ((texel).y & 3)); \
    if (all(lessThan(p, imageSize(image)))) imageStore(image, p, vec4(value));  \
  }

float Pick(float a, float b, float c, float d) { return MaxDepth() ? max(max(a, b), max(c, d)) : a; }

void PrepareLevels() {
  const ivec2 lid = ivec2(gl_LocalInvocationID.xy);
  const ivec2 h = ivec2(gl_WorkGroupID.xy) * 8 + lid;
  const ivec2 q = h * 2;
  const float v = Pick(SourceDepth(q), SourceDepth(q + ivec2(1, 0)), SourceDepth(q + ivec2(0, 1)),
                       SourceDepth(q + ivec2(1, 1)));
  STORE_PLAIN(halfA, h, v);
  STORE_SLICED(slicedA, h, v);
  s_half[lid.y][lid.x] = v;
  barrier();
  if (((lid.x | lid.y) & 1) != 0) return;
  const float w = Pick(s_half[lid.y][lid.x], s_half[lid.y][lid.x + 1], s_half[lid.y + 1][lid.x],
                       s_half[lid.y + 1][lid.x + 1]);
  const ivec2 g = h >> 1;
  STORE_PLAIN(halfB, g, w);
  STORE_SLICED(slicedB, g, w);
}
