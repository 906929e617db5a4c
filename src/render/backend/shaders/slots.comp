#version 450
// Reads every sampled-image slot and writes every storage-image slot: the device test's compute
// shader for a dispatch's full image bindings. Output j holds the red of inputs j, j + 1 and
// j + 2, so that each input reaches some output and a swapped pair of bindings shows.

layout(local_size_x = 4, local_size_y = 4) in;
layout(set = 0, binding = 18) uniform sampler2D in0;
layout(set = 0, binding = 19) uniform sampler2D in1;
layout(set = 0, binding = 20) uniform sampler2D in2;
layout(set = 0, binding = 21) uniform sampler2D in3;
layout(set = 0, binding = 22) uniform sampler2D in4;
layout(set = 0, binding = 23) uniform sampler2D in5;
layout(set = 0, binding = 24) uniform sampler2D in6;
layout(set = 0, binding = 25) uniform sampler2D in7;
layout(set = 0, binding = 26, rgba8) uniform writeonly image2D out0;
layout(set = 0, binding = 27, rgba8) uniform writeonly image2D out1;
layout(set = 0, binding = 28, rgba8) uniform writeonly image2D out2;
layout(set = 0, binding = 29, rgba8) uniform writeonly image2D out3;
layout(set = 0, binding = 30, rgba8) uniform writeonly image2D out4;
layout(set = 0, binding = 31, rgba8) uniform writeonly image2D out5;

void main() {
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  float v[8] = float[8](texelFetch(in0, p, 0).r, texelFetch(in1, p, 0).r, texelFetch(in2, p, 0).r,
                        texelFetch(in3, p, 0).r, texelFetch(in4, p, 0).r, texelFetch(in5, p, 0).r,
                        texelFetch(in6, p, 0).r, texelFetch(in7, p, 0).r);
  imageStore(out0, p, vec4(v[0], v[1], v[2], 1.0));
  imageStore(out1, p, vec4(v[1], v[2], v[3], 1.0));
  imageStore(out2, p, vec4(v[2], v[3], v[4], 1.0));
  imageStore(out3, p, vec4(v[3], v[4], v[5], 1.0));
  imageStore(out4, p, vec4(v[4], v[5], v[6], 1.0));
  imageStore(out5, p, vec4(v[5], v[6], v[7], 1.0));
}
