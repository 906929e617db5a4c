#version 450
// One axis of the scattering blur: the kernel's samples spread over the width scaled by the
// lateral scale and brought nearer with the depth, each colour channel weighted by its own
// kernel weight and normalised, mixed over the scene by the strength. Width 0 puts every
// sample on the pixel itself: the scene comes through unchanged.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(set = 0, binding = 0) uniform sampler2D scene;
layout(set = 0, binding = 1) uniform sampler2D depth;
layout(set = 0, binding = 6) uniform Program {
  vec4 params;      // aspect q, 1 / q, strength
  vec4 scale;       // width over the lateral scale, ...
  vec4 kernel[13];  // red, green, blue weight, offset
  ivec4 form;       // x: samples, y: 0 across, 1 down
} p;

layout(location = 0) in vec4 inColor;  // the 2-D batch's colour, unread
layout(location = 1) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;

void main() {
  const vec2 uv = inTexCoord;
  const vec4 centre = texelFetch(scene, ivec2(gl_FragCoord.xy), 0);  // the source has the target's size
  const float z = max(texture(depth, uv).r, 1e-3);
  const float reach = p.scale.x / z;
  const vec2 axis = kForm.y == 0 ? vec2(reach * p.params.y, 0.0) : vec2(0.0, reach);
  vec3 sum = vec3(0.0), total = vec3(0.0);
  for (int i = 0; i < kForm.x; i++) {
    const vec4 k = p.kernel[i];
    sum += k.rgb * texture(scene, uv + axis * k.w).rgb;
    total += k.rgb;
  }
  const vec3 blurred = sum / max(total, vec3(1e-12));
  outColor = vec4(mix(centre.rgb, blurred, clamp(p.params.z, 0.0, 1.0) * float(reach > 0.0)), centre.a);
}
