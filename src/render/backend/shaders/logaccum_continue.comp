#version 450
// A further reduction: each group adds up 128 partial sums into one. It reads one half of the
// reduction buffer and writes the other, so that no group overwrites sums another still reads.

layout(local_size_x = 128) in;
layout(std430, set = 0, binding = 0) buffer Sums { float sums[]; };
layout(std140, set = 0, binding = 14) uniform Continue {
  uvec4 counts;  // partial sums, index of the first read, index of the first written
} c;

shared float partial[128];

void main() {
  const uint i = gl_LocalInvocationIndex;
  const uint at = gl_WorkGroupID.x * 128u + i;
  partial[i] = at < c.counts.x ? sums[c.counts.y + at] : 0.0;
  barrier();
  for (uint n = 64u; n > 0u; n >>= 1) {
    if (i < n) partial[i] += partial[i + n];
    barrier();
  }
  if (i == 0u) sums[c.counts.z + gl_WorkGroupID.x] = partial[0];
}
