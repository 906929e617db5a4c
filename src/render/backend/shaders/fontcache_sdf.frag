#version 450
// Distance-field glyphs: the cache's alpha is 0.5 on the outline, rising inside; the edge is
// rebuilt over the width of one screen pixel of the field, never wider than half of it.

layout(set = 0, binding = 0) uniform sampler2D glyphs;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;

void main() {
  float d = texture(glyphs, inTexCoord).a;
  float w = clamp(fwidth(d) * 0.5, 1.0 / 255.0, 0.25);
  outColor = vec4(inColor.rgb, inColor.a * smoothstep(0.5 - w, 0.5 + w, d));
}
