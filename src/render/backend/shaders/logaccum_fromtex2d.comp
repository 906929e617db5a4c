#version 450
// The metering's first reduction: each group of 16 x 8 pixels of the metered rectangle adds up the
// logs of its luminances (taken from the floats' bits) into one partial sum.

layout(local_size_x = 16, local_size_y = 8) in;
layout(std430, set = 0, binding = 0) writeonly buffer Sums { float sums[]; };
layout(set = 0, binding = 18) uniform sampler2D level;
layout(std140, set = 0, binding = 14) uniform FromTex2d {
  ivec4 rect;   // groups in x, first x, first y, last x
  ivec4 rect2;  // last y
} c;

shared float partial[128];

void main() {
  const ivec2 p = ivec2(c.rect.y, c.rect.z) + ivec2(gl_GlobalInvocationID.xy);
  float v = 0.0;
  if (p.x <= c.rect.w && p.y <= c.rect2.x) {
    const vec3 rgb = texelFetch(level, p, 0).rgb;
    const float l = dot(rgb, vec3(0.2126, 0.7152, 0.0722));
    // A non-finite value adds nothing (it is still counted by the mean).
    if (!isnan(l)) {
      const float clamped = min(max(l, 0.000061), 65504.0);
      precise float bits = float(floatBitsToUint(clamped));
      precise float ln = (bits * 1.1920929e-7 - 126.942696) * 0.6931472;
      v = ln;
    }
  }
  const uint i = gl_LocalInvocationIndex;
  partial[i] = v;
  barrier();
  for (uint n = 64u; n > 0u; n >>= 1) {
    if (i < n) partial[i] += partial[i + n];
    barrier();
  }
  if (i == 0u) sums[gl_WorkGroupID.y * uint(c.rect.x) + gl_WorkGroupID.x] = partial[0];
}
