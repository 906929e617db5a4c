#version 450
// Copies the HDR scene with infinities clamped to the largest half float and NaNs made black,
// so that later blurs cannot spread them.

layout(set = 0, binding = 0) uniform sampler2D source;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  // Texel for texel (the two targets are one size): a filtered read of an infinity would be NaN.
  vec4 c = texelFetch(source, ivec2(gl_FragCoord.xy), 0);
  c = mix(c, vec4(0.0), isnan(c));
  outColor = clamp(c, vec4(-65504.0), vec4(65504.0));
}
