#version 450
// The anti-aliasing's edges: red where the luma steps by more than the threshold from the pixel
// on the left, green from the pixel above.

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 6) uniform Program {
  vec4 control;  // threshold, ...
  ivec4 form;
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

float Luma(ivec2 at) {
  const ivec2 last = textureSize(scene, 0) - 1;
  return dot(texelFetch(scene, clamp(at, ivec2(0), last), 0).rgb, vec3(0.2126, 0.7152, 0.0722));
}

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy);
  const float threshold = p.control.x > 0.0 ? p.control.x : 0.1;
  const float l = Luma(at);
  const vec2 delta = abs(vec2(l - Luma(at - ivec2(1, 0)), l - Luma(at - ivec2(0, 1))));
  outColor = vec4(step(vec2(threshold), delta), 0.0, 1.0);
}
