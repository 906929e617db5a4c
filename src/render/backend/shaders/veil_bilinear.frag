#version 450
// The veil's unblurred step up: the source level read bilinearly and scaled by the first weight;
// the add form adds the second source (the feedback image) scaled by the second weight.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1) uniform sampler2D feedback;
layout(set = 0, binding = 6) uniform Program {
  vec4 color;  // weight 1 in red, green and blue, weight 2 in alpha
  ivec4 form;  // x: add the second source
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec3 c = texture(source, inTexCoord).rgb * p.color.rgb;
  if (kForm.x != 0) c += texture(feedback, inTexCoord).rgb * p.color.a;
  outColor = vec4(c, 1.0);
}
