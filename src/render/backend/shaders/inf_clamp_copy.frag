#version 450
// Copies the HDR scene with infinities clamped to the largest half float and NaNs made black,
// so that later blurs cannot spread them.

layout(set = 0, binding = 0) uniform sampler2D source;

layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4 c = texture(source, inTexCoord);
  c = mix(c, vec4(0.0), isnan(c));
  outColor = clamp(c, vec4(-65504.0), vec4(65504.0));
}
