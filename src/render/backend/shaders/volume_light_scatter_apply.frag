#version 450
// Adds the blurred light shafts in the sun's colour over the scene; with depth attenuation
// (DEPTH_ATTEN) the shafts fade in from the attenuation start over its range.

layout(constant_id = 0) const bool DEPTH_ATTEN = false;

layout(set = 0, binding = 0) uniform sampler2D shafts;
layout(set = 0, binding = 1) uniform sampler2D floatZ;
layout(set = 0, binding = 2) uniform Apply {
  vec4 color;  // linear colour x fade x intensity, then a factor
  vec4 depth;  // start, 1 / (end - start)
} apply;

layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  float amount = texture(shafts, inTexCoord).r;
  if (DEPTH_ATTEN) amount *= clamp((texture(floatZ, inTexCoord).r - apply.depth.x) * apply.depth.y, 0.0, 1.0);
  outColor = vec4(apply.color.rgb * amount * apply.color.w, 0.0);
}
