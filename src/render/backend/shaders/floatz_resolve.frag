#version 450
// The view-space depth of each pixel from the scene's depth buffer. The depth is reversed (0 is
// far): d = m22 + m32 / z for the projection's two depth terms, so z = m32 / (d - m22). A pixel
// nothing was drawn over (the far plane) gets a far depth a float still holds.

layout(set = 0, binding = 0) uniform sampler2D depth;
// The pixel stage's constant slot 0 is binding 6.
layout(set = 0, binding = 6) uniform Resolve {
  vec4 depthFromClip;  // x: m22, y: m32
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

const float kFarDepth = 1.0e30;

void main() {
  const float d = texelFetch(depth, ivec2(gl_FragCoord.xy), 0).r;
  const float denominator = d - p.depthFromClip.x;
  const float z = denominator > 0.0 ? min(p.depthFromClip.y / denominator, kFarDepth) : kFarDepth;
  outColor = vec4(z, z, z, 1.0);
}
