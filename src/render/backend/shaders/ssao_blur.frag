#version 450
// One axis of the occlusion's blur over the step either side, taps weighted down by their depth's
// difference from the centre's times the blur sharpness (the edges of objects stay sharp).

layout(set = 0, binding = 0) uniform sampler2D occlusion;
layout(set = 0, binding = 1) uniform sampler2D depth;
layout(set = 0, binding = 6) uniform Program {
  vec4 step;   // power, sharpness, step x, step y (texture coordinates)
  vec4 coeff;
  ivec4 form;
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const vec2 uv = inTexCoord;
  const float z = texture(depth, uv).r;
  float sum = 0.0, total = 0.0;
  for (int k = -4; k <= 4; k++) {
    const vec2 at = uv + p.step.zw * (float(k) / 4.0);
    const float w = exp(-abs(texture(depth, at).r - z) * p.step.y);
    sum += texture(occlusion, at).r * w;
    total += w;
  }
  const float ao = sum / total;
  outColor = vec4(ao, ao, ao, 1.0);
}
