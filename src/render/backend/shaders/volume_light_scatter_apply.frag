#version 450
// Adds the blurred light shafts in the sun's colour over the scene (the draw adds); with depth
// attenuation the shafts fade in from the attenuation start over its range of float depth.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D shafts;
layout(set = 0, binding = 1) uniform sampler2D floatZ;
// The pixel stage's constant slot 0 is binding 6.
layout(set = 0, binding = 6) uniform Apply {
  vec4 sun;    // unread here
  vec4 color;  // linear colour x fade x intensity, then a factor
  vec4 depth;  // start, 1 / (end - start)
  ivec4 mode;  // x: 1 with depth attenuation
} apply;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  float amount = texture(shafts, inTexCoord).r;
  if (kForm.x != 0) {
    float z = texelFetch(floatZ, ivec2(gl_FragCoord.xy), 0).r;
    amount *= clamp((z - apply.depth.x) * apply.depth.y, 0.0, 1.0);
  }
  outColor = vec4(apply.color.rgb * amount * apply.color.w, 0.0);
}
