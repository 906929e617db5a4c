#version 450
// Glyphs below the distance-field height: the glyph cache holds their coverage in alpha, drawn
// in the vertex colour.

layout(set = 0, binding = 0) uniform sampler2D glyphs;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(inColor.rgb, inColor.a * texture(glyphs, inTexCoord).a);
}
