#version 450
// A coarser occlusion level brought up to the finer level's size; the blend form's weight goes
// out as alpha, which the program's blend uses to mix it with what the finer level holds.

layout(set = 0, binding = 0) uniform sampler2D coarse;
layout(set = 0, binding = 1) uniform sampler2D coarseDepth;
layout(set = 0, binding = 2) uniform sampler2D fineDepth;
layout(set = 0, binding = 6) uniform Program {
  vec4 weight;  // w: the coarse level's share
  ivec4 form;
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const float ao = texture(coarse, inTexCoord).r;
  outColor = vec4(ao, ao, ao, p.weight.w);
}
