#version 450
// Distance-field glyphs with a glow: the fill as the plain distance-field glyphs, over a halo
// that fades out from the outline to the field's far edge in the text style's glow colour
// (register 4 of the per-primitive constants, after the view-projection).

layout(set = 0, binding = 0) uniform sampler2D glyphs;
layout(set = 0, binding = 6) uniform PerPrimitive {
  mat4 viewProjection;
  vec4 glowColor;
} u;

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;

void main() {
  float d = texture(glyphs, inTexCoord).a;
  float w = clamp(fwidth(d) * 0.5, 1.0 / 255.0, 0.25);
  float fill = inColor.a * smoothstep(0.5 - w, 0.5 + w, d);
  float halo = u.glowColor.a * smoothstep(0.0, 0.5, d) * (1.0 - fill);
  float alpha = fill + halo;
  vec3 rgb = alpha > 0.0 ? (inColor.rgb * fill + u.glowColor.rgb * halo) / alpha : inColor.rgb;
  outColor = vec4(rgb, alpha);
}
