#version 450
// A movie frame from its separate planes: studio-range BT.601 Y, Cr and Cb to RGB, alpha from
// the A plane ("$white" when the movie has none) times the batch's alpha.

layout(set = 0, binding = 0) uniform sampler2D planeY;
layout(set = 0, binding = 1) uniform sampler2D planeCr;
layout(set = 0, binding = 2) uniform sampler2D planeCb;
layout(set = 0, binding = 3) uniform sampler2D planeA;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const float y = 1.164383 * (texture(planeY, inTexCoord).r - 16.0 / 255.0);
  const float cr = texture(planeCr, inTexCoord).r - 128.0 / 255.0;
  const float cb = texture(planeCb, inTexCoord).r - 128.0 / 255.0;
  const vec3 rgb = vec3(y + 1.596027 * cr, y - 0.812968 * cr - 0.391762 * cb, y + 2.017232 * cb);
  outColor = vec4(clamp(rgb, 0.0, 1.0) * inColor.rgb, texture(planeA, inTexCoord).r * inColor.a);
}
